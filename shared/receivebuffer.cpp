#include "shared/receivebuffer.h"

#include "shared/wire.h"

#include <QByteArrayMatcher>

namespace {

const QByteArrayMatcher &terminatorMatcher()
{
    static const QByteArrayMatcher matcher(Wire::Terminator);
    return matcher;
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
    const auto &matcher = terminatorMatcher();
    qsizetype from = std::max(oldSize - (Wire::Terminator.size() - 1), m_afterLastTerminator);
    for (qsizetype at; (at = matcher.indexIn(m_data, from)) >= 0;)
        from = m_afterLastTerminator = at + Wire::Terminator.size();

    if (m_data.size() - m_afterLastTerminator > m_capacity)
        m_overflowed = true;
}

std::optional<QByteArray> ReceiveBuffer::takeMessage()
{
    const auto &matcher = terminatorMatcher();
    while (true) {
        const qsizetype at = matcher.indexIn(m_data, std::max(m_head, m_searchFrom));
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
    // Reclaim taken bytes only when they are the larger part, so each byte is
    // moved a bounded number of times.
    if (m_head == 0 || m_head < m_data.size() - m_head)
        return;
    m_data.remove(0, m_head);
    m_searchFrom -= m_head;
    m_afterLastTerminator = std::max<qsizetype>(0, m_afterLastTerminator - m_head);
    m_head = 0;
}
