// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QtGlobal>

/// Lets a report about one source address through at most once per interval, so a
/// flood from one address costs one log line a minute. Forgets addresses whose last
/// report is older than the interval, so a flood from many addresses stays bounded.
class VoiceReportLimit
{
public:
    explicit VoiceReportLimit(qint64 intervalMs = 60000) : m_intervalMs(intervalMs) {}

    /// True when `address` had no report in the last interval; that report is then now.
    bool accept(const QHostAddress &address, qint64 nowMs)
    {
        if (nowMs - m_prunedMs >= m_intervalMs) {
            m_prunedMs = nowMs;
            m_lastMs.removeIf([&](const auto &entry) { return nowMs - entry.value() >= m_intervalMs; });
        }
        const auto last = m_lastMs.constFind(address);
        if (last != m_lastMs.constEnd() && nowMs - *last < m_intervalMs)
            return false;
        m_lastMs.insert(address, nowMs);
        return true;
    }

private:
    qint64 m_intervalMs;
    qint64 m_prunedMs = 0;
    QHash<QHostAddress, qint64> m_lastMs;
};
