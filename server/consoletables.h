// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/texttablemodel.h"

#include <QObject>

class ServerCore;

/// The console's list views and their columns: the session table of
/// "Session_Info", the user list of "Benutzer verwalten" and the bans of "Sperren". The console owns them;
/// they follow the core, which knows nothing of them.
class ConsoleTables : public QObject
{
    Q_OBJECT
public:
    /// Made before the core starts up, so the tables see its user table loaded.
    explicit ConsoleTables(ServerCore &core, QObject *parent = nullptr);

    /// The session table (eleven columns); a snapshot, refilled when the user table
    /// is loaded at start-up and by "Aktualisieren" only.
    TextTableModel &sessionTable() { return m_sessionTable; }
    void refreshSessionTable();
    /// "Benutzername", "Passwort", "Admin". "Passwort" shows the digest's method only,
    /// never the digest, so the list tells which entries still hold a legacy CRC-32
    /// one; follows the administration's working copy.
    TextTableModel &userList() { return m_userList; }

    /// "Benutzer", "gesperrt von", "seit" (time of day), "endet in" (m:ss): the ban
    /// list, refilled when it changes and at every tick of the ban timer.
    TextTableModel &banTable() { return m_banTable; }

    /// The method of a digest: "Argon2id", "CRC-32 (veraltet)" or "ungültig".
    static QString digestKind(const QString &digest);

private:
    void fillUserList();
    void fillBanTable();

    ServerCore &m_core;
    TextTableModel m_sessionTable;
    TextTableModel m_userList;
    TextTableModel m_banTable;
};
