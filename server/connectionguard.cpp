// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/connectionguard.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/userregistry.h"

// Limits how many connections without a user one address may hold and how long they may stay
// silent. onAccepted enforces the number as connections arrive, and check enforces the deadlines
// once start has set the timer going. Both work on m_anonymous and m_byAddress, which mirror each
// other and must change together. Logins and closings are not reported here, so both methods look
// for such slots themselves.
ConnectionGuard::ConnectionGuard(ConnectionSlots &connections, UserRegistry &users, EventLog &log, QObject *parent)
    : QObject(parent), m_slots(connections), m_users(users), m_log(log)
{
    m_clock.start();
    connect(&m_slots, &ConnectionSlots::connectionAccepted, this, &ConnectionGuard::onAccepted);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::check);
}

void ConnectionGuard::setDeadlines(int tlsHandshakeMs, int silentMs)
{
    m_tlsHandshakeMs = tlsHandshakeMs;
    m_silentMs = silentMs;
}

bool ConnectionGuard::isAnonymous(qint32 slot) const
{
    return m_slots.slotState(slot) != TextSocket::State::Closed && !m_users.slotHasUser(slot);
}

void ConnectionGuard::onAccepted(qint32 slot)
{
    const QString address = m_slots.peerAddress(slot);
    QVector<qint32> &held = m_byAddress[address];
    // Slots that closed or logged in since the last check go first; otherwise they would still use
    // up the address's 16 places.
    held.removeIf([this](qint32 other) {
        if (isAnonymous(other))
            return false;
        m_anonymous.remove(other);
        return true;
    });
    if (held.size() < AnonymousPerAddress) {
        held.append(slot);
        m_anonymous.insert(slot, address);
        return;
    }
    m_slots.closeSlot(slot);
    const qint64 now = m_clock.elapsed();
    const auto logged = m_lastRefusalLogMs.constFind(address);
    if (logged != m_lastRefusalLogMs.constEnd() && now - *logged < LogEveryMs)
        return;
    // Only a written line moves this time, so in a steady flood a line at 5 s is followed by the
    // next at 65 s or later.
    m_lastRefusalLogMs.insert(address, now);
    m_log.addLogLine(QStringLiteral("Mehr als %1 Verbindungen ohne Anmeldung von %2: weitere werden sofort getrennt")
                         .arg(AnonymousPerAddress)
                         .arg(address),
                     EventLog::Kind::Error);
}

void ConnectionGuard::check()
{
    // Collected first, because removing from m_anonymous inside the loop would invalidate its
    // iterator.
    QVector<qint32> gone;
    for (auto it = m_anonymous.cbegin(); it != m_anonymous.cend(); ++it) {
        const qint32 slot = it.key();
        if (!isAnonymous(slot)) {
            gone.append(slot);
            continue;
        }
        const qint64 silent = m_slots.silentMs(slot);
        const bool waiting = m_loginWaiting && m_loginWaiting(slot);
        // A waiting login lifts only the second limit. After 12 s of silence a handshaking slot is
        // closed, while one past its handshake has until 30 s.
        if ((m_slots.isHandshaking(slot) && silent >= m_tlsHandshakeMs) || (!waiting && silent >= m_silentMs)) {
            m_slots.closeSlot(slot);
            gone.append(slot);
        }
    }
    for (const qint32 slot : gone) {
        const QString address = m_anonymous.take(slot);
        auto held = m_byAddress.find(address);
        if (held == m_byAddress.end())
            continue;
        held->removeAll(slot);
        if (held->isEmpty())
            m_byAddress.erase(held);
    }
    // The refusal notes of addresses quiet for a minute go, so the table stays small.
    const qint64 now = m_clock.elapsed();
    m_lastRefusalLogMs.removeIf([now](const auto &entry) { return now - entry.value() >= LogEveryMs; });
}
