// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/acceptcountdown.h"

// Counts timer ticks and turns the seconds left into the caption; at the limit the timer stops
// before expired() goes out.
AcceptCountdown::AcceptCountdown(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AcceptCountdown::tick);
}

QString AcceptCountdown::denyCaption(int secondsLeft)
{
    return QStringLiteral("Ablehnen (") + QString::number(secondsLeft) + u')';
}

QString AcceptCountdown::denyCaption() const
{
    return denyCaption(Seconds - m_count);
}

void AcceptCountdown::tick()
{
    // Once m_count has reached 60, further calls do nothing, so expired() comes only once.
    if (m_count >= Seconds)
        return;
    ++m_count;
    emit denyCaptionChanged(denyCaption());
    if (m_count == Seconds) {
        m_timer.stop();
        emit expired();
    }
}
