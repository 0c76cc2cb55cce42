// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The level scale and the volume law shared by capture, playback and the meters.
#include <QtGlobal>

namespace AudioLevels {
/// Largest absolute sample of a frame (32768 for -32768).
int peakOf(const qint16 *samples, int count);
/// Peak dBFS mapped to 0-100: -60 dBFS and below -> 0, 0 dBFS -> 100 (rounded).
int levelFromPeak(int peak);
/// gain = 10^(volume / 2000) for volume in hundredths of a decibel; -10000 (and below)
/// gives 0, anything above 0 counts as 0.
double gainFromVolume(int volume);
/// Multiplies in place with rounding and clipping to 16 bits.
void applyGain(qint16 *samples, int count, double gain);
} // namespace AudioLevels
