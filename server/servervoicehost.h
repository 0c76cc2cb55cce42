// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/net/voicehost.h"
#include "server/voicechat.h"

#include <QObject>

class ConnectionSlots;
class EventLog;
class UserRegistry;

/// The server's voice room: hosts the session on the voice port, admits a player only
/// with the grant token of its user's chat connection and from that connection's IP
/// address, and turns the session's events into user-table changes, log lines and
/// "voice" broadcasts. The events arrive queued, one at a time, on the server's thread.
class ServerVoiceHost : public QObject, public VoiceChat
{
    Q_OBJECT
public:
    /// The 4-byte session messages.
    enum Message : qint32 { VoiceListChanged = 0, VoiceHello = 1, VoiceGranted = 2 };

    ServerVoiceHost(UserRegistry &users, ConnectionSlots &connections, EventLog &log, quint16 port,
                    QObject *parent = nullptr);

    void setPort(quint16 port) { m_port = port; }
    /// Ping and time-out intervals of the session (tests shorten them).
    void setTimings(const Voice::Timings &timings) { m_host.setTimings(timings); }
    /// The port in use while running (differs from the configured one for port 0).
    quint16 port() const { return m_host.port(); }
    qint32 hostPlayerId() const { return m_hostPlayerId; }

    bool startVoiceHost(const QString &playerName) override;
    void stopVoiceHost() override;
    bool isRunning() const override { return m_host.isRunning(); }
    void dropVoiceClient(qint32 playerId) override;
    std::optional<PlayerTraffic> playerTraffic(qint32 playerId) const override;
    bool hasPlayer(const QString &userName) const override;
    /// Every user whose VoiceID is the number loses it and the grant.
    void clearVoicePlayer(qint32 playerId);

    // The session's events.
    void createPlayer(quint32 playerId, quint32 flags);
    void destroyPlayer(quint32 playerId, const QString &name, const Voice::Traffic &traffic);
    void receive(quint32 from, qint32 message);

private:
    bool admits(const Voice::JoinRequest &request) const;

    UserRegistry &m_users;
    ConnectionSlots &m_slots;
    EventLog &m_log;
    quint16 m_port;
    VoiceHost m_host;
    qint32 m_hostPlayerId = -1;
};
