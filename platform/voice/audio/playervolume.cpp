// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/playervolume.h"

#include <algorithm>
#include <cmath>

namespace {
// Below the knee (-3 dBFS) amplified samples pass unchanged; above it they approach
// full scale along a tanh curve with the same slope at the knee, so loud talkers made
// louder do not crackle.
constexpr double Knee = 0.7071 * 32767.0;
constexpr double Headroom = 32767.0 - Knee;

double softClip(double v)
{
    const double a = std::abs(v);
    if (a <= Knee)
        return v;
    const double bent = Knee + Headroom * std::tanh((a - Knee) / Headroom);
    return v < 0 ? -bent : bent;
}
} // namespace

PlayerVolume PlayerVolume::clamped() const
{
    return {std::clamp(percent, 0, MaxPercent), muted};
}

void PlayerVolume::apply(qint16 *samples, int count) const
{
    const int p = std::clamp(percent, 0, MaxPercent);
    if (muted || p == 0) {
        std::fill(samples, samples + count, qint16(0));
        return;
    }
    if (p == 100)
        return;
    const double gain = p / 100.0;
    for (int i = 0; i < count; ++i) {
        double v = samples[i] * gain;
        if (gain > 1.0)
            v = softClip(v);
        samples[i] = qint16(std::clamp(std::lround(v), -32768L, 32767L));
    }
}
