// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four live fields of the voice client's configuration. Header-only: the options
// (client/core's VoiceLevels) use it without linking the audio engine.
#include <QtGlobal>

#include <algorithm>

/// Volumes are hundredths of a decibel (-10000 mutes, 0 is unity); threshold is on the
/// 0-100 level scale (the settings keep it within 0-99); quality 1-100 sets the jitter
/// buffer and the bit rate.
struct VoiceConfig
{
    qint32 recordVolume = 0;
    qint32 playbackVolume = 0;
    qint32 threshold = 10;
    qint32 quality = 80;

    /// The same configuration with every field pulled into its range.
    VoiceConfig clamped() const
    {
        VoiceConfig c = *this;
        c.recordVolume = std::clamp(c.recordVolume, -10000, 0);
        c.playbackVolume = std::clamp(c.playbackVolume, -10000, 0);
        c.threshold = std::clamp(c.threshold, 0, 99);
        c.quality = std::clamp(c.quality, 1, 100);
        return c;
    }
};

inline bool operator==(const VoiceConfig &a, const VoiceConfig &b)
{
    return a.recordVolume == b.recordVolume && a.playbackVolume == b.playbackVolume && a.threshold == b.threshold
           && a.quality == b.quality;
}
inline bool operator!=(const VoiceConfig &a, const VoiceConfig &b)
{
    return !(a == b);
}
