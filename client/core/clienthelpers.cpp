// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/clienthelpers.h"

#include "client/core/fastreplace.h"
#include "shared/cp1252.h"
#include "shared/files.h"
#include "shared/formatsize.h"
#include "shared/localformats.h"

#include <QFile>
#include <QFileInfo>

namespace ClientHelpers {

// Offers independent helpers for text, dates and files that keep nothing between calls. The file
// routines lean on each other: uniqueFileName finds the extension with the help of fileNamePart,
// and the routines that read or measure a file ask fileExists first. Trouble is reported as false
// or an empty text, without a cause.
QString rot13(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'm') || (u >= u'A' && u <= u'M'))
            c = QChar(u + 13);
        else if ((u >= u'n' && u <= u'z') || (u >= u'N' && u <= u'Z'))
            c = QChar(u - 13);
    }
    return result;
}

bool isValidServerAddress(const QString &text)
{
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.size() > 16)
        return false;
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    // Splitting keeps empty parts, so "1..2.3" also has four and is refused here. The digit test
    // rejects signs and spaces, which toInt would accept.
    for (const QString &part : parts) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        // The value counts, not the spelling: "001" is 1.
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QString dateFileName(const QDate &date)
{
    QString name = LocalFormats::date(date);
    // A locale that writes 21/12/2026 thus gives "21.12.2026".
    for (const QChar c : QStringView(u"/\\:*?\"<>|"))
        name = fastReplace(name, QString(c), QStringLiteral("."));
    return name;
}

bool folderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString fileNamePart(const QString &path)
{
    // The later of the two separators wins, so mixed paths work; a path ending in a separator
    // gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString fileSizeText(const QString &path)
{
    if (!fileExists(path))
        return QString();
    return formatSize(QFileInfo(path).size());
}

QString uniqueFileName(const QString &path)
{
    if (!fileExists(path))
        return path;
    // Only a dot in the file's own name starts the extension, not one in a folder.
    const qsizetype nameStart = path.size() - fileNamePart(path).size();
    const qsizetype dot = path.lastIndexOf(u'.');
    // In "/a.b/file" the name starts at 5 and the last dot is at 2, so there is no extension and
    // the result is "/a.b/file(1)". "x.tar.gz" becomes "x.tar(1).gz".
    const bool hasExtension = dot >= nameStart;
    const QString head = hasExtension ? path.left(dot) : path;
    const QString tail = hasExtension ? path.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = head + u'(' + QString::number(n) + u')' + tail;
        if (!fileExists(candidate))
            return candidate;
    }
}

QString readWholeFile(const QString &path)
{
    // A missing, an unreadable and an empty file all give the same empty text.
    if (!fileExists(path))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return Cp1252::decode(file.readAll());
}

} // namespace ClientHelpers
