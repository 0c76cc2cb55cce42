/*
 * Reads and writes the user file as groups of three lines and keeps its backup copy. The calls
 * belong in the order makeBackup(), write(), removeBackup(), with the backup removed only after a
 * successful write. Nothing here takes a lock, so callers must see to it that only one of them
 * writes.
 */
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
        // The same order as in read(). No field may contain a line break, which would shift every
        // group after it.
        for (const QString *line : {&entry.name, &entry.digest, &entry.admin}) {
            bytes += Cp1252::encode(*line);
            bytes += "\r\n";
        }
    }
    // Written beside and renamed into place, so a failure never leaves half a file.
    QSaveFile file(userFilePath(folder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool makeBackup(const QString &folder)
{
    const QString source = userFilePath(folder);
    // No file yet is no failure, so the first user can be added.
    if (!fileExists(source))
        return true;
    const QString backup = backupFilePath(folder);
    // QFile::copy() does not overwrite, so an older backup has to go first.
    if (QFile::exists(backup) && !QFile::remove(backup))
        return false;
    return QFile::copy(source, backup);
}

bool removeBackup(const QString &folder)
{
    const QString backup = backupFilePath(folder);
    return !QFile::exists(backup) || QFile::remove(backup);
}

} // namespace UserFile
