// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/reconnector.h"

#include "client/core/chatsession.h"
#include "client/core/clientlogging.h"

#include <QDateTime>
#include <QNetworkInformation>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {
constexpr int CountdownIntervalMs = 1000;
constexpr int WakeUpCheckIntervalMs = 5000;
// Wall time that ran on while the monotonic clock stood still: the system slept.
constexpr qint64 SleepGapMs = 10000;
} // namespace

int Reconnector::baseDelayMs(int attempt)
{
    if (attempt < 0)
        attempt = 0;
    if (attempt >= 5)
        return MaxDelayMs;
    return 1000 << attempt;
}

int Reconnector::delayMs(int attempt, double unit)
{
    unit = std::clamp(unit, 0.0, 1.0);
    return int(std::lround(baseDelayMs(attempt) * (1.0 - Jitter + 2 * Jitter * unit)));
}

bool Reconnector::stopsReconnecting(SessionEnd reason)
{
    switch (reason) {
    case SessionEnd::NoConnection:
    case SessionEnd::NoLoginAnswer:
    case SessionEnd::Disconnected:
    case SessionEnd::Overflow:
        return false;
    case SessionEnd::LoginRefused:
    case SessionEnd::NoTls:
    case SessionEnd::TrustDeclined:
    case SessionEnd::CertificateChanged:
    case SessionEnd::TakenOver:
    case SessionEnd::LoggedOut:
        return true;
    }
    return true;
}

QString Reconnector::countdownText(int seconds)
{
    return QStringLiteral("Verbindung verloren – neuer Versuch in %1 s").arg(seconds);
}

QString Reconnector::attemptText()
{
    return QStringLiteral("Verbindung verloren – neuer Versuch läuft...");
}

QString Reconnector::lostNotice()
{
    return QStringLiteral("Verbindung zum Server verloren");
}

QString Reconnector::restoredNotice()
{
    return QStringLiteral("Verbindung wiederhergestellt");
}

Reconnector::Reconnector(ChatSession &session, EnabledSource enabled, QObject *parent)
    : QObject(parent), m_session(session), m_enabled(std::move(enabled)),
      m_jitter([] { return QRandomGenerator::global()->generateDouble(); })
{
    m_tmrAttempt.setSingleShot(true);
    m_tmrCountdown.setInterval(CountdownIntervalMs);
    connect(&m_tmrAttempt, &QTimer::timeout, this, [this] {
        if (m_waiting)
            connectNow();
    });
    connect(&m_tmrCountdown, &QTimer::timeout, this, &Reconnector::showCountdown);
    connect(&m_session, &ChatSession::ended, this, &Reconnector::onEnded);
    connect(&m_session, &ChatSession::wentOnline, this, &Reconnector::onWentOnline);
}

void Reconnector::watchSystem()
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            if (r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Site
                || r == QNetworkInformation::Reachability::Local)
                networkBack();
        });
    } else {
        qCDebug(lcSession) << "no reachability backend: only the schedule and the wake-up check apply";
    }
    m_monotonic.start();
    m_monotonicAtCheck = 0;
    m_wallAtCheck = QDateTime::currentMSecsSinceEpoch();
    m_tmrWakeUp.setInterval(WakeUpCheckIntervalMs);
    connect(&m_tmrWakeUp, &QTimer::timeout, this, &Reconnector::checkForWakeUp, Qt::UniqueConnection);
    m_tmrWakeUp.start();
}

void Reconnector::checkForWakeUp()
{
    // The monotonic clock stands still while the system sleeps; the wall clock does not.
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    const qint64 monotonic = m_monotonic.elapsed();
    const qint64 gap = (wall - m_wallAtCheck) - (monotonic - m_monotonicAtCheck);
    m_wallAtCheck = wall;
    m_monotonicAtCheck = monotonic;
    if (gap > SleepGapMs)
        networkBack();
}

qint64 Reconnector::remainingMs() const
{
    return m_waiting ? std::max<qint64>(0, m_deadline.remainingTime()) : 0;
}

void Reconnector::loginStarted(const LoginRequest &request)
{
    stop();
    m_login = request;
    m_removed = false;
}

void Reconnector::connectNow()
{
    if (!m_waiting || !m_login)
        return;
    m_tmrAttempt.stop();
    m_tmrCountdown.stop();
    setWaiting(false);
    emit statusTextChanged(attemptText());
    qCDebug(lcSession) << "reconnect: attempt" << m_attempt;
    m_session.connectTo(*m_login);
}

void Reconnector::networkBack()
{
    if (m_waiting) {
        qCDebug(lcSession) << "network back or system awake: trying at once";
        connectNow();
    }
}

void Reconnector::onRemovedByAdministrator(const QString &target)
{
    if (target != m_session.ownName())
        return;
    m_removed = true;
    if (m_reconnecting) {
        // The notice came after the end was seen: the attempts stop now.
        stop();
        emit loginDialogRequired();
    }
}

void Reconnector::onWentOnline()
{
    if (m_reconnecting) {
        qCDebug(lcSession) << "reconnect: back online";
        emit notice(restoredNotice());
    }
    m_reconnecting = false;
    m_armed = true;
    m_removed = false;
    m_attempt = 0;
    setWaiting(false);
}

void Reconnector::onEnded(SessionEnd reason)
{
    const bool retry = m_armed && m_login && !m_removed && !stopsReconnecting(reason) && (!m_enabled || m_enabled());
    if (!retry) {
        if (m_reconnecting)
            qCDebug(lcSession) << "reconnect: stopped," << int(reason);
        stop();
        emit loginDialogRequired();
        return;
    }
    if (!m_reconnecting) {
        m_reconnecting = true;
        m_attempt = 0;
        emit notice(lostNotice());
    }
    scheduleNext();
}

void Reconnector::scheduleNext()
{
    const int delay = delayMs(m_attempt, m_jitter ? m_jitter() : 0.5);
    ++m_attempt;
    qCDebug(lcSession) << "reconnect: next attempt in" << delay << "ms";
    m_deadline.setRemainingTime(delay, Qt::PreciseTimer);
    m_tmrAttempt.start(delay);
    m_tmrCountdown.start();
    setWaiting(true);
    showCountdown();
}

void Reconnector::showCountdown()
{
    if (!m_waiting)
        return;
    const qint64 remaining = remainingMs();
    emit statusTextChanged(countdownText(int((remaining + 999) / 1000)));
}

void Reconnector::stop()
{
    m_tmrAttempt.stop();
    m_tmrCountdown.stop();
    m_reconnecting = false;
    m_armed = false;
    m_attempt = 0;
    setWaiting(false);
}

void Reconnector::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged(waiting);
}
