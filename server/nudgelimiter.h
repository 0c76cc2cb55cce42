// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

/// At most one nudge a second from one sender to one target: a flood would keep
/// the target's client shaking and its keys slow. The log tells of drops once a
/// minute per sender. Times are ms of one monotonic clock.
class NudgeLimiter
{
public:
    static constexpr qint64 IntervalMs = 1000;
    static constexpr qint64 LogEveryMs = 60000;

    /// True when this nudge may pass.
    bool allow(const QString &sender, const QString &target, qint64 nowMs);
    /// After a dropped nudge: true when its sender's drops were not logged for a minute.
    bool logDue(const QString &sender, qint64 nowMs);

private:
    QHash<QString, qint64> m_lastPassed; ///< by sender and target
    QHash<QString, qint64> m_loggedMs;   ///< by sender
};
