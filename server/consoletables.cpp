// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/consoletables.h"

#include "server/passworddigest.h"
#include "server/servercore.h"
#include "shared/durationtext.h"
#include "shared/localformats.h"

// Keeps three display tables, for sessions, users and bans, in step with the server core. Each
// connected signal leads to a method that builds its rows anew from the core's current data and
// hands them over as a whole, so no row is patched in place. The constructor fills in no rows;
// they come when a refresh first runs.
ConsoleTables::ConsoleTables(ServerCore &core, QObject *parent)
    : QObject(parent), m_core(core), m_sessionTable(Statistics::sessionHeaders()),
      m_userList({QStringLiteral("Benutzername"), QStringLiteral("Passwort"), QStringLiteral("Admin")}),
      m_banTable({QStringLiteral("Benutzer"), QStringLiteral("gesperrt von"), QStringLiteral("seit"),
                  QStringLiteral("endet in")})
{
    connect(&m_core, &ServerCore::usersLoaded, this, &ConsoleTables::refreshSessionTable);
    connect(&m_core.administration(), &UserAdministration::rowsChanged, this, &ConsoleTables::fillUserList);
    connect(&m_core.bans(), &BanList::changed, this, &ConsoleTables::fillBanTable);
}

void ConsoleTables::refreshSessionTable()
{
    m_sessionTable.setRows(m_core.statistics().sessionRows());
}

void ConsoleTables::fillUserList()
{
    QVector<QStringList> rows;
    // Cells follow the order of the headers given in the constructor.
    for (const UserFileEntry &entry : m_core.administration().rows())
        // No digest is ever shown: the method tells which entries still hold a legacy one.
        rows.append({entry.name, digestKind(entry.digest), entry.admin});
    m_userList.setRows(rows);
}

void ConsoleTables::fillBanTable()
{
    const BanList &bans = m_core.bans();
    QVector<QStringList> rows;
    // The remaining time is worked out here once, so it stands still until this runs again. The
    // start is shown as local time of day, without its date.
    for (const BanList::Ban &ban : bans.bans())
        rows.append({ban.name, ban.issuer, LocalFormats::time(ban.since.toLocalTime().time()),
                     formatMinutesSeconds(bans.secondsLeft(ban))});
    m_banTable.setRows(rows);
}

QString ConsoleTables::digestKind(const QString &digest)
{
    return PasswordDigest::methodName(digest);
}
