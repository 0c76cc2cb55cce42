// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

/// bans.txt: Windows-1252 text, CR LF after every line, one line per ban: the name,
/// the issuing administrator and the end as UTC in ISO 8601 ("2027-01-02T10:04:50Z"),
/// separated by tabs; no header. sec_bans.txt is a byte copy made before every write
/// and removed once the write is done, as for user.txt. The file is 0600.
struct BanFileEntry
{
    QString name;
    QString issuer;
    QDateTime end; ///< UTC
};

namespace BanFile {

QString banFilePath(const QString &folder);
QString backupFilePath(const QString &folder);

struct Contents
{
    QVector<BanFileEntry> entries;
    /// Empty when the file was read (or is missing, which means no bans); otherwise
    /// why it cannot be used, in German, and `entries` is empty: a damaged file is
    /// not half believed.
    QString problem;
};
/// Blank lines are skipped; an end without a zone designator is taken as UTC.
Contents read(const QString &folder);
/// Backup, then the whole file replaced (written beside and renamed into place,
/// mode 0600), then the backup removed; false on any failure, the backup then
/// stays. An entry whose name or issuer holds a tab or a line break cannot be
/// written as a line and is left out.
bool write(const QString &folder, const QVector<BanFileEntry> &entries);

} // namespace BanFile
