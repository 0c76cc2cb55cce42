// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/jitterbuffer.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr spx_uint32_t Span = VoiceAudioFormat::FrameSamples;

spx_uint32_t timestampOf(quint32 sequence)
{
    return sequence * Span; // wraps with the sequence; speexdsp compares modulo 2^32
}

// Sequence numbers compared across the wrap.
qint32 distance(quint32 from, quint32 to)
{
    return qint32(to - from);
}
} // namespace

VoiceJitterBuffer::VoiceJitterBuffer(int quality) : m_speex(jitter_buffer_init(int(Span)))
{
    m_settings = settingsForQuality(quality);
    applySettings();
}

VoiceJitterBuffer::~VoiceJitterBuffer()
{
    if (m_speex)
        jitter_buffer_destroy(m_speex);
}

JitterSettings VoiceJitterBuffer::settingsForQuality(int quality)
{
    const int q = std::clamp(quality, 1, 100);
    JitterSettings s;
    s.marginFrames = int(std::lround(3.0 * (q - 1) / 99.0));
    s.maxLateRatePercent = int(std::lround(10.0 - 9.0 * (q - 1) / 99.0));
    s.maxBufferedMs = 100 + 4 * q;
    return s;
}

void VoiceJitterBuffer::setQuality(int quality)
{
    const JitterSettings s = settingsForQuality(quality);
    if (s.marginFrames == m_settings.marginFrames && s.maxLateRatePercent == m_settings.maxLateRatePercent
        && s.maxBufferedMs == m_settings.maxBufferedMs)
        return;
    m_settings = s;
    applySettings();
    bool dropped = false;
    while (bufferedMs() > m_settings.maxBufferedMs) {
        m_pending.erase(m_pending.begin());
        dropped = true;
    }
    if (dropped)
        rebuildSpeex();
}

void VoiceJitterBuffer::applySettings()
{
    if (!m_speex)
        return;
    spx_int32_t margin = m_settings.marginFrames * spx_int32_t(Span);
    spx_int32_t lateRate = m_settings.maxLateRatePercent;
    spx_int32_t concealment = spx_int32_t(Span);
    jitter_buffer_ctl(m_speex, JITTER_BUFFER_SET_MARGIN, &margin);
    jitter_buffer_ctl(m_speex, JITTER_BUFFER_SET_MAX_LATE_RATE, &lateRate);
    jitter_buffer_ctl(m_speex, JITTER_BUFFER_SET_CONCEALMENT_SIZE, &concealment);
}

JitterSettings VoiceJitterBuffer::appliedSettings() const
{
    JitterSettings s = m_settings;
    if (!m_speex)
        return {};
    spx_int32_t margin = 0;
    spx_int32_t lateRate = 0;
    jitter_buffer_ctl(m_speex, JITTER_BUFFER_GET_MARGIN, &margin);
    jitter_buffer_ctl(m_speex, JITTER_BUFFER_GET_MAX_LATE_RATE, &lateRate);
    s.marginFrames = margin / spx_int32_t(Span);
    s.maxLateRatePercent = lateRate;
    return s;
}

void VoiceJitterBuffer::put(const VoicePacket &packet)
{
    if (!m_speex || packet.payload.isEmpty())
        return;
    // speexdsp hears about a late frame too (it learns the delay from it), but we keep
    // no copy of a frame whose time has passed.
    const bool late = m_playing && distance(m_nextSequence, packet.sequence) < 0;
    if (!late && !m_pending.emplace(packet.sequence, packet).second)
        return; // a duplicate
    JitterBufferPacket p{};
    p.data = const_cast<char *>(packet.payload.constData()); // speexdsp copies it
    p.len = spx_uint32_t(packet.payload.size());
    p.timestamp = timestampOf(packet.sequence);
    p.span = Span;
    p.sequence = spx_uint16_t(packet.sequence);
    p.user_data = packet.sequence;
    jitter_buffer_put(m_speex, &p);

    bool dropped = false;
    while (bufferedMs() > m_settings.maxBufferedMs) {
        m_pending.erase(m_pending.begin());
        dropped = true;
    }
    if (dropped)
        rebuildSpeex();
}

void VoiceJitterBuffer::rebuildSpeex()
{
    // speexdsp cannot drop its oldest frames on request: start it afresh from the
    // frames we keep; its pointer then starts at the oldest of them.
    jitter_buffer_reset(m_speex);
    m_playing = false;
    for (const auto &[sequence, packet] : m_pending) {
        JitterBufferPacket p{};
        p.data = const_cast<char *>(packet.payload.constData());
        p.len = spx_uint32_t(packet.payload.size());
        p.timestamp = timestampOf(sequence);
        p.span = Span;
        p.sequence = spx_uint16_t(sequence);
        p.user_data = sequence;
        jitter_buffer_put(m_speex, &p);
    }
}

VoiceJitterBuffer::Tick VoiceJitterBuffer::take()
{
    Tick tick;
    if (!m_speex || (!m_playing && m_pending.empty()))
        return tick;

    char buffer[2048];
    JitterBufferPacket p{};
    p.data = buffer;
    p.len = sizeof buffer;
    spx_int32_t offset = 0;
    const int status = jitter_buffer_get(m_speex, &p, spx_int32_t(Span), &offset);

    if (status == JITTER_BUFFER_OK) {
        const quint32 sequence = p.user_data;
        m_playing = true;
        m_nextSequence = sequence + 1;
        const auto found = m_pending.find(sequence);
        tick.result = Result::Frame;
        if (found != m_pending.end()) {
            tick.packet = found->second;
        } else {
            tick.packet.sequence = sequence;
            tick.packet.payload = QByteArray(buffer, int(std::min<spx_uint32_t>(p.len, sizeof buffer)));
        }
    } else {
        tick.result = Result::Missing;
        if (m_playing)
            syncToPointer();
        // The frame after the missing one, if it is here, carries FEC for it.
        const auto next = m_pending.find(m_nextSequence);
        if (next != m_pending.end())
            tick.next = next->second;
    }
    jitter_buffer_tick(m_speex);
    // The tick may move the pointer to adapt the delay (dropping or adding frames).
    if (m_playing)
        syncToPointer();
    // Whatever is now behind the playback pointer will never be played.
    if (m_playing) {
        while (!m_pending.empty() && distance(m_nextSequence, m_pending.begin()->first) < 0)
            m_pending.erase(m_pending.begin());
    }
    return tick;
}

void VoiceJitterBuffer::syncToPointer()
{
    // speexdsp's pointer is sequence x 960 modulo 2^32; the step from our own count
    // gives the sequence without losing its high bits.
    const spx_uint32_t pointer = spx_uint32_t(jitter_buffer_get_pointer_timestamp(m_speex));
    const qint32 delta = qint32(pointer - timestampOf(m_nextSequence));
    m_nextSequence += quint32(delta / qint32(Span));
}

int VoiceJitterBuffer::bufferedMs() const
{
    if (m_pending.empty())
        return 0;
    const quint32 newest = m_pending.rbegin()->first;
    const quint32 base = m_playing ? m_nextSequence : m_pending.begin()->first;
    const qint32 frames = distance(base, newest) + 1;
    return frames > 0 ? frames * VoiceAudioFormat::FrameMs : 0;
}

void VoiceJitterBuffer::reset()
{
    if (m_speex)
        jitter_buffer_reset(m_speex);
    m_pending.clear();
    m_playing = false;
}

void VoiceJitterBuffer::restart()
{
    if (m_speex)
        rebuildSpeex();
}
