// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/presence.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/userregistry.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

// Keeps each user's online state in step with the connection slots. A login passes through
// announceOnline; an ended or stalled connection is found by checkConnections and handed to
// goOffline. All of it turns on the record's wscID, where -1 means offline.
Presence::Presence(UserRegistry &users, ConnectionSlots &connections, EventLog &log)
    : m_users(users), m_slots(connections), m_log(log)
{
}

void Presence::sendRoster(SlotId slot)
{
    for (const UserRecord &record : m_users.users()) {
        if (record.wscID != -1 && m_slots.isConnected(record.wscID))
            m_slots.sendToSlot(slotNumber(slot),
                               Wire::join({QLatin1String(MessageWord::UserList), record.name, Wire::flag(true)}));
    }
}

void Presence::announceOnline(UserIndex user, SlotId slot)
{
    sendRoster(slot);
    m_slots.broadcast(Wire::join({QLatin1String(MessageWord::UserList), m_users.user(user).name, Wire::flag(true)}),
                      slotNumber(slot));
}

void Presence::checkConnections()
{
    for (int i = 0; i <= m_users.lastUserIndex(); ++i) {
        UserRecord &record = m_users.user(i);
        if (record.wscID == -1)
            continue;
        if (m_slots.isConnected(record.wscID) && m_slots.sendStalledMs(record.wscID) >= SendStallLimitMs) {
            m_log.addLogLine(QStringLiteral("Slot %1: seit 60 s nimmt die Gegenstelle nichts an, Verbindung getrennt")
                                 .arg(record.wscID),
                             EventLog::Kind::Error);
            m_slots.closeSlot(record.wscID);
        }
        // Asked again, not put in an else, so that a slot closed just above can go offline in this
        // same pass.
        if (m_slots.isConnected(record.wscID))
            continue;
        goOffline(UserIndex{i});
    }
}

void Presence::goOffline(UserIndex user)
{
    const int i = userNumber(user);
    UserRecord &record = m_users.user(i);
    // With wscID at -1 first, sendRoster and the next check already pass over this user while the
    // lines below go out.
    record.wscID = -1;
    // A grant never used in the voice room goes with its chat connection, so the
    // next login may ask again.
    if (record.voiceEnabled && record.voiceID == -1) {
        // Flag and token go together, since Router::handleAskVoice hands an old token out again
        // when both are still set.
        record.voiceEnabled = false;
        record.voiceToken.clear();
    }
    m_slots.broadcast(
        Wire::join({QLatin1String(MessageWord::Typing), record.name, Wire::flag(false), Wire::flag(record.admin)}));
    m_slots.broadcast(Wire::join({QLatin1String(MessageWord::UserList), record.name, Wire::flag(false)}));
    // Comes after the typing line, which still carries the rights held during the session.
    m_users.restoreAdminFromFile(i);
    m_log.addLogLine(record.name + QStringLiteral(" ist Offline"), EventLog::Kind::Server);
}
