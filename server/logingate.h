// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/identities.h"
#include "server/loginthrottle.h"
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
class Presence;
class UserRegistry;

/// The way in: a connection's login, from the throttle against guessing over the
/// password check to the answer, and the upgrade of a legacy digest it proved.
///
/// A password is checked on a worker thread, and a throttled login waits its delay.
/// Until the answer, the later messages of that connection wait here in arrival
/// order, so the connection sees what it would see if the check had taken no time;
/// every other connection goes on.
class LoginGate
{
public:
    /// Where a held message goes once its connection's login is answered (the router).
    using Dispatch = std::function<void(SlotId slot, const QString &message)>;
    /// Where a legacy entry's Argon2id digest goes once its password was proven by
    /// a login (the user file). False when the file could not take it now: the
    /// running table then keeps the legacy entry, so the next login tries again.
    using DigestUpgrade = std::function<bool(const QString &name, const QString &legacy, const QString &digest)>;

    LoginGate(UserRegistry &users, ConnectionSlots &connections, EventLog &log, Presence &presence, Dispatch dispatch);
    ~LoginGate();

    /// True when the slot's messages wait for a login's answer: `message` then waits
    /// behind them, or, past the bound of what may wait, the connection is closed.
    bool holdIfWaiting(SlotId slot, const QString &message);
    /// The login checks; the password one, and what follows it, happens later.
    void handleLogin(const QString &name, const QString &password, SlotId slot);
    /// Connections whose login is being checked or waits for the throttle.
    int pendingLogins() const { return int(m_waiting.size()); }
    /// The slot's login is being checked or waits for its delay.
    bool isLoginWaiting(SlotId slot) const { return m_waiting.contains(slotNumber(slot)); }
    LoginThrottle &throttle() { return m_throttle; }
    void setDigestUpgrade(DigestUpgrade upgrade) { m_digestUpgrade = std::move(upgrade); }

    /// Nobody hears the answer of a delayed login whose connection is gone: it ends
    /// now, not when the delay is over, maybe hours later (a guesser may leave many).
    void endLoginsOfGoneConnections();
    /// Forgets the throttle's addresses that have been quiet for a whole window.
    void pruneThrottle() { m_throttle.prune(now()); }

private:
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

    /// The checks from the name on, after a throttle's delay or at once.
    void checkLogin(const QString &name, const QString &password, SlotId slot, const QString &address);
    void passwordChecked(UserIndex user, const QString &stored, SlotId slot, const QString &address,
                         const PasswordCheck::Result &result);
    void refuseLogin(SlotId slot, const QString &name, const QString &reason);
    void acceptLogin(UserIndex user, SlotId slot);
    /// The user's old connection ends as if the offline check had found it gone.
    void takeOver(UserIndex user);
    /// Later messages of the slot wait from now on; returns the hold's number.
    quint64 hold(SlotId slot);
    /// The throttle's delay for the slot's login is over (or its connection is gone).
    void resumeDelayedLogin(SlotId slot, quint64 holdId);
    /// The waiting messages are dispatched, in order, until one of them holds the slot again.
    void release(SlotId slot);
    qint64 now() const { return m_clock.elapsed(); }
    void logServer(const QString &text);

    UserRegistry &m_users;
    ConnectionSlots &m_slots;
    EventLog &m_log;
    Presence &m_presence;
    Dispatch m_dispatch;
    QElapsedTimer m_clock;
    LoginThrottle m_throttle;
    QHash<qint32, Waiting> m_waiting; ///< by slot number: held while its login is open
    quint64 m_lastHold = 0;
    QHash<qint32, QString> m_loginAddress; ///< by slot number: where its accepted login came from
    DigestUpgrade m_digestUpgrade;
    QObject m_timerContext;        ///< the throttle's timers end with the gate
    PasswordCheck m_passwordCheck; ///< last: its answers need everything above
};
