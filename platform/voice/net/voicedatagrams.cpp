// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/net/voicedatagrams.h"

#include "platform/voice/net/voicebytes.h"

namespace VoiceDatagrams {

// Writes and parses the two voice datagram layouts, which differ in the second field: a peer sends
// its 8-byte token, the host a 4-byte sender id. The parsers read all fields first and judge once
// at the end, since a short read gives zeros and leaves the reader failed.
static bool knownKind(quint8 kind)
{
    return kind == quint8(VoiceDatagramKind::Voice) || kind == quint8(VoiceDatagramKind::Ping);
}

QByteArray fromPeer(const FromPeer &d)
{
    return VoiceByteWriter().u8(quint8(d.kind)).u64(d.token).u32(d.sequence).u8(d.flags).bytes(d.payload).take();
}

QByteArray fromHost(const FromHost &d)
{
    return VoiceByteWriter().u8(quint8(d.kind)).u32(d.sender).u32(d.sequence).u8(d.flags).bytes(d.payload).take();
}

std::optional<FromPeer> parseFromPeer(QByteArrayView datagram)
{
    // Exactly 1024 bytes still pass.
    if (datagram.size() > MaxSize)
        return std::nullopt;
    VoiceByteReader r(datagram);
    const quint8 kind = r.u8();
    FromPeer d;
    d.token = r.u64();
    d.sequence = r.u32();
    d.flags = r.u8();
    d.payload = r.rest().toByteArray();
    if (!r.ok() || !knownKind(kind))
        return std::nullopt;
    // Converted after knownKind() has accepted the byte, so the enum holds a named value.
    d.kind = VoiceDatagramKind(kind);
    return d;
}

std::optional<FromHost> parseFromHost(QByteArrayView datagram)
{
    if (datagram.size() > MaxSize)
        return std::nullopt;
    VoiceByteReader r(datagram);
    const quint8 kind = r.u8();
    FromHost d;
    d.sender = r.u32();
    d.sequence = r.u32();
    d.flags = r.u8();
    // Copied out of the view, so the result may outlive the receive buffer.
    d.payload = r.rest().toByteArray();
    if (!r.ok() || !knownKind(kind))
        return std::nullopt;
    d.kind = VoiceDatagramKind(kind);
    return d;
}

} // namespace VoiceDatagrams
