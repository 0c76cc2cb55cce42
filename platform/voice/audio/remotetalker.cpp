// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/remotetalker.h"

namespace {
// Turns each tick of the jitter buffer into a decoded or concealed frame plus start and stop
// marks. m_speaking tells a gap within a spurt from silence between spurts, and endSpurt()
// restarts the buffer for the next one. StopTicks is 200 / 20 = 10 missing ticks in a row.
constexpr int StopTicks = RemoteTalker::SilenceStopMs / VoiceAudioFormat::FrameMs;
}

RemoteTalker::RemoteTalker(int quality) : m_buffer(quality) {}

RemoteTalker::Output RemoteTalker::render(qint16 *frame)
{
    Output out;
    const VoiceJitterBuffer::Tick tick = m_buffer.take();
    switch (tick.result) {
    case VoiceJitterBuffer::Result::Idle:
        return out;
    case VoiceJitterBuffer::Result::Frame:
        if (!m_speaking) {
            // The sender reset its encoder for this spurt; so do we.
            m_decoder.reset();
            m_speaking = true;
            out.started = true;
        } else {
            // The first frame of a spurt is not counted as expected, so the loss rate covers
            // running spurts.
            out.expected = true;
        }
        m_missingTicks = 0;
        m_decoder.decode(tick.packet.payload, frame);
        out.audible = true;
        if (tick.packet.flags & VoiceFlagLastFrame) {
            endSpurt();
            out.stopped = true;
        }
        return out;
    case VoiceJitterBuffer::Result::Missing:
        if (!m_speaking)
            return out;
        out.expected = true;
        out.lost = true;
        if (tick.next) {
            out.recovered = m_decoder.decodeFec(tick.next->payload, frame);
            if (!out.recovered)
                m_decoder.conceal(frame);
        } else {
            m_decoder.conceal(frame);
        }
        out.audible = true;
        // The tenth missing tick still delivers concealment, then ends the spurt.
        if (++m_missingTicks >= StopTicks) {
            endSpurt();
            out.stopped = true;
        }
        return out;
    }
    return out;
}

void RemoteTalker::endSpurt()
{
    m_speaking = false;
    m_missingTicks = 0;
    m_buffer.restart();
}
