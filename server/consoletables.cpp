#include "server/consoletables.h"

#include "server/passworddigest.h"
#include "server/servercore.h"

ConsoleTables::ConsoleTables(ServerCore &core, QObject *parent)
    : QObject(parent),
      m_core(core),
      m_sessionTable(Statistics::sessionHeaders()),
      m_userList({QStringLiteral("Benutzername"), QStringLiteral("Passwort"), QStringLiteral("Admin"),
                  QStringLiteral("Verfahren")})
{
    connect(&m_core, &ServerCore::usersLoaded, this, &ConsoleTables::refreshSessionTable);
    connect(&m_core.administration(), &UserAdministration::rowsChanged, this, &ConsoleTables::fillUserList);
}

void ConsoleTables::refreshSessionTable()
{
    m_sessionTable.setRows(m_core.statistics().sessionRows());
}

void ConsoleTables::fillUserList()
{
    QVector<QStringList> rows;
    for (const UserFileEntry &entry : m_core.administration().rows())
        rows.append({entry.name, entry.digest, entry.admin, digestKind(entry.digest)});
    m_userList.setRows(rows);
}

QString ConsoleTables::digestKind(const QString &digest)
{
    if (PasswordDigest::legacyValue(digest))
        return QStringLiteral("CRC-32 (veraltet)");
    if (PasswordDigest::isArgon2id(digest))
        return QStringLiteral("Argon2id");
    return QStringLiteral("ungültig");
}
