// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <deque>

/// Failed logins per source address. After five failures within a minute every
/// further attempt from that address waits before it is checked: the first 1 s,
/// each next one twice as long up to 60 s, one after the other, so more
/// connections from the same address gain nothing. A minute without failures or
/// waiting attempts ends the period. Times are milliseconds of one monotonic clock.
class LoginThrottle
{
public:
    static constexpr int MaxFailures = 5;
    static constexpr qint64 WindowMs = 60000;

    explicit LoginThrottle(qint64 firstDelayMs = 1000, qint64 longestDelayMs = 60000);
    /// For tests: shorter delays.
    void setDelays(qint64 firstDelayMs, qint64 longestDelayMs);

    struct Decision
    {
        qint64 delayMs = 0;         ///< how long the attempt waits before it is checked
        bool periodStarted = false; ///< the first delayed attempt of a period
    };
    /// An attempt from `address` arrives; every attempt gets exactly one answered().
    Decision attempt(const QString &address, qint64 nowMs);
    /// The attempt's outcome: `failed` for an unknown name or a wrong password.
    void answered(const QString &address, bool failed, qint64 nowMs);
    /// Forgets addresses that have been quiet for a whole window.
    void prune(qint64 nowMs);
    int trackedAddresses() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        std::deque<qint64> failures; ///< the latest MaxFailures failure times
        int inFlight = 0;            ///< attempts asked for and not yet answered (kept while > 0)
        int step = 0;                ///< delayed attempts in this period, 0 = none
        qint64 lastScheduled = 0;    ///< when the latest delayed attempt runs
        qint64 lastActivity = 0;
    };

    qint64 m_firstDelayMs;
    qint64 m_longestDelayMs;
    QHash<QString, Entry> m_entries;
};
