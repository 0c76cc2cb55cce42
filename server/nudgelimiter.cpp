// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/nudgelimiter.h"

bool NudgeLimiter::allow(const QString &sender, const QString &target, qint64 nowMs)
{
    // Entries older than the interval decide nothing: they go once the table grows.
    if (m_lastPassed.size() > 4096)
        m_lastPassed.removeIf([nowMs](const auto &entry) { return nowMs - entry.value() >= IntervalMs; });
    const QString key = sender + u'|' + target; // names hold no "|"
    const auto last = m_lastPassed.constFind(key);
    if (last != m_lastPassed.constEnd() && nowMs - *last < IntervalMs)
        return false;
    m_lastPassed.insert(key, nowMs);
    return true;
}

bool NudgeLimiter::logDue(const QString &sender, qint64 nowMs)
{
    const auto logged = m_loggedMs.constFind(sender);
    if (logged != m_loggedMs.constEnd() && nowMs - *logged < LogEveryMs)
        return false;
    m_loggedMs.insert(sender, nowMs);
    return true;
}
