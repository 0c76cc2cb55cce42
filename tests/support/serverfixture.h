// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/consoletables.h"
#include "server/servercore.h"
#include "server/voicechat.h"
#include "tests/support/scriptedprompt.h"
#include "tests/support/testclient.h"
#include "tests/support/programfolder.h"

#include <QSet>
#include <QStringList>
#include <memory>

/// A voice host that records what the router asks of it.
class RecordingVoiceHost : public VoiceChat
{
public:
    QList<qint32> dropped;
    QHash<qint32, PlayerTraffic> traffic;
    QSet<QString> players; ///< names in the voice room
    bool running = false;
    bool startVoiceHost(const QString &) override { return running = true; }
    void stopVoiceHost() override { running = false; }
    bool isRunning() const override { return running; }
    void dropVoiceClient(qint32 playerId) override { dropped << playerId; }
    std::optional<PlayerTraffic> playerTraffic(qint32 playerId) const override
    {
        if (!traffic.contains(playerId))
            return std::nullopt;
        return traffic.value(playerId);
    }
    bool hasPlayer(const QString &userName) const override { return players.contains(userName); }
};

struct TestUser
{
    QString name;
    QString password;
    bool admin = false;
};

/// A server core in a temporary program folder on an ephemeral port, with the
/// timers stopped so the test ticks them.
class ServerFixture
{
public:
    enum class VoiceRoom { Recording, Real };
    /// VoiceRoom::Real: the core hosts its own voice room on a free port (core().voiceHost()).
    explicit ServerFixture(const QList<TestUser> &users = {}, bool legacyDigests = true,
                           VoiceRoom voice = VoiceRoom::Recording);
    ~ServerFixture();

    /// Writes user.txt: legacy CRC lines (fast) or Argon2id strings.
    static bool writeUsers(const QString &folder, const QList<TestUser> &users, bool legacyDigests);

    bool start();
    ServerCore &core() { return *m_core; }
    /// The console's tables over the core, as the window has them.
    ConsoleTables &tables() { return *m_tables; }
    quint16 port() const { return m_core->serverPort(); }
    QString folder() const { return m_folder.path(); }
    ScriptedPrompt &prompt() { return m_prompt; }
    RecordingVoiceHost &voice() { return m_voice; }

    /// A connected client; the server has accepted it when this returns.
    std::unique_ptr<TestClient> connectClient(const QHostAddress &from = QHostAddress());
    /// A client logged in as `name` (its login answer and roster taken).
    std::unique_ptr<TestClient> login(const QString &name, const QString &password);
    /// Sends one message and ticks the receive timer until the server routed it.
    bool deliver(TestClient &client, const QString &message);
    /// Ticks until `total` messages have been routed since start and every login
    /// check has been answered.
    bool waitRouted(int total, int timeoutMs = 5000);
    int routed() const { return m_routed; }
    const QStringList &routedMessages() const { return m_routedMessages; }

    /// A barrier: sends a marker to every connection and waits until each of
    /// `clients` has it, so whatever the server sent them before has arrived too.
    /// The marker is taken out again; false when a client did not get it in time.
    bool sync(const QList<TestClient *> &clients);

    /// Log lines added since the last call.
    QStringList newLogLines();
    /// A log line with its time left out: "[Server] Anna ist Offline".
    static QString strip(const QString &line);

private:
    TestProgramFolder m_folder;
    ScriptedPrompt m_prompt;
    RecordingVoiceHost m_voice;
    std::unique_ptr<ServerCore> m_core;
    std::unique_ptr<ConsoleTables> m_tables;
    int m_logSeen = 0;
    int m_routed = 0;
    QStringList m_routedMessages;
};
