#include "shared/files.h"

#include <QCoreApplication>
#include <QDir>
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

bool fileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
