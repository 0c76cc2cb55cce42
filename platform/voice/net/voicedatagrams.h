// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Voice datagrams (UDP, or inside a UDP_TUNNEL frame), big-endian:
//   peer → host: u8 kind, u64 UDP token, u32 sequence, u8 flags, payload
//   host → peer: u8 kind, u32 sender player id, u32 sequence, u8 flags, payload
// Kind 1 carries a voice frame, kind 2 is a ping that the host echoes with sender 0.
// Flags bit 0 marks the last frame of a talk spurt. No datagram is over 1024 bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

enum class VoiceDatagramKind : quint8 { Voice = 1, Ping = 2 };

namespace VoiceDatagrams {
constexpr qsizetype MaxSize = 1024;
constexpr qsizetype PeerHeaderSize = 14;
constexpr qsizetype HostHeaderSize = 10;
constexpr quint8 LastOfSpurt = 0x01;

struct FromPeer
{
    VoiceDatagramKind kind = VoiceDatagramKind::Voice;
    quint64 token = 0;
    quint32 sequence = 0;
    quint8 flags = 0;
    QByteArray payload;
};

struct FromHost
{
    VoiceDatagramKind kind = VoiceDatagramKind::Voice;
    quint32 sender = 0;
    quint32 sequence = 0;
    quint8 flags = 0;
    QByteArray payload;
};

QByteArray fromPeer(const FromPeer &d);
QByteArray fromHost(const FromHost &d);
/// nullopt for a short datagram, an unknown kind or one over MaxSize.
std::optional<FromPeer> parseFromPeer(QByteArrayView datagram);
std::optional<FromHost> parseFromHost(QByteArrayView datagram);
}
