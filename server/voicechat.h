// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

/// The voice session the server hosts, as the router and the statistics see it.
class VoiceChat
{
public:
    struct PlayerTraffic
    {
        qint64 bytesSent = 0;
        qint64 bytesReceived = 0;
    };

    virtual ~VoiceChat() = default;

    /// False when the session cannot be hosted; the server then runs on without voice.
    virtual bool startVoiceHost(const QString &playerName) = 0;
    virtual void stopVoiceHost() = 0;
    virtual bool isRunning() const = 0;
    /// Removes the player from the session; failures are ignored. The departure is
    /// reported later, after the caller has finished.
    virtual void dropVoiceClient(qint32 playerId) = 0;
    /// Traffic with a connected player so far, or nullopt when the host cannot say.
    virtual std::optional<PlayerTraffic> playerTraffic(qint32 playerId) const = 0;
    /// True while a player of that user name is in the session, its VoiceHello
    /// perhaps still to come; the host's own player never counts.
    virtual bool hasPlayer(const QString &userName) const = 0;
};
