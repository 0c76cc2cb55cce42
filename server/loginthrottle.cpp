// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/loginthrottle.h"

#include <algorithm>

// Keeps one entry per source address and turns its recent failures into waiting times. attempt()
// drops old failures, decides on a delay and counts the attempt as in flight; answered() takes it
// off again and records a failure. An attempt in flight keeps its entry from prune() and its step
// from being reset.
LoginThrottle::LoginThrottle(qint64 firstDelayMs, qint64 longestDelayMs)
    : m_firstDelayMs(firstDelayMs), m_longestDelayMs(longestDelayMs)
{
}

void LoginThrottle::setDelays(qint64 firstDelayMs, qint64 longestDelayMs)
{
    m_firstDelayMs = firstDelayMs;
    m_longestDelayMs = longestDelayMs;
}

LoginThrottle::Decision LoginThrottle::attempt(const QString &address, qint64 nowMs)
{
    Entry &entry = m_entries[address];
    // A failure exactly 60000 ms old still counts.
    while (!entry.failures.empty() && nowMs - entry.failures.front() > WindowMs)
        entry.failures.pop_front();
    if (entry.step > 0 && entry.inFlight == 0 && nowMs - entry.lastActivity > WindowMs)
        entry.step = 0; // a quiet minute ends the period
    entry.lastActivity = std::max(entry.lastActivity, nowMs);
    // Only failures count: many users behind one address logging in at once (after
    // a restart of the server) are never held up.
    const bool throttled = entry.step > 0 || int(entry.failures.size()) >= MaxFailures;
    ++entry.inFlight;
    if (!throttled)
        return {};
    const bool periodStarted = entry.step == 0;
    // With the default delays, steps 0 to 5 give 1, 2, 4, 8, 16 and 32 s; step 6 gives 64 s, cut
    // to 60. The bound of 30 keeps that shift within 64 bits.
    const int shift = std::min(entry.step, 30);
    const qint64 delay = std::min(m_longestDelayMs, m_firstDelayMs << shift);
    ++entry.step;
    // Delayed attempts of one address run one after the other.
    entry.lastScheduled = std::max(nowMs, entry.lastScheduled) + delay;
    // This may lie in the future, so the quiet window starts only once the delayed attempt is due.
    entry.lastActivity = std::max(entry.lastActivity, entry.lastScheduled);
    return {entry.lastScheduled - nowMs, periodStarted};
}

void LoginThrottle::answered(const QString &address, bool failed, qint64 nowMs)
{
    const auto it = m_entries.find(address);
    if (it == m_entries.end())
        return;
    Entry &entry = *it;
    entry.inFlight = std::max(0, entry.inFlight - 1);
    entry.lastActivity = std::max(entry.lastActivity, nowMs);
    if (!failed)
        return;
    entry.failures.push_back(nowMs);
    if (int(entry.failures.size()) > MaxFailures)
        entry.failures.pop_front();
}

void LoginThrottle::prune(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->inFlight == 0 && nowMs - it->lastActivity > WindowMs)
            it = m_entries.erase(it);
        else
            ++it;
    }
}
