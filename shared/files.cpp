// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStandardPaths>

// Decides which folders a program writes to and reads its shipped data from, with two small file
// helpers. The marker file alone chooses between program folder and per-user folder for writing;
// the data search ignores it and tries the nearest candidate first. Both start from programFolder,
// which needs the application object to exist.
QString programFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

bool isPortableFolder(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QLatin1String(PortableMarker))).isFile();
}

QString writableFolder()
{
    const QString folder = programFolder();
    if (isPortableFolder(folder))
        return folder;
    // Named after the program alone (not organisation/program), as users look for it.
    const QString own = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'
                                        + QCoreApplication::applicationName());
    // Creates missing parents too and succeeds for an existing folder, so repeated calls are fine.
    QDir().mkpath(own);
    return own;
}

namespace {

bool holdsData(const QString &folder)
{
    // The Smilies folder stands for the whole data set.
    return QFileInfo(folder + QStringLiteral("/Smilies")).isDir();
}

} // namespace

QString dataFolderFor(const QString &programFolder)
{
    if (holdsData(programFolder))
        return programFolder;
    // Relative to bin/, so a copy installed under any prefix finds its own data.
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/" ZW_DATA_FROM_BIN));
    if (holdsData(installed))
        return installed;
    const QString system = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("zwatter"),
                                                  QStandardPaths::LocateDirectory);
    // A folder of the right name is not enough; it must hold the data as well.
    if (!system.isEmpty() && holdsData(system))
        return QDir::cleanPath(system);
    return programFolder;
}

QString dataFolder()
{
    return dataFolderFor(programFolder());
}

bool fileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool makeOwnerOnly(QFileDevice &file)
{
    // This replaces the whole permission set, so group and others lose any access they had.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
