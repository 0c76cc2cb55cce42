// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/uniquefile.h"

#include "client/core/clienthelpers.h"

#include <QFile>
#include <QFileInfo>

QString numberedFileName(const QString &path, int k)
{
    if (k <= 0)
        return path;
    // Only a dot in the file's own name starts the extension, not one in a folder.
    const qsizetype nameStart = path.size() - ClientHelpers::fileNamePart(path).size();
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype cut = dot >= nameStart ? dot : path.size();
    return path.left(cut) + u'(' + QString::number(k) + u')' + path.mid(cut);
}

QString createUniqueFile(QFile &file, const QString &path)
{
    // A bound keeps a folder where every name is taken (or that refuses every name)
    // from turning this into an endless loop.
    constexpr int MaxNumber = 100000;
    for (int k = 0; k <= MaxNumber; ++k) {
        const QString candidate = numberedFileName(path, k);
        file.setFileName(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        // Only a taken name is worth another number; any other failure stays one.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return QString();
    }
    return QString();
}
