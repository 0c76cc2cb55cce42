/*
 * Pulls each field of a copy into its range, leaving the original alone: quality 0 becomes 1.
 */
#include "platform/voice/voiceconfig.h"

#include <algorithm>

VoiceConfig VoiceConfig::clamped() const
{
    VoiceConfig c = *this;
    c.recordVolume = std::clamp(c.recordVolume, -10000, 0);
    c.playbackVolume = std::clamp(c.playbackVolume, -10000, 0);
    c.threshold = std::clamp(c.threshold, 0, 99);
    c.quality = std::clamp(c.quality, 1, 100);
    return c;
}
