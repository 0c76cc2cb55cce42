// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

/// The day a history file belongs to, from its name. The client names each day's
/// file after the date in the locale's short form (with "/" and other characters a
/// file name cannot hold made "."), so a folder kept across a change of language
/// holds names such as "21.12.2026", "12.21.2026", "2026-12-21" or "21-12-2026".
namespace HistoryDate {

/// The date of a file name without its ".rtf": three groups of digits, one of them a
/// four-digit year (first or last), separated by anything that is not a digit. With
/// the year first the order is year, month, day. With the year last, a group over 12
/// is the day; where both orders give a date, the one the file was last changed on
/// (or the day before) wins, as the client writes a day's file on that day; failing
/// that, the order of `localeDateFormat` (day first unless it puts the month first).
/// An invalid date when the name is no date.
QDate fromFileName(const QString &baseName, const QDateTime &lastModified, const QString &localeDateFormat);

}
