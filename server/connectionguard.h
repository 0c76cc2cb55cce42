// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVector>
#include <functional>

class ConnectionSlots;
class EventLog;
class UserRegistry;

/// Keeps connections that never log in from holding the server: a TLS handshake
/// must be done within TlsHandshakeMs, a connection without a user is closed once
/// it has been silent for SilentMs (the real client sends its login at once), and
/// one address holds at most AnonymousPerAddress connections without a user; the
/// next one is closed when it is accepted, with one log line per address a minute.
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr int TlsHandshakeMs = 10000;
    static constexpr int SilentMs = 30000;
    static constexpr int AnonymousPerAddress = 16;
    static constexpr int CheckMs = 1000;
    static constexpr qint64 LogEveryMs = 60000;

    ConnectionGuard(ConnectionSlots &connections, UserRegistry &users, EventLog &log, QObject *parent = nullptr);

    /// Checks every CheckMs while started; stop() ends that (the server's end).
    void start() { m_timer.start(CheckMs); }
    void stop() { m_timer.stop(); }
    /// The deadline check, public so tests drive it.
    void check();
    /// A connection whose login waits (for its check or the throttle's delay) is not
    /// silent: it waits for the server.
    void setLoginWaiting(std::function<bool(qint32 slot)> waiting) { m_loginWaiting = std::move(waiting); }
    /// For tests: shorter deadlines in ms.
    void setDeadlines(int tlsHandshakeMs, int silentMs);

private:
    void onAccepted(qint32 slot);
    /// Still connected and without a user.
    bool isAnonymous(qint32 slot) const;

    ConnectionSlots &m_slots;
    UserRegistry &m_users;
    EventLog &m_log;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_tlsHandshakeMs = TlsHandshakeMs;
    int m_silentMs = SilentMs;
    std::function<bool(qint32)> m_loginWaiting;
    /// Connections accepted and not yet known to have ended or logged in, and
    /// their addresses, so a check looks at those only and never at every slot.
    QHash<qint32, QString> m_anonymous;
    QHash<QString, QVector<qint32>> m_byAddress;
    QHash<QString, qint64> m_lastRefusalLogMs;
};
