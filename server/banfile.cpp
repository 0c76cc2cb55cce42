// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/banfile.h"

#include "shared/cp1252.h"
#include "shared/files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Nothing in the file escapes a tab or line break, so a field holding one could produce a line
// that parseLine rejects, and read would then refuse the whole file.
bool fitsOnALine(const QString &field)
{
    return !field.contains(u'\t') && !field.contains(u'\r') && !field.contains(u'\n');
}

// Exactly three fields and a non-empty name are required; an empty issuer passes. The nullopt for
// any other line makes read give up the whole file.
std::optional<BanFileEntry> parseLine(const QString &line)
{
    const QStringList fields = line.split(u'\t');
    if (fields.size() != 3 || fields.at(0).isEmpty())
        return std::nullopt;
    QDateTime end = QDateTime::fromString(fields.at(2), Qt::ISODate);
    if (!end.isValid())
        return std::nullopt;
    // This changes only the zone label, not the clock reading: 10:04:50 without a zone becomes
    // 10:04:50 UTC. Converting from local time would shift the end by the machine's UTC offset.
    if (end.timeSpec() == Qt::LocalTime) // no zone written: the file's times are UTC
        end.setTimeSpec(Qt::UTC);
    return BanFileEntry{fields.at(0), fields.at(1), end.toUTC()};
}

} // namespace

namespace BanFile {

QString banFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("bans.txt"));
}

QString backupFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("sec_bans.txt"));
}

Contents read(const QString &folder)
{
    Contents contents;
    QFile file(banFilePath(folder));
    if (!QFile::exists(file.fileName()))
        return contents;
    if (!fileExists(file.fileName()) || !file.open(QIODevice::ReadOnly)) {
        contents.problem = QStringLiteral("die Datei kann nicht gelesen werden");
        return contents;
    }
    // CR LF stands first so that it counts as one break; matched as two, it would add an empty
    // line and shift the line number in the message.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = Cp1252::decode(file.readAll()).split(lineEnd);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const auto entry = parseLine(lines.at(i));
        if (!entry) {
            contents.entries.clear();
            contents.problem = QStringLiteral("Zeile %1 ist keine Sperre (Name, Administrator und Ende in UTC "
                                              "nach ISO 8601, durch Tabulatoren getrennt)")
                                   .arg(i + 1);
            return contents;
        }
        contents.entries.append(*entry);
    }
    return contents;
}

bool write(const QString &folder, const QVector<BanFileEntry> &entries)
{
    const QString path = banFilePath(folder);
    const QString backup = backupFilePath(folder);
    if (fileExists(path)) {
        // QFile::copy does not overwrite, so a backup left by an earlier failed write has to go
        // first.
        if (QFile::exists(backup) && !QFile::remove(backup))
            return false;
        if (!QFile::copy(path, backup))
            return false;
    }
    QByteArray bytes;
    for (const BanFileEntry &entry : entries) {
        if (!fitsOnALine(entry.name) || !fitsOnALine(entry.issuer))
            continue;
        // ISODate holds whole seconds, so an end of 10:04:50.700 is written as 10:04:50Z.
        bytes += Cp1252::encode(entry.name) + '\t' + Cp1252::encode(entry.issuer) + '\t'
                 + entry.end.toUTC().toString(Qt::ISODate).toLatin1() + "\r\n";
    }
    // QSaveFile replaces bans.txt only in commit, so a failure before that leaves the old list in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Who is banned by whom is nobody else's business on a shared machine.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    return !QFile::exists(backup) || QFile::remove(backup);
}

} // namespace BanFile
