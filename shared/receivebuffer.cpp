// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/receivebuffer.h"

#include "shared/wire.h"

#include <cstring>

namespace {

// The first "|||" at or after `from`, or -1. Chat text rarely holds a "|", so
// jumping from bar to bar with memchr is much faster than a general search.
qsizetype findTerminator(const QByteArray &data, qsizetype from)
{
    const char *const begin = data.constData();
    const char *const end = begin + data.size();
    for (const char *at = begin + from; end - at >= 3;) {
        at = static_cast<const char *>(std::memchr(at, '|', size_t(end - at - 2)));
        if (!at)
            return -1;
        if (at[1] != '|')
            at += 2;
        else if (at[2] != '|')
            at += 3;
        else
            return at - begin;
    }
    return -1;
}

} // namespace

ReceiveBuffer::ReceiveBuffer(qsizetype capacity) : m_capacity(capacity) {}

void ReceiveBuffer::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype oldSize = m_data.size();
    m_data.append(bytes);

    // Find the end of the last terminator in the new bytes (one may straddle the
    // seam), so a sender that never terminates is noticed without rescanning.
    qsizetype from = std::max(oldSize - (Wire::Terminator.size() - 1), m_afterLastTerminator);
    for (qsizetype at; (at = findTerminator(m_data, from)) >= 0;)
        from = m_afterLastTerminator = at + Wire::Terminator.size();

    if (m_data.size() - m_afterLastTerminator > m_capacity)
        m_overflowed = true;
}

std::optional<QByteArray> ReceiveBuffer::takeMessage()
{
    while (true) {
        const qsizetype at = findTerminator(m_data, std::max(m_head, m_searchFrom));
        if (at < 0) {
            // A terminator may still complete across the end; resume just before it.
            m_searchFrom = std::max(m_head, m_data.size() - (Wire::Terminator.size() - 1));
            compact();
            return std::nullopt;
        }
        const qsizetype start = m_head;
        m_head = m_searchFrom = at + Wire::Terminator.size();
        if (at > start) {
            QByteArray message = m_data.mid(start, at - start);
            compact();
            return message;
        }
    }
}

void ReceiveBuffer::clear()
{
    m_data.clear();
    m_head = m_searchFrom = m_afterLastTerminator = 0;
    m_overflowed = false;
}

void ReceiveBuffer::compact()
{
    // After a long message only a short rest is left: it moves into a fresh, small
    // array, and the room the long one needed goes back (each byte moved again is
    // paid for by the far larger message taken before).
    constexpr qsizetype KeptRoom = 64 * 1024;
    if (m_data.capacity() > KeptRoom && m_data.size() - m_head < KeptRoom / 4) {
        m_data = QByteArray(m_data.constData() + m_head, m_data.size() - m_head);
        m_searchFrom -= m_head;
        m_afterLastTerminator = std::max<qsizetype>(0, m_afterLastTerminator - m_head);
        m_head = 0;
        return;
    }
    // Reclaim taken bytes only when they are the larger part, so each byte is
    // moved a bounded number of times.
    if (m_head == 0 || m_head < m_data.size() - m_head)
        return;
    m_data.remove(0, m_head);
    m_searchFrom -= m_head;
    m_afterLastTerminator = std::max<qsizetype>(0, m_afterLastTerminator - m_head);
    m_head = 0;
}
