// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Wave files for tests: 16-bit PCM, mono, a sine tone of its own frequency and level,
// so a test can tell its sounds apart in a recording.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>

namespace TestWav {

constexpr int SampleRate = 48000;

inline QByteArray tone(double seconds, double frequency, double amplitude)
{
    const int samples = int(seconds * SampleRate);
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double value = amplitude * std::sin(2 * M_PI * frequency * i / SampleRate);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), data.data() + 2 * i);
    }
    auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray wav;
    wav += "RIFF" + u32(36 + quint32(data.size())) + "WAVE";
    wav += "fmt " + u32(16) + u16(1) + u16(1) + u32(SampleRate) + u32(SampleRate * 2) + u16(2) + u16(16);
    wav += "data" + u32(quint32(data.size())) + data;
    return wav;
}

/// Writes the tone to `path`; false when the file cannot be written.
inline bool write(const QString &path, double seconds = 0.2, double frequency = 880, double amplitude = 0.3)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(tone(seconds, frequency, amplitude)) >= 0;
}

}
