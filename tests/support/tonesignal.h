// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test signals and their measurement: sine frames, RMS level, and the strength of one
// frequency (Goertzel), so a test can say "1 kHz at -12 dBFS" about any buffer.
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ToneSignal {
constexpr double Pi = 3.14159265358979323846;

/// Sine of `hz` at `amplitude` (0-1 of full scale), samples [start, start + count).
inline std::vector<qint16> sine(double hz, double amplitude, long start, int count, int rate = 48000)
{
    std::vector<qint16> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = qint16(std::lround(32767.0 * amplitude * std::sin(2.0 * Pi * hz * double(start + i) / rate)));
    return out;
}

/// A voiced, speech-like sound: 200 Hz and its harmonics up to 1.6 kHz, falling off
/// as 1/h. Concealment works on voice; a pure sine is the worst case it is not built for.
inline std::vector<qint16> voiced(double amplitude, long start, int count, int rate = 48000)
{
    std::vector<qint16> out(count);
    for (int i = 0; i < count; ++i) {
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2.0 * Pi * 200.0 * h * double(start + i) / rate) / h;
        out[i] = qint16(std::lround(32767.0 * amplitude / 2.72 * v));
    }
    return out;
}

inline double rmsDbfs(const qint16 *s, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(s[i]) * s[i];
    const double rms = std::sqrt(sum / std::max(count, 1));
    return rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
}

/// RMS amplitude (0-1 of full scale) of the `hz` component (Goertzel).
inline double toneAmplitude(const qint16 *s, int count, double hz, int rate = 48000)
{
    const double coeff = 2.0 * std::cos(2.0 * Pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = s[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2);
    const double peak = 2.0 * std::sqrt(power) / count;
    return peak / 32768.0 / std::sqrt(2.0);
}

/// The frequency with the strongest component in [lo, hi], in steps of `step` Hz,
/// judged on the first 100 ms (enough for 10 Hz steps).
inline double dominantHz(const qint16 *s, int count, double lo, double hi, double step = 10)
{
    count = std::min(count, 4800);
    double best = lo, bestAmp = -1;
    for (double f = lo; f <= hi; f += step) {
        const double a = toneAmplitude(s, count, f);
        if (a > bestAmp) {
            bestAmp = a;
            best = f;
        }
    }
    return best;
}

/// A melody: `freqs` in turn, `segmentMs` each, with 5 ms fades so the steps do not
/// click; sample `start` of an endless repetition, `count` samples.
inline std::vector<qint16> toneSequence(const std::vector<double> &freqs, int segmentMs, double amplitude, long start,
                                        int count, int rate = 48000)
{
    std::vector<qint16> out(count);
    const long segment = long(segmentMs) * rate / 1000;
    const long fade = rate / 200;
    for (int i = 0; i < count; ++i) {
        const long n = start + i;
        const long inSegment = n % segment;
        const double hz = freqs[std::size_t((n / segment) % long(freqs.size()))];
        const double envelope = std::min({1.0, double(inSegment) / fade, double(segment - inSegment) / fade});
        out[i] =
            qint16(std::lround(32767.0 * amplitude * envelope * std::sin(2.0 * Pi * hz * double(inSegment) / rate)));
    }
    return out;
}

/// The summed power of the `freqs` components (Goertzel amplitudes squared).
inline double tonesPower(const qint16 *s, int count, const std::vector<double> &freqs, int rate = 48000)
{
    double sum = 0;
    for (double hz : freqs) {
        const double a = toneAmplitude(s, count, hz, rate);
        sum += a * a;
    }
    return sum;
}
} // namespace ToneSignal
