// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logingate.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/logcategories.h"
#include "server/logtext.h"
#include "server/presence.h"
#include "server/userregistry.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

#include <QTimer>

#include <chrono>
#include <utility>

LoginGate::LoginGate(UserRegistry &users, ConnectionSlots &connections, EventLog &log, Presence &presence,
                     Dispatch dispatch)
    : m_users(users), m_slots(connections), m_log(log), m_presence(presence), m_dispatch(std::move(dispatch))
{
    m_clock.start();
}

LoginGate::~LoginGate() = default;

bool LoginGate::holdIfWaiting(SlotId slot, const QString &message)
{
    const qint32 number = slotNumber(slot);
    const auto waiting = m_waiting.find(number);
    if (waiting == m_waiting.end())
        return false;
    // A stranger's login needs a few dozen bytes; what waits is bounded like a
    // receive buffer, so holding a connection cannot make the server grow.
    const qsizetype limit =
        m_users.slotHasUser(number) ? ReceiveBuffer::DefaultCapacity : ConnectionSlots::AnonymousReceiveLimit;
    if (waiting->chars + message.size() > limit) {
        waiting->messages.clear();
        waiting->chars = 0;
        if (m_slots.isConnected(number)) {
            m_slots.closeSlot(number);
            m_log.addLogLine(QStringLiteral("Slot %1: zu viele Nachrichten während der Anmeldeprüfung, "
                                            "Verbindung getrennt")
                                 .arg(number),
                             EventLog::Kind::Error);
        } else {
            qCDebug(lcServerLogin) << "slot" << number << "gone: what waited for its login is dropped";
        }
        return true;
    }
    waiting->messages.append(message);
    waiting->chars += message.size();
    return true;
}

quint64 LoginGate::hold(SlotId slot)
{
    Waiting waiting;
    waiting.id = ++m_lastHold;
    m_waiting.insert(slotNumber(slot), waiting);
    return waiting.id;
}

void LoginGate::release(SlotId slot)
{
    const auto it = m_waiting.find(slotNumber(slot));
    if (it == m_waiting.end())
        return;
    const QStringList messages = std::move(it->messages);
    m_waiting.erase(it);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        m_dispatch(slot, messages.at(i));
        const auto again = m_waiting.find(slotNumber(slot));
        if (again == m_waiting.end())
            continue;
        // Another login: the rest waits for its answer in turn.
        again->messages = messages.mid(i + 1);
        for (const QString &message : std::as_const(again->messages))
            again->chars += message.size();
        return;
    }
}

void LoginGate::logServer(const QString &text)
{
    m_log.addLogLine(text, EventLog::Kind::Server);
}

void LoginGate::handleLogin(const QString &name, const QString &password, SlotId slot)
{
    const QString address = m_slots.peerAddress(slotNumber(slot));
    const LoginThrottle::Decision decision = m_throttle.attempt(address, now());
    if (decision.delayMs <= 0)
        return checkLogin(name, password, slot, address);
    if (decision.periodStarted)
        logServer(QStringLiteral("Zu viele fehlgeschlagene Anmeldungen von ") + address
                  + QStringLiteral(", weitere Versuche werden verzögert beantwortet"));
    if (!m_slots.isConnected(slotNumber(slot))) {
        // Nobody would hear the answer; the rest of an ended connection's
        // guesses must not keep the throttle busy for hours.
        qCDebug(lcServerLogin) << "slot" << slotNumber(slot) << "gone: its throttled login is not checked";
        m_throttle.answered(address, false, now());
        return;
    }
    // The login waits with the slot, not in the timer: the next check ends the wait
    // of a connection that is gone, and with it what the wait holds.
    const quint64 id = hold(slot);
    m_waiting[slotNumber(slot)].delayed = DelayedLogin{name, password, address};
    QTimer::singleShot(std::chrono::milliseconds(decision.delayMs), Qt::PreciseTimer, &m_timerContext,
                       [this, slot, id] { resumeDelayedLogin(slot, id); });
}

void LoginGate::resumeDelayedLogin(SlotId slot, quint64 holdId)
{
    const auto it = m_waiting.find(slotNumber(slot));
    if (it == m_waiting.end() || it->id != holdId || !it->delayed)
        return; // ended early, with its connection
    const DelayedLogin login = *std::exchange(it->delayed, std::nullopt);
    if (!m_slots.isConnected(slotNumber(slot))) {
        qCDebug(lcServerLogin) << "slot" << slotNumber(slot) << "gone: its delayed login ends unchecked";
        m_throttle.answered(login.address, false, now());
        return release(slot);
    }
    checkLogin(login.name, login.password, slot, login.address);
}

void LoginGate::endLoginsOfGoneConnections()
{
    QList<QPair<qint32, quint64>> gone;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it->delayed && !m_slots.isConnected(it.key()))
            gone.append({it.key(), it->id});
    }
    for (const auto &[slot, id] : std::as_const(gone))
        resumeDelayedLogin(SlotId{slot}, id);
}

void LoginGate::checkLogin(const QString &name, const QString &password, SlotId slot, const QString &address)
{
    const int user = m_users.findUserByName(name);
    if (user < 0) {
        m_throttle.answered(address, true, now());
        // sic: an unknown name is refused as "bereits angemeldet", in lower case,
        // unlike the capitalised reason for a user who is online.
        refuseLogin(slot, name, QStringLiteral("bereits angemeldet"));
        return release(slot);
    }
    const UserRecord &record = m_users.user(user);
    if (record.banTime != 0) {
        m_throttle.answered(address, false, now());
        refuseLogin(slot, name, QStringLiteral("banned")); // sic: the English word, as always
        return release(slot);
    }
    if (!m_waiting.contains(slotNumber(slot)))
        hold(slot);
    const QString stored = record.password;
    m_passwordCheck.check(stored, password, record.name,
                          [this, user, stored, slot, address](const PasswordCheck::Result &result) {
                              passwordChecked(UserIndex{user}, stored, slot, address, result);
                          });
}

void LoginGate::passwordChecked(UserIndex user, const QString &stored, SlotId slot, const QString &address,
                                const PasswordCheck::Result &result)
{
    m_throttle.answered(address, !result.match, now());
    UserRecord &record = m_users.user(user);
    if (result.match && result.upgraded && record.password == stored
        && (!m_digestUpgrade || m_digestUpgrade(record.name, stored, *result.upgraded)))
        // The real password is proven: from now on a text that merely shares its
        // CRC no longer gets in.
        record.password = *result.upgraded;
    if (result.match && record.wscID != -1 && record.wscID != slotNumber(slot) && !m_users.slotHasUser(slotNumber(slot))
        && m_loginAddress.value(record.wscID) == address)
        takeOver(user);
    if (!result.match)
        refuseLogin(slot, record.name, QStringLiteral("Falsches Passwort"));
    else if (record.wscID != -1 || m_users.slotHasUser(slotNumber(slot)))
        // One user per connection: a second login on a bound connection is refused too.
        refuseLogin(slot, record.name, QStringLiteral("Bereits angemeldet"));
    else
        acceptLogin(user, slot);
    release(slot);
}

void LoginGate::takeOver(UserIndex user)
{
    // The same user from the same address has just proven the password: the old
    // connection is almost always a dead one the offline check has not found yet.
    // If it still lives, it hears why it ends, so it does not come back by itself.
    const qint32 old = m_users.user(user).wscID;
    m_slots.sendAndClose(old, Wire::join({QLatin1String(MessageWord::Login), QStringLiteral("deny")}));
    m_presence.goOffline(user);
}

void LoginGate::refuseLogin(SlotId slot, const QString &name, const QString &reason)
{
    m_slots.sendToSlot(slotNumber(slot), Wire::join({QLatin1String(MessageWord::Login), QStringLiteral("deny")}));
    logServer(LogText::clientText(name) + QStringLiteral(" wurde die Anmeldung verweigert (Grund: ") + reason + u')');
}

void LoginGate::acceptLogin(UserIndex user, SlotId slot)
{
    UserRecord &record = m_users.user(user);
    record.wscID = slotNumber(slot);
    // Kept beyond the connection's end: a dead connection the offline check has not
    // found yet no longer knows its peer.
    m_loginAddress.insert(slotNumber(slot), m_slots.peerAddress(slotNumber(slot)));
    m_slots.sendToSlot(slotNumber(slot), Wire::join({QLatin1String(MessageWord::Login), QStringLiteral("accept")}));
    logServer(record.name + QStringLiteral(" hat sich erfolgreich angemeldet"));
    m_presence.announceOnline(user, slot);
}
