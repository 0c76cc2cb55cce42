#pragma once
// The four live fields of the voice client's configuration.

/// Volumes are hundredths of a decibel (-10000 mutes, 0 is unity); threshold is on the
/// 0-100 level scale; quality 1-100 sets the jitter buffer and the bit rate.
struct VoiceConfig {
    int recordVolume = 0;
    int playbackVolume = 0;
    int threshold = 10;
    int quality = 80;

    /// The same configuration with every field pulled into its range.
    VoiceConfig clamped() const;
    bool operator==(const VoiceConfig &o) const
    {
        return recordVolume == o.recordVolume && playbackVolume == o.playbackVolume
            && threshold == o.threshold && quality == o.quality;
    }
    bool operator!=(const VoiceConfig &o) const { return !(*this == o); }
};
