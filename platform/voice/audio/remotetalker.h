// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One remote player on the playback side: its jitter buffer, its decoder and whether
// it is speaking (from the first frame of a spurt to the flagged last one, or until
// 200 ms passed without a frame).
#include "platform/voice/audio/jitterbuffer.h"
#include "platform/voice/audio/opusdecoder.h"

class RemoteTalker
{
public:
    static constexpr int SilenceStopMs = 200;

    explicit RemoteTalker(int quality = 80);

    void setQuality(int quality) { m_buffer.setQuality(quality); }
    void put(const VoicePacket &packet) { m_buffer.put(packet); }

    struct Output
    {
        bool audible = false;   ///< the frame holds this player's audio (or its concealment)
        bool started = false;   ///< the player starts speaking with this frame (playerVoiceStarted)
        bool stopped = false;   ///< the player has stopped speaking after it (playerVoiceStopped)
        bool expected = false;  ///< a frame of a running spurt was due (for the loss rate)
        bool lost = false;      ///< ... and it had not arrived
        bool recovered = false; ///< ... and was rebuilt from the next frame's FEC
    };
    /// One 20 ms tick of the playback clock; writes 960 samples when audible.
    Output render(qint16 *frame);
    bool isSpeaking() const { return m_speaking; }
    int bufferedMs() const { return m_buffer.bufferedMs(); }

private:
    void endSpurt();

    VoiceJitterBuffer m_buffer;
    OpusVoiceDecoder m_decoder;
    bool m_speaking = false;
    int m_missingTicks = 0;
};
