// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/userfile.h"

#include "shared/cp1252.h"
#include "shared/files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace UserFile {

QString userFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("user.txt"));
}

QString backupFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("sec_user.txt"));
}

std::optional<QVector<UserFileEntry>> read(const QString &folder)
{
    QFile file(userFilePath(folder));
    if (!fileExists(file.fileName()) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = Cp1252::decode(file.readAll());
    // Lines end in CR LF; a lone CR or LF ends a line too, as line-wise reading does.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // CR LF stands first in the pattern, or it would count as two line ends. Empty lines are kept,
    // since an empty name still fills its place in the group.
    QStringList lines = text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // after the last line's end
    QVector<UserFileEntry> entries;
    // Seven lines give two users; the seventh is left out and is gone after the next write.
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3)
        entries.append({lines.at(i), lines.at(i + 1), lines.at(i + 2)});
    return entries;
}

bool write(const QString &folder, const QVector<UserFileEntry> &entries)
{
    QByteArray bytes;
    for (const UserFileEntry &entry : entries) {
        for (const QString *line : {&entry.name, &entry.digest, &entry.admin}) {
            bytes += Cp1252::encode(*line);
            bytes += "\r\n";
        }
    }
    // Written beside and renamed into place, so a failure never leaves half a file.
    QSaveFile file(userFilePath(folder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Digests: only the server's user reads them, also in a file made by an older version.
    if (!makeOwnerOnly(file) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {

/// Each line as its range of bytes without its end; the ends as read() cuts them.
QVector<std::pair<qsizetype, qsizetype>> lineRanges(const QByteArray &bytes)
{
    QVector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        ranges.append({begin, i});
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < bytes.size())
        ranges.append({begin, bytes.size()});
    return ranges;
}

} // namespace

DigestReplacement replaceDigest(const QString &folder, const QString &name, const QString &legacy,
                                const QString &digest)
{
    QFile in(userFilePath(folder));
    if (!in.open(QIODevice::ReadOnly))
        return DigestReplacement::Failed;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return DigestReplacement::Failed;
    in.close();
    const auto ranges = lineRanges(bytes);
    const auto text = [&](qsizetype line) {
        const auto [begin, end] = ranges.at(line);
        return Cp1252::decode(QByteArrayView(bytes).sliced(begin, end - begin));
    };
    for (qsizetype i = 0; i + 2 < ranges.size(); i += 3) {
        if (text(i) != name || text(i + 1) != legacy)
            continue;
        const auto [begin, end] = ranges.at(i + 1);
        bytes.replace(begin, end - begin, Cp1252::encode(digest));
        QSaveFile file(userFilePath(folder));
        if (!file.open(QIODevice::WriteOnly) || !makeOwnerOnly(file) || file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return DigestReplacement::Failed;
        }
        return file.commit() ? DigestReplacement::Replaced : DigestReplacement::Failed;
    }
    return DigestReplacement::NotFound;
}

bool makeBackup(const QString &folder)
{
    const QString source = userFilePath(folder);
    if (!fileExists(source))
        return true;
    const QString backup = backupFilePath(folder);
    if (QFile::exists(backup) && !QFile::remove(backup))
        return false;
    // The copy takes the source's permissions; it holds the same digests.
    return QFile::copy(source, backup)
           && QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool removeBackup(const QString &folder)
{
    const QString backup = backupFilePath(folder);
    return !QFile::exists(backup) || QFile::remove(backup);
}

} // namespace UserFile
