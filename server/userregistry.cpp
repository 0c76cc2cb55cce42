// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/userregistry.h"

#include "server/userfile.h"

#include <algorithm>

// Keeps the users of user.txt in memory, one record per group and in file order. An index found by
// name or slot therefore stays good until loadUsers runs again. The file is read there and once
// more by restoreAdminFromFile, which takes a user's rights from its present content.
UserRegistry::UserRegistry(const QString &folder) : m_folder(folder) {}

bool UserRegistry::loadUsers()
{
    // Cleared before reading, so a failed read leaves an empty table, not the old one.
    m_users.clear();
    const auto entries = UserFile::read(m_folder);
    if (!entries)
        return false;
    m_users.reserve(entries->size());
    for (const UserFileEntry &entry : *entries) {
        UserRecord record;
        record.name = entry.name;
        record.password = entry.digest;
        record.admin = entry.admin == QLatin1String("true");
        m_users.append(record);
    }
    return true;
}

int UserRegistry::findUserByName(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_users.at(i).name == name)
            return i;
    }
    return -1;
}

int UserRegistry::findUserBySlot(qint32 slot) const
{
    if (slot < 0)
        return -1; // -1 marks offline users, never a slot
    for (int i = 0; i < count(); ++i) {
        if (m_users.at(i).wscID == slot)
            return i;
    }
    return -1;
}

bool UserRegistry::restoreAdminFromFile(int index)
{
    // A user who has rights now is left alone and the answer is false, without the file being
    // opened.
    if (index < 0 || index >= count() || m_users.at(index).admin)
        return false;
    const auto entries = UserFile::read(m_folder);
    if (!entries)
        return false;
    // By name: the file may have been edited since start-up, and a row number
    // would then give one user the rights of another.
    const QString &name = m_users.at(index).name;
    // The first group of that name decides, as in findUserByName.
    const auto entry =
        std::find_if(entries->cbegin(), entries->cend(), [&](const UserFileEntry &e) { return e.name == name; });
    if (entry == entries->cend())
        return false;
    const QString flag = entry->admin;
    if (flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        m_users[index].admin = true;
        return flag == QLatin1String("true");
    }
    if (flag.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        m_users[index].admin = false;
    return false;
}
