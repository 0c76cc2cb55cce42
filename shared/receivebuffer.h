// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <optional>

/// Bytes received on one connection and not yet cut into messages.
///
/// Wire format: messages of "|"-joined fields, each followed by "|||". The first
/// "|||" in the buffer ends a message, so a message whose last field is empty loses
/// its last "|" and the next message starts with "|". An empty message (a "|||" at
/// the very start) is dropped.
///
/// Cutting is linear in the bytes received: the search for a terminator resumes
/// where it stopped, and taken bytes are reclaimed in bulk.
class ReceiveBuffer
{
public:
    /// More than this many bytes pending after the last terminator is an overflow.
    static constexpr qsizetype DefaultCapacity = 1048576;

    explicit ReceiveBuffer(qsizetype capacity = DefaultCapacity);

    void append(QByteArrayView bytes);

    /// The next complete, non-empty message without its terminator, or nullopt when
    /// only an incomplete rest (or nothing) is left.
    std::optional<QByteArray> takeMessage();

    /// True, and stays true, once more than the capacity was pending without a
    /// terminator. Complete messages received before can still be taken; the owner
    /// decides what happens to the connection.
    bool overflowed() const { return m_overflowed; }

    /// Bytes received and not yet taken, the incomplete rest included.
    qsizetype pendingSize() const { return m_data.size() - m_head; }
    bool isEmpty() const { return pendingSize() == 0; }
    /// Memory the buffer holds, at least pendingSize(). Once a long message has
    /// been taken and only a short rest is left, the room is given back, so a
    /// connection that once sent one does not keep its size for the rest of its life.
    qsizetype heldBytes() const { return m_data.capacity(); }
    void clear();

private:
    void compact();

    QByteArray m_data;
    qsizetype m_head = 0;       // start of the first byte not yet taken
    qsizetype m_searchFrom = 0; // no terminator starts before this (and after m_head)
    qsizetype m_afterLastTerminator = 0;
    qsizetype m_capacity;
    bool m_overflowed = false;
};
