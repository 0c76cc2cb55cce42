// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/identities.h"

class ConnectionSlots;
class EventLog;
class UserRegistry;

/// Who is online, as every logged-in connection hears it: the roster a new user
/// gets, the "userlst" line about a user who came, and the offline check that
/// turns users whose connection has ended offline.
class Presence
{
public:
    Presence(UserRegistry &users, ConnectionSlots &connections, EventLog &log);

    /// One "userlst|<name>|true" to `slot` per user online, in table order.
    void sendRoster(SlotId slot);
    /// The user has just logged in on `slot`: it gets the roster, everybody else
    /// hears of it.
    void announceOnline(UserIndex user, SlotId slot);
    /// Every user whose slot is no longer connected goes offline, and everybody is told.
    /// A logged-in connection whose peer has taken nothing for SendStallLimitMs while
    /// output waited is closed first: a peer that vanished under traffic.
    void checkConnections();
    /// The user goes offline now, as the check does it: typing and roster cleared at
    /// every client, the rights of the user file back, the log line.
    void goOffline(UserIndex user);

    static constexpr qint64 SendStallLimitMs = 60000;

private:
    UserRegistry &m_users;
    ConnectionSlots &m_slots;
    EventLog &m_log;
};
