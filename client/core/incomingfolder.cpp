// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/incomingfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace IncomingFolder {

QString downloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString resolve(const QString &filePathOption)
{
    if (!filePathOption.isEmpty())
        return filePathOption;
    const QString folder = downloadFolder();
    // A new installation has no "FilePath" yet; the download folder is made ready
    // so the first offer can be taken at once.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QString problem(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("Es ist kein Ordner für eingehende Dateien eingestellt (Optionen).");
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("Der Ordner für eingehende Dateien fehlt: ") + QDir::toNativeSeparators(folder);
    if (!info.isDir())
        return QStringLiteral("Der Ordner für eingehende Dateien ist kein Ordner: ") + QDir::toNativeSeparators(folder);
    if (!info.isWritable())
        return QStringLiteral("In den Ordner für eingehende Dateien darf nicht geschrieben werden: ")
               + QDir::toNativeSeparators(folder);
    return QString();
}

} // namespace IncomingFolder
