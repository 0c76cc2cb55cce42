#pragma once

#include "server/texttablemodel.h"

#include <QObject>

class ServerCore;

/// The console's two list views and their columns: the session table of
/// "Session_Info" and the user list of "Benutzer verwalten". The console owns them;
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
    /// "Benutzername", "Passwort", "Admin", and "Verfahren": which entries still hold
    /// a legacy CRC-32 digest; follows the administration's working copy.
    TextTableModel &userList() { return m_userList; }

    /// "Verfahren" of a digest: "Argon2id", "CRC-32 (veraltet)" or "ungültig".
    static QString digestKind(const QString &digest);

private:
    void fillUserList();

    ServerCore &m_core;
    TextTableModel m_sessionTable;
    TextTableModel m_userList;
};
