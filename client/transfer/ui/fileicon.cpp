// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/ui/fileicon.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

QIcon fileTypeIcon(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    // Only the name is asked about: no file is made or read.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("Cache.") + extension, QMimeDatabase::MatchExtension);
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}
