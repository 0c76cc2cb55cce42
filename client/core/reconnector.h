// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/loginform.h"
#include "client/core/sessionend.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class ChatSession;

/// Brings a lost connection back by itself: once a login was accepted, a connection
/// that ends for a reason other than a refusal, a kick, a ban, a trust problem or the
/// user's own log-out is tried again with the same login after 1, 2, 4, 8, 16 and
/// then every 30 seconds, each delay with ±20 % jitter. Meanwhile the status bar
/// counts down; a network that comes back or a system that wakes up tries at once.
/// Whenever it does not try again, it asks for the login dialog.
class Reconnector : public QObject
{
    Q_OBJECT
public:
    /// A number in [0, 1) for the jitter; tests give fixed ones.
    using JitterSource = std::function<double()>;
    /// Whether the option "Automatisch neu verbinden" is on, asked at each loss.
    using EnabledSource = std::function<bool()>;

    static constexpr int MaxDelayMs = 30000;
    static constexpr double Jitter = 0.2;

    /// The delay before attempt `attempt` (0 = the first after the loss), in ms,
    /// without jitter: 1000, 2000, 4000, 8000, 16000, then 30000.
    static int baseDelayMs(int attempt);
    /// baseDelayMs spread by the jitter: `unit` 0 gives 80 %, towards 1 120 %.
    static int delayMs(int attempt, double unit);
    /// True for the reasons after which trying again is wrong or useless.
    static bool stopsReconnecting(SessionEnd reason);

    static QString countdownText(int seconds);
    static QString attemptText();
    static QString lostNotice();
    static QString restoredNotice();

    Reconnector(ChatSession &session, EnabledSource enabled, QObject *parent = nullptr);

    void setJitterSource(JitterSource source) { m_jitter = std::move(source); }
    /// Watches the network's reachability and the system's sleep, where the platform
    /// tells them; a test calls networkBack() itself.
    void watchSystem();

    /// True while waiting for the next attempt.
    bool isWaiting() const { return m_waiting; }
    /// True from a loss until the connection is back or the attempts stop.
    bool isReconnecting() const { return m_reconnecting; }
    /// The attempt that comes next (0 = the first after the loss).
    int nextAttempt() const { return m_attempt; }
    /// Milliseconds until the next attempt while waiting; otherwise 0.
    qint64 remainingMs() const;

public slots:
    /// "Verbinden" in the login dialog: the login that later attempts repeat.
    void loginStarted(const LoginRequest &request);
    /// "Jetzt verbinden": the next attempt at once.
    void connectNow();
    /// The network is reachable again, or the system woke up: at once, if waiting.
    void networkBack();
    /// An administrator kicked or banned `target`: if that is this user, no more attempts.
    void onRemovedByAdministrator(const QString &target);

signals:
    void statusTextChanged(const QString &text);
    /// A notice line for the transcript: the loss and the return.
    void notice(const QString &text);
    void waitingChanged(bool waiting);
    /// No attempt follows: the login dialog must show.
    void loginDialogRequired();

private:
    void onEnded(SessionEnd reason);
    void onWentOnline();
    void scheduleNext();
    void showCountdown();
    void stop();
    void setWaiting(bool waiting);
    void checkForWakeUp();

    ChatSession &m_session;
    EnabledSource m_enabled;
    JitterSource m_jitter;
    std::optional<LoginRequest> m_login;
    bool m_armed = false; // the login was accepted once
    bool m_reconnecting = false;
    bool m_waiting = false;
    bool m_removed = false; // kicked or banned while online
    int m_attempt = 0;
    QDeadlineTimer m_deadline;
    QTimer m_tmrAttempt;
    QTimer m_tmrCountdown;
    QTimer m_tmrWakeUp;
    QElapsedTimer m_monotonic;
    qint64 m_wallAtCheck = 0;
    qint64 m_monotonicAtCheck = 0;
};
