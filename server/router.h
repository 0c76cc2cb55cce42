#pragma once

#include "server/loginthrottle.h"
#include "server/nudgelimiter.h"
#include "server/passwordcheck.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ConnectionSlots;
class EventLog;
class UserRegistry;
class VoiceChat;

/// Handles every message cut out of a slot's buffer: the login, the relays between
/// users and the administrator commands, one route table row per command word.
/// Also turns users offline whose connection has ended (the 5 s check).
///
/// A password is checked on a worker thread. Until its answer, the later messages
/// of that connection wait here in arrival order, so the connection sees what it
/// would see if the check had taken no time; every other connection goes on.
class Router
{
public:
    Router(UserRegistry &users, ConnectionSlots &connections, EventLog &log, VoiceChat &voice);
    ~Router();

    /// Ban ticks given by "ban": 29 ticks of 10 s.
    static constexpr qint16 BanTicks = 29;

    void routeMessage(qint32 slot, const QString &message);

    /// The login checks; the password one, and what follows it, happens later.
    void handleLogin(const QString &name, const QString &password, qint32 slot);
    /// Connections whose login is being checked or waits for the throttle.
    int pendingLogins() const { return int(m_waiting.size()); }
    /// The slot's login is being checked or waits for its delay.
    bool isLoginWaiting(qint32 slot) const { return m_waiting.contains(slot); }
    LoginThrottle &throttle() { return m_throttle; }

    /// Where a legacy entry's Argon2id digest goes once its password was proven by
    /// a login (the user file). False when the file could not take it now: the
    /// running table then keeps the legacy entry, so the next login tries again.
    using DigestUpgrade = std::function<bool(const QString &name, const QString &legacy, const QString &digest)>;
    void setDigestUpgrade(DigestUpgrade upgrade) { m_digestUpgrade = std::move(upgrade); }
    /// One "userlst|<name>|true" to `slot` per user online, in table order.
    void sendRoster(qint32 slot);
    /// Every user whose slot is no longer connected goes offline, and everybody is told.
    void checkConnections();

private:
    enum class Gate { AnyConnection, LoggedIn, AdminOnly };
    /// A handler returns false when the message cannot be handled (an unknown
    /// target, a kick of a user who is not online); routeMessage logs it.
    using Handler = bool (Router::*)(qint32 slot, int sender, const QStringList &fields);
    struct Route
    {
        const char *word;
        Gate gate;
        int minFields; ///< the word included
        Handler handle;
    };
    static const Route s_routes[];

    bool handleLoginMessage(qint32 slot, int sender, const QStringList &fields);
    void dispatch(qint32 slot, const QString &message);
    /// The checks from the name on, after a throttle's delay or at once.
    void checkLogin(const QString &name, const QString &password, qint32 slot, const QString &address);
    void passwordChecked(int user, const QString &stored, qint32 slot, const QString &address,
                         const PasswordCheck::Result &result);
    void refuseLogin(qint32 slot, const QString &name, const QString &reason);
    void acceptLogin(int user, qint32 slot);
    /// Later messages of the slot wait from now on; returns the hold's number.
    quint64 hold(qint32 slot);
    /// The throttle's delay for the slot's login is over (or its connection is gone).
    void resumeDelayedLogin(qint32 slot, quint64 holdId);
    /// The waiting messages are routed, in order, until one of them holds the slot again.
    void release(qint32 slot);
    qint64 now() const { return m_clock.elapsed(); }
    bool handleMessage(qint32 slot, int sender, const QStringList &fields);
    bool handlePrivateMessage(qint32 slot, int sender, const QStringList &fields);
    bool handleNudge(qint32 slot, int sender, const QStringList &fields);
    bool handleTyping(qint32 slot, int sender, const QStringList &fields);
    bool handleFile(qint32 slot, int sender, const QStringList &fields);
    bool handleAcceptFile(qint32 slot, int sender, const QStringList &fields);
    bool handleAskVoice(qint32 slot, int sender, const QStringList &fields);
    bool handleKick(qint32 slot, int sender, const QStringList &fields);
    bool handleBan(qint32 slot, int sender, const QStringList &fields);
    bool handleMakeAdmin(qint32 slot, int sender, const QStringList &fields);
    bool handleGiveUpAdmin(qint32 slot, int sender, const QStringList &fields);
    bool handleKickVoice(qint32 slot, int sender, const QStringList &fields);
    bool handleLoginAdmin(qint32 slot, int sender, const QStringList &fields);

    /// Closes the target's connection for kick and ban; false when it is not online.
    bool closeTargetConnection(int target);
    /// "kickvoice", and after kick and ban: takes the target out of the voice chat
    /// and tells everybody, if it is in it.
    void voiceStep(int sender, int target);
    void logInvalidPacket(const QStringList &fields);
    QString adminText(int user) const;
    QString nameOf(int user) const;
    void logServer(const QString &text);

    struct DelayedLogin
    {
        QString name;
        QString password;
        QString address;
    };
    struct Waiting
    {
        QStringList messages;
        qsizetype chars = 0;
        quint64 id = 0;                      ///< which hold this is
        std::optional<DelayedLogin> delayed; ///< a login waiting out the throttle
    };

    UserRegistry &m_users;
    ConnectionSlots &m_slots;
    EventLog &m_log;
    NudgeLimiter m_nudges;
    VoiceChat &m_voice;
    QElapsedTimer m_clock;
    LoginThrottle m_throttle;
    QHash<qint32, Waiting> m_waiting; ///< by slot: held while its login is open
    quint64 m_lastHold = 0;
    DigestUpgrade m_digestUpgrade;
    QObject m_timerContext;           ///< the throttle's timers end with the router
    PasswordCheck m_passwordCheck;    ///< last: its answers need everything above
};
