// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

/// Values both ends of the voice session agree on.
namespace Voice {
constexpr quint32 AllPlayers = 0;      ///< the player number that addresses everybody
constexpr int MaxPlayers = 10;         ///< the host's own player included
constexpr int MaxVoicePerSecond = 100; ///< voice datagrams per sender in any one second
constexpr quint32 FlagLocal = 2;       ///< PLAYER_ADD: the receiving side's own player
constexpr quint32 FlagHost = 4;        ///< PLAYER_ADD: the host's player
inline const QString RoomFull = QStringLiteral("Der VoiceChat ist voll.");
/// REFUSED for a JOIN that fails admission (wrong token, address or a name in use).
inline const QString NoAccess = QStringLiteral("Kein Zugang zum VoiceChat.");
/// Connections that have not joined yet, from one source address.
constexpr int MaxPendingPerAddress = 4;

/// Why a player left (PLAYER_DEL reason).
enum class LeaveReason : quint32 { Left = 0, Removed = 1, TimedOut = 2 };

/// Bytes of both kinds (control frames and datagrams, either path) with one player,
/// seen from the host: sent to the player, received from it.
struct Traffic
{
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
};

/// Intervals in milliseconds; tests shorten them.
struct Timings
{
    int pingInterval = 5000;   ///< PING on the control channel
    int timeout = 30000;       ///< no frame for this long ends the connection
    int udpPing = 1000;        ///< peer: UDP ping datagrams
    int udpAnswer = 3000;      ///< peer: UDP counts as working this long after an answer
    int udpDownstream = 15000; ///< host: a player hears by UDP this long after its last answered UDP ping
    /// host: a connection without JOIN ends this long after connecting, PING or not
    int joinDeadline = 5000;
};

/// What a JOIN asks for, handed to the host's admission check.
struct JoinRequest
{
    QString name;
    QString grantToken;
    QHostAddress address; ///< the voice connection's source, IPv4-mapped addresses as IPv4
};

/// An IPv4-mapped IPv6 address as its IPv4 address; any other address unchanged.
inline QHostAddress normalizedAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
}
