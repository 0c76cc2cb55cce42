// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/banlist.h"
#include "server/connectionguard.h"
#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/filerelay.h"
#include "server/router.h"
#include "server/statistics.h"
#include "server/tlsidentity.h"
#include "server/useradministration.h"
#include "server/userregistry.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <memory>

class UserPrompt;
class VoiceChat;
class ServerVoiceHost;

/// The server without its window: user table, slots, router, statistics, event
/// log, the four timers, and the start-up and shutdown sequence, so the program,
/// the tests and the benchmarks all start and end it one way. Folder and port are
/// parameters, so tests run it in a temporary folder on an ephemeral port.
class ServerCore : public QObject
{
    Q_OBJECT
public:
    /// Without `voice` the core hosts the voice room itself (ServerVoiceHost);
    /// prompt and voice must outlive the core.
    ServerCore(const QString &folder, quint16 port, UserPrompt &prompt, VoiceChat *voice = nullptr,
               QObject *parent = nullptr);
    ~ServerCore() override;

    /// The pause at the very end of the shutdown, in ms.
    static constexpr int FinalPauseMs = 200;

    /// Without a screen nobody can answer a message box: a listen failure then goes
    /// to standard error only.
    void setHeadless(bool headless) { m_headless = headless; }
    bool isHeadless() const { return m_headless; }
    /// Before startUp(): TLS with this pair instead of the one in the folder. When
    /// it cannot be used, the server says so and ends with 1.
    void setTlsFiles(const QString &certificateFile, const QString &keyFile);
    /// The key and certificate in use since start-up (invalid: plain only).
    const TlsIdentity &tlsIdentity() const { return m_tls; }

    /// Reads user.txt (a missing file leaves the table empty) and bans.txt;
    /// usersLoaded() follows. After one turn of the event loop it listens and starts
    /// the services, ending with startedUp(). When the port cannot be had, a headless
    /// server tells standard error and ends with ended(1); one with a screen emits
    /// unreachable() and waits for its end button.
    void startUp();
    /// The end button: asks "Server wirklich beenden?" and ends on Yes.
    void requestEnd();
    /// The orderly end (also SIGTERM and SIGINT): closes every connection, stops the
    /// voice host, writes the log file, and after the last pause emits ended(0), or
    /// ended(1) when the log file could not be written (the journal then stays).
    void endServer();
    bool isEnding() const { return m_ending; }
    /// The log file written by the shutdown, empty before it or when writing failed.
    QString logFilePath() const { return m_logFilePath; }

    /// A German sentence naming the port and why listening failed.
    QString listenFailureText() const;
    /// What the window shows when the port cannot be had: why, and the two ways on
    /// (the installed service on port 81, or an own server on a port of --port).
    QString unreachableText() const;
    /// After startedUp(): "Erreichbar auf TCP-Port <port> unter <the machine's IPv4
    /// addresses, or localhost>", what a user's own server shows in its window.
    QString reachableText() const;
    /// True after unreachable(): nothing was started, so an end writes nothing.
    bool isUnreachable() const { return m_listenFailed && !m_ending; }

    // The timers' work, public so tests drive them.
    /// A sweep over every slot; the receive timer is off unless a test starts it,
    /// since input is routed as it arrives.
    void receiveTick() { m_slots.receiveTick(); }
    /// The 5 s check: users whose connection ended go offline, and the memory
    /// their connections held goes back to the system.
    void checkConnections();
    void banTick()
    {
        m_statistics.banTick();
        m_bans.afterTick();
    }
    void statisticsTick() { m_statistics.statisticsTick(); }

    /// Periods in ms; 0 stops a timer (tests tick by hand). The receive timer is 0
    /// from the start.
    void setTimerIntervals(int receive, int connectionCheck, int ban, int stats);

    /// The voice room's TCP and UDP port (default 9897; 0 picks a free one), used by
    /// the next start-up.
    void setVoicePort(quint16 port);
    /// The core's own voice host, or null when another one was given.
    ServerVoiceHost *voiceHost() { return m_ownVoice.get(); }

    /// The file relay's port (0, the default, picks a free one; the program passes 18253) and how many relays
    /// may run at once (0: none, and the port stays closed), used by the next start-up.
    void setRelayPort(quint16 port) { m_relayPort = port; }
    void setMaxRelays(int relays) { m_relay.setMaxRelays(relays); }
    FileRelay &fileRelay() { return m_relay; }

    QString folder() const { return m_folder; }
    quint16 port() const { return m_port; }
    quint16 serverPort() const { return m_slots.serverPort(); }

    EventLog &log() { return m_log; }
    UserRegistry &users() { return m_users; }
    ConnectionSlots &connections() { return m_slots; }
    ConnectionGuard &guard() { return m_guard; }
    Router &router() { return m_router; }
    BanList &bans() { return m_bans; }
    Statistics &statistics() { return m_statistics; }
    UserAdministration &administration() { return m_administration; }

    void addLogLine(const QString &text, EventLog::Kind kind) { m_log.addLogLine(text, kind); }

    /// The slots' view of the user table: who is logged in where, and the traffic
    /// counted to each user (two per character, as the session table shows it).
    static ConnectionSlots::UserLink userLinkOf(UserRegistry &users);

signals:
    /// The user table is read, before anything listens.
    void usersLoaded();
    void startedUp();
    /// The end has begun: the window goes and the icon leaves the notification area.
    void endStarted();
    /// The program should end now with this exit code.
    void ended(int exitCode);
    /// The port could not be had on a screen: `text` is unreachableText(). The server
    /// stays, its window shows why, and its end button or a termination ends it.
    void unreachable(const QString &text);

private:
    static void setInterval(QTimer &timer, int ms);
    void finishStartUp();
    /// The port or the named TLS pair could not be had: told, then ended(1).
    void onStartFailed(const QString &text);
    QString listenFailureReason() const;
    void prepareTls();
    /// The start-up lines, the voice host, the first statistics tick, the user list.
    void startServices();
    /// Opens the relay port unless relaying is off; a port that cannot be had is logged.
    void startRelay();
    /// Closes every connection, stops the voice host and writes the log file.
    /// Returns the file's path, or an empty text when it could not be written.
    QString shutdown(const QDateTime &when);

    QString m_folder;
    quint16 m_port;
    UserPrompt &m_prompt;
    EventLog m_log;
    UserRegistry m_users;
    ConnectionSlots m_slots;
    ConnectionGuard m_guard;
    FileRelay m_relay;
    quint16 m_relayPort;
    std::unique_ptr<ServerVoiceHost> m_ownVoice;
    VoiceChat &m_voice;
    BanList m_bans;
    Router m_router;
    Statistics m_statistics;
    UserAdministration m_administration;
    QTimer m_tmrGetData;
    QTimer m_tmrConnectionCheck;
    QTimer m_tmrTime;
    QTimer m_tmrStats;
    bool m_headless = false;
    bool m_ending = false;
    bool m_askingEnd = false;
    bool m_listenFailed = false;
    BanList::LoadResult m_banLoad; ///< logged with the other start-up lines
    QString m_logFilePath;
    QString m_tlsCertificateFile;
    QString m_tlsKeyFile;
    TlsIdentity m_tls;
};
