// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/datagen/sounds.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace Sounds {

namespace {

// Synthesises the alerts as float samples and encodes them as WAV. Each sound starts as a silent
// buffer that fixes its length; strike() mixes notes into it, while nudge() computes its samples
// directly. finish() comes last, because overlapping notes add up to no fixed level and it brings
// the loudest sample to Peak. all() pairs the results with file names, and wav() turns one into
// bytes.
constexpr double Pi = 3.14159265358979323846;
constexpr double Peak = 0.45; // about -7 dBFS: clear, never harsh

// One overtone of a note: its frequency is the note's times `ratio`.
struct Partial
{
    double ratio;
    double gain;
    double decay; // relative to the note's decay
};

// A struck tone: partials over an exponential decay, a raised-cosine attack.
void strike(std::vector<float> &out, double startMs, double frequency, double decayMs,
            const std::vector<Partial> &partials, double gain = 1.0)
{
    // 75 ms becomes sample 3307, the fraction being dropped. A start beyond the buffer adds
    // nothing.
    const size_t start = size_t(startMs * SampleRate / 1000);
    const double attack = 0.006 * SampleRate;
    for (size_t i = start; i < out.size(); ++i) {
        const double t = double(i - start) / SampleRate;
        const double n = double(i - start);
        // Rising from zero over 6 ms avoids a click at the start of the note.
        const double rise = n < attack ? 0.5 - 0.5 * std::cos(Pi * n / attack) : 1.0;
        double v = 0;
        for (const Partial &partial : partials)
            v += partial.gain * std::exp(-t * 1000 / (decayMs * partial.decay))
                 * std::sin(2 * Pi * frequency * partial.ratio * t);
        // Adds to what is there, so a note rings on under the next one.
        out[i] += float(gain * rise * v);
    }
}

// Scales to the peak level and fades the last 30 ms to silence, so the end never clicks.
std::vector<float> finish(std::vector<float> samples)
{
    // Becomes the divisor below, so the buffer needs at least one sample that is not zero.
    float highest = 0;
    for (const float s : samples)
        highest = std::max(highest, std::abs(s));
    const size_t fade = size_t(0.03 * SampleRate);
    for (size_t i = 0; i < samples.size(); ++i) {
        double s = samples[i] * Peak / highest;
        // Counts down to 1 at the last sample, where the factor is almost zero.
        const size_t left = samples.size() - i;
        if (left < fade)
            s *= 0.5 - 0.5 * std::cos(Pi * double(left) / double(fade));
        samples[i] = float(s);
    }
    return samples;
}

std::vector<float> silence(double ms)
{
    return std::vector<float>(size_t(ms * SampleRate / 1000), 0.0f);
}

// Each entry is ratio, gain, decay. The overtone at 3.93 dies away four times as fast as the note
// itself.
const std::vector<Partial> Marimba{{1.0, 1.0, 1.0}, {3.93, 0.12, 0.25}, {2.0, 0.08, 0.6}};
const std::vector<Partial> Bell{{1.0, 1.0, 1.0}, {2.0, 0.3, 0.6}, {2.76, 0.14, 0.35}, {5.4, 0.04, 0.2}};

// A message: two quick, light notes upwards.
std::vector<float> message()
{
    std::vector<float> s = silence(320);
    strike(s, 0, 880.0, 70, Marimba);
    strike(s, 75, 1318.5, 90, Marimba);
    return finish(s);
}

// Someone came online: a rising major arpeggio.
std::vector<float> online()
{
    std::vector<float> s = silence(560);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i)
        strike(s, i * 75.0, notes[i], 120 + i * 30, Marimba, i == 3 ? 0.9 : 0.75);
    return finish(s);
}

// A nudge: a low rattle, as a shaken window would sound, with a small pitch wobble.
std::vector<float> nudge()
{
    std::vector<float> s = silence(380);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / SampleRate;
        const double rise = std::min(1.0, t / 0.012);
        const double fall = std::exp(-t / 0.16);
        const double rattle = 0.55 + 0.45 * std::sin(2 * Pi * 24 * t);
        // The pitch swings between 173 and 197 Hz, nine times a second. Summing the phase step by
        // step keeps the wave continuous while the frequency changes.
        phase += 2 * Pi * (185 + 12 * std::sin(2 * Pi * 9 * t)) / SampleRate;
        const double tone = std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
        s[i] = float(rise * fall * rattle * tone);
    }
    return finish(s);
}

// A file is offered: a two-note door chime.
std::vector<float> fileOffer()
{
    std::vector<float> s = silence(700);
    strike(s, 0, 783.99, 260, Bell);
    strike(s, 220, 622.25, 320, Bell);
    return finish(s);
}

void appendLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

std::vector<Sound> all()
{
    return {
        {QStringLiteral("file_voice.wav"), fileOffer()},
        {QStringLiteral("nudge.wav"), nudge()},
        {QStringLiteral("online.wav"), online()},
        {QStringLiteral("send.wav"), message()},
    };
}

QByteArray wav(const std::vector<float> &samples)
{
    // Two bytes per sample: 320 ms gives 14112 samples and 28224 bytes.
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray out;
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 36 for the rest of the 44 byte header.
    appendLe32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, 1); // mono
    appendLe32(out, SampleRate);
    appendLe32(out, SampleRate * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out += "data";
    appendLe32(out, dataBytes);
    // Clamping comes before the conversion, as a value above 1 would not fit 16 bits. The cast to
    // quint16 keeps the bit pattern of negative samples.
    for (const float s : samples)
        appendLe16(out, quint16(qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return out;
}

}
