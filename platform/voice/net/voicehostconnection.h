// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/net/voiceframes.h"
#include "platform/voice/net/voiceratelimit.h"
#include "platform/voice/net/voicetypes.h"

#include <QHostAddress>
#include <QString>

class QTcpSocket;

/// The host's state of one TCP connection: pending until its JOIN, then a player.
struct VoiceHostConnection
{
    QTcpSocket *socket = nullptr;
    VoiceFrameReader reader;
    QHostAddress address; // the TCP peer, normalised
    qint64 lastFrameMs = 0;
    bool ended = false;

    quint32 id = 0; // 0 until joined
    QString name;
    bool admitted = false;
    quint64 udpToken = 0;    // 0 while not admitted: no datagram matches it
    QHostAddress udpAddress; // null until bound
    quint16 udpPort = 0;
    qint64 lastUdpPingMs = -1; // when the host last answered a UDP ping; -1: never
    Voice::Traffic traffic;
    VoiceRateLimit<Voice::MaxVoicePerSecond> voiceRate;
};
