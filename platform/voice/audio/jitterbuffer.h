// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Jitter buffer for one remote player: speexdsp's adaptive buffer on the playback
// clock (timestamps = sequence x 960), plus our own copy of the frames not yet played,
// which answers "is the next frame here?" for FEC and caps the buffered audio.
#include "platform/voice/audio/voicepacket.h"

#include <QtGlobal>
#include <map>
#include <optional>

struct JitterBuffer_; // speexdsp's type

struct JitterSettings
{
    int marginFrames = 0;       ///< extra buffering beyond what the jitter needs, 0-3
    int maxLateRatePercent = 0; ///< late frames tolerated, 10 % (q = 1) down to 1 % (q = 100)
    int maxBufferedMs = 0;      ///< 100 + 4q; beyond it the oldest frames are dropped
};

class VoiceJitterBuffer
{
public:
    explicit VoiceJitterBuffer(int quality = 80);
    ~VoiceJitterBuffer();
    VoiceJitterBuffer(const VoiceJitterBuffer &) = delete;
    VoiceJitterBuffer &operator=(const VoiceJitterBuffer &) = delete;

    static JitterSettings settingsForQuality(int quality);
    void setQuality(int quality);
    JitterSettings settings() const { return m_settings; }
    /// The settings as speexdsp reports them back (the cap is ours).
    JitterSettings appliedSettings() const;

    void put(const VoicePacket &packet);

    /// What one 20 ms tick of the playback clock gets.
    enum class Result { Frame, Missing, Idle };
    struct Tick
    {
        Result result = Result::Idle;
        VoicePacket packet;              ///< with Frame
        std::optional<VoicePacket> next; ///< with Missing: the following frame, for FEC
    };
    /// Advances the playback clock by one frame. Idle while nothing is buffered and no
    /// spurt is running (after construction or reset()).
    Tick take();

    /// Audio waiting to be played, in milliseconds.
    int bufferedMs() const;
    /// Back to idle: the next put starts a new spurt.
    void reset();
    /// Ends the running spurt but keeps frames that already arrived for the next one;
    /// playback then starts again at the oldest of them.
    void restart();

private:
    void applySettings();
    void dropOldest();
    void rebuildSpeex();
    void syncToPointer();

    JitterBuffer_ *m_speex = nullptr;
    JitterSettings m_settings;
    std::map<quint32, VoicePacket> m_pending; ///< by sequence, not yet played
    bool m_playing = false;                   ///< the speex pointer runs
    quint32 m_nextSequence = 0;               ///< while playing: the frame due next
};
