#include "shared/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStandardPaths>

QString programFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString writableFolder()
{
    const QString folder = programFolder();
    if (QFileInfo(folder).isWritable())
        return folder;
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(fallback);
    return fallback;
}

namespace {

bool holdsData(const QString &folder)
{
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
    const QString system =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("zwatter"), QStandardPaths::LocateDirectory);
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
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
