// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/audiolevels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace AudioLevels {

int peakOf(const qint16 *samples, int count)
{
    // Each sample is widened to int first, so negating -32768 cannot overflow.
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

int levelFromPeak(int peak)
{
    if (peak <= 0)
        return 0;
    // A peak of 16384 is about -6.02 dBFS, which gives 89.97 and rounds to 90.
    const double dbfs = 20.0 * std::log10(double(peak) / 32768.0);
    const double level = (dbfs + 60.0) * 100.0 / 60.0;
    return int(std::lround(std::clamp(level, 0.0, 100.0)));
}

double gainFromVolume(int volume)
{
    if (volume <= -10000)
        return 0.0;
    // -2000 gives 0.1.
    return std::pow(10.0, std::min(volume, 0) / 2000.0);
}

void applyGain(qint16 *samples, int count, double gain)
{
    if (gain == 1.0)
        return;
    for (int i = 0; i < count; ++i) {
        // Clamped while still a long: 30000 at gain 2.0 becomes 32767 instead of wrapping in the
        // cast.
        const long v = std::lround(samples[i] * gain);
        samples[i] = qint16(std::clamp(v, -32768L, 32767L));
    }
}

} // namespace AudioLevels
