// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

/// The client's small stateless routines.
namespace ClientHelpers {

/// Shifts the 26 basic Latin letters by 13 in either case; everything else stays.
/// The same call encodes and decodes.
QString rot13(const QString &text);

/// "localhost" in any case, or a dotted IPv4 address of four decimal parts 0..255,
/// at most 16 characters. Host names are never accepted here; the login field's
/// full rules (names, IPv6, a port) are ServerAddress's, which uses this for IPv4.
bool isValidServerAddress(const QString &text);

/// The date in the locale's short form with a four-digit year, with / \ : * ? " < > |
/// replaced by "." so it can name a file (German: "21.12.2026").
QString dateFileName(const QDate &date = QDate::currentDate());

bool folderExists(const QString &path);
/// The text after the last path separator ("/" or "\"), or the whole text.
QString fileNamePart(const QString &path);
/// formatSize of the file's length, or an empty text when it is not a file.
QString fileSizeText(const QString &path);
/// The path itself when free, otherwise the first free of name(1).ext, name(2).ext, …
QString uniqueFileName(const QString &path);
/// The file's bytes as Windows-1252 text, or an empty text.
QString readWholeFile(const QString &path);

}
