// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/voiceactivity.h"
#include "platform/voice/audio/voicepacket.h"

namespace {
constexpr int HoldFrames = VoiceActivity::HoldMs / VoiceAudioFormat::FrameMs;
}

VoiceActivity::Decision VoiceActivity::feed(int level, int threshold)
{
    Decision d;
    if (level > threshold) {
        d.started = !m_speaking;
        m_speaking = true;
        m_quietFrames = 0;
        d.send = true;
        return d;
    }
    if (!m_speaking)
        return d;
    // The hold: the frames after the level fell below still go out, the last flagged.
    d.send = true;
    if (++m_quietFrames >= HoldFrames) {
        d.last = true;
        m_speaking = false;
        m_quietFrames = 0;
    }
    return d;
}

void VoiceActivity::reset()
{
    m_speaking = false;
    m_quietFrames = 0;
}
