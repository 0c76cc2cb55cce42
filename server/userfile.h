// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>
#include <optional>

/// user.txt: Windows-1252 text, CR LF after every line, three lines per user (name,
/// digest, "true"/"false" for fixed administrator rights), no header. sec_user.txt
/// is a byte copy made before every change and removed once the change is written.
///
/// Damaged files are read without harm: an incomplete last group is left out, a
/// second line that is no digest is kept as it is (it never matches a password),
/// and a third line other than exactly "true" gives no rights at load.
struct UserFileEntry
{
    QString name;
    QString digest;
    QString admin; ///< the third line as it stands
};

namespace UserFile {

QString userFilePath(const QString &folder);
QString backupFilePath(const QString &folder);

/// The complete groups of the file; nullopt when it is missing or unreadable.
std::optional<QVector<UserFileEntry>> read(const QString &folder);
/// Writes every entry as its three lines, replacing the file; false on any failure.
bool write(const QString &folder, const QVector<UserFileEntry> &entries);
enum class DigestReplacement { Replaced, NotFound, Failed };
/// Replaces the digest line of the first group holding `name` and `legacy`; every
/// other byte of the file stays as it is (odd third lines, a trailing incomplete
/// group, line ends). NotFound when no such group is there; Failed when the file
/// cannot be read or written (it is then unchanged).
DigestReplacement replaceDigest(const QString &folder, const QString &name, const QString &legacy,
                                const QString &digest);
/// Copies user.txt to sec_user.txt when user.txt exists; false when that copy fails.
bool makeBackup(const QString &folder);
/// Removes sec_user.txt when it exists; false when it stays.
bool removeBackup(const QString &folder);

} // namespace UserFile
