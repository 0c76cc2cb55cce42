// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/net/voiceframes.h"

#include "platform/voice/net/voicebytes.h"

namespace VoiceFrames {

// Builds and parses the control frames sent over TCP, and cuts such frames out of the byte stream.
// Each builder writes its payload first and passes it here, where the size is known and the header
// can be put in front. On the receiving side VoiceFrameReader collects bytes with append() and
// hands out raw frames with takeFrame(), whose payloads then go to the parser for their type.
QByteArray frame(VoiceFrameType type, QByteArrayView payload)
{
    return VoiceByteWriter().u16(quint16(type)).u32(quint32(payload.size())).bytes(payload).take();
}

QByteArray join(const Join &j)
{
    return frame(VoiceFrameType::Join, VoiceByteWriter().string(j.name).string(j.grantToken).take());
}

QByteArray welcome(const Welcome &w)
{
    return frame(VoiceFrameType::Welcome, VoiceByteWriter().u32(w.ownId).u32(w.hostId).u64(w.udpToken).take());
}

QByteArray playerAdd(const PlayerAdd &p)
{
    return frame(VoiceFrameType::PlayerAdd, VoiceByteWriter().u32(p.id).u32(p.flags).string(p.name).take());
}

QByteArray playerDel(const PlayerDel &p)
{
    return frame(VoiceFrameType::PlayerDel, VoiceByteWriter().u32(p.id).u32(p.reason).take());
}

QByteArray appMsg(const AppMsg &m)
{
    return frame(VoiceFrameType::AppMsg, VoiceByteWriter().u32(m.from).u32(m.to).i32le(m.message).take());
}

QByteArray ping(VoiceFrameType pingOrPong, quint64 timestamp)
{
    return frame(pingOrPong, VoiceByteWriter().u64(timestamp).take());
}

QByteArray refused(const QString &reason)
{
    return frame(VoiceFrameType::Refused, VoiceByteWriter().string(reason).take());
}

// Accepts the value if the reader neither ran short nor has bytes left. A ping payload must thus
// be 8 bytes: 7 fail the read, and 9 leave one over.
template <typename T> static std::optional<T> finished(const VoiceByteReader &r, T value)
{
    return r.done() ? std::optional<T>(std::move(value)) : std::nullopt;
}

std::optional<Join> parseJoin(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    Join j;
    j.name = r.string();
    j.grantToken = r.string();
    return finished(r, j);
}

std::optional<Welcome> parseWelcome(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    Welcome w;
    w.ownId = r.u32();
    w.hostId = r.u32();
    w.udpToken = r.u64();
    return finished(r, w);
}

std::optional<PlayerAdd> parsePlayerAdd(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    PlayerAdd p;
    p.id = r.u32();
    p.flags = r.u32();
    p.name = r.string();
    return finished(r, p);
}

std::optional<PlayerDel> parsePlayerDel(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    PlayerDel p;
    p.id = r.u32();
    p.reason = r.u32();
    return finished(r, p);
}

std::optional<AppMsg> parseAppMsg(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    AppMsg m;
    m.from = r.u32();
    m.to = r.u32();
    m.message = r.i32le();
    return finished(r, m);
}

std::optional<quint64> parsePing(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    const quint64 timestamp = r.u64();
    return finished(r, timestamp);
}

std::optional<QString> parseRefused(QByteArrayView payload)
{
    VoiceByteReader r(payload);
    QString reason = r.string();
    return finished(r, reason);
}

} // namespace VoiceFrames

void VoiceFrameReader::append(QByteArrayView bytes)
{
    // After an oversized header the frame boundaries are lost, so later bytes are ignored.
    if (m_failed)
        return;
    // Drop what was taken before growing, so the buffer stays near one frame.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

std::optional<VoiceFrameReader::Frame> VoiceFrameReader::takeFrame()
{
    if (m_failed || m_buffer.size() - m_pos < VoiceFrames::HeaderSize)
        return std::nullopt;
    VoiceByteReader header(QByteArrayView(m_buffer).sliced(m_pos, VoiceFrames::HeaderSize));
    const quint16 type = header.u16();
    const quint32 length = header.u32();
    // Checked before waiting for the payload, so a huge announced length cannot make the buffer
    // grow. 65536 is accepted, 65537 fails the reader for good.
    if (length > VoiceFrames::MaxPayload) {
        m_failed = true;
        m_buffer.clear();
        m_pos = 0;
        return std::nullopt;
    }
    // The header stays unread until its payload is complete, and the next call parses it again.
    if (m_buffer.size() - m_pos - VoiceFrames::HeaderSize < qsizetype(length))
        return std::nullopt;
    Frame f{type, m_buffer.mid(m_pos + VoiceFrames::HeaderSize, length)};
    // Only the position moves here. With 20 bytes buffered, a 14-byte ping frame leaves m_pos at
    // 14 and 6 bytes for the next call; append() removes the used part.
    m_pos += VoiceFrames::HeaderSize + length;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return f;
}
