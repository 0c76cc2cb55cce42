// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serverfolder.h"

#include "shared/files.h"

#include <QDir>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace ServerFolder {

QString choose(const QString &given, const Situation &situation, const QString &programFolder,
               const QString &serviceFolder, const std::function<QString()> &ownFolder)
{
    if (!given.isEmpty())
        return given;
    if (situation.portable)
        return programFolder;
    // Both conditions are needed: root on a machine without the service's folder gets an own
    // folder like any other user.
    if (situation.rootOrServiceUser && situation.serviceInstalled)
        return serviceFolder;
    return ownFolder();
}

namespace {

bool isRootOrServiceUser()
{
    // The effective user counts, so a command run through sudo is treated as root.
    const uid_t user = geteuid();
    if (user == 0)
        return true;
    // Null when the user has no passwd entry; such a user is not taken for the service's.
    const passwd *entry = getpwuid(user);
    return entry && qstrcmp(entry->pw_name, ServiceUser) == 0;
}

} // namespace

QString forThisProcess(const QString &given)
{
    const QString serviceFolder = QLatin1String(ServiceFolder);
    Situation situation;
    situation.portable = isPortableFolder(programFolder());
    situation.rootOrServiceUser = isRootOrServiceUser();
    situation.serviceInstalled = QFileInfo(serviceFolder).isDir();
    return choose(given, situation, programFolder(), serviceFolder, [] { return writableFolder(); });
}

bool actAsServiceUserIfRoot(const QString &folder, QString *error)
{
    // cleanPath() drops a trailing slash, so the folder is recognised with or without one.
    if (geteuid() != 0 || QDir::cleanPath(folder) != QLatin1String(ServiceFolder))
        return true;
    const passwd *entry = getpwnam(ServiceUser);
    if (!entry) // the folder without its user: root's files are the only ones anyway
        return true;
    // Copied at once, because getpwnam() returns storage that a later lookup may overwrite.
    const gid_t group = entry->pw_gid;
    const uid_t user = entry->pw_uid;
    // Groups first, user last: after setuid() the process is no longer root and could not change
    // its groups.
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(user) != 0) {
        *error = QStringLiteral("Die Benutzerverwaltung kann nicht als Benutzer %1 arbeiten.")
                     .arg(QLatin1String(ServiceUser));
        return false;
    }
    return true;
}

} // namespace ServerFolder
