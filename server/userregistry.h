// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/identities.h"
#include "server/userrecord.h"

#include <QString>
#include <QVector>

/// The user table: filled once from user.txt at start-up and never grown or shrunk
/// while the server runs; only the records' run-time fields change.
class UserRegistry
{
public:
    explicit UserRegistry(const QString &folder);

    /// Reads user.txt into the table; false when the file does not exist (the
    /// table then stays empty).
    bool loadUsers();

    int lastUserIndex() const { return int(m_users.size()) - 1; }
    int count() const { return int(m_users.size()); }
    /// The first user whose name equals `name` exactly, or -1.
    int findUserByName(const QString &name) const;
    /// The first user bound to the slot, or -1.
    int findUserBySlot(qint32 slot) const;
    bool slotHasUser(qint32 slot) const { return findUserBySlot(slot) >= 0; }

    /// Gives user i the fixed rights of the first group in user.txt with the user's
    /// name when the user has no rights now. True only when that group grants them;
    /// a third line that reads as neither "true" nor "false" changes nothing, nor
    /// does a file without the name.
    bool restoreAdminFromFile(int index);

    UserRecord &user(int index) { return m_users[index]; }
    const UserRecord &user(int index) const { return m_users.at(index); }
    UserRecord &user(UserIndex index) { return user(userNumber(index)); }
    const UserRecord &user(UserIndex index) const { return user(userNumber(index)); }
    const QVector<UserRecord> &users() const { return m_users; }

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QVector<UserRecord> m_users;
};
