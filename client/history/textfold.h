// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

/// Text compared the way a user searches: without case and without accents
/// ("Müller", "MULLER" and "muller" are the same).
namespace TextFold {

/// The text folded one UTF-16 unit for one, so a position in the result is the same
/// position in the original: lower case, letters with accents or other marks as the
/// plain letter (ü → u, é → e, ø → o, ł → l). Combining marks stay as they are.
QString fold(QStringView text);

/// Where `foldedNeedle` (made with fold()) starts in the folded `haystack`, left to
/// right without overlaps; empty for an empty needle.
QList<qsizetype> findAll(QStringView foldedHaystack, QStringView foldedNeedle);

}
