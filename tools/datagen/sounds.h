// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

/// The four alert sounds, synthesised: soft bell and marimba tones with a gentle
/// attack and decay, peaks well below full scale.
namespace Sounds {

constexpr int SampleRate = 44100;

struct Sound
{
    QString fileName;
    std::vector<float> samples; // -1..1, mono
};

std::vector<Sound> all();

/// 16-bit PCM mono WAV.
QByteArray wav(const std::vector<float> &samples);

}
