// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <array>

/// At most N events in any window of the given length: remembers the last N accepted
/// times. A refused event does not count, so a flood does not lock a sender out.
template <int N> class VoiceRateLimit
{
public:
    bool accept(qint64 nowMs, qint64 windowMs = 1000)
    {
        qint64 &oldest = m_times[m_next];
        if (m_count == N && nowMs - oldest < windowMs)
            return false;
        oldest = nowMs;
        m_next = (m_next + 1) % N;
        if (m_count < N)
            ++m_count;
        return true;
    }

private:
    std::array<qint64, N> m_times{};
    int m_next = 0;
    int m_count = 0;
};
