// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

/// Dates and times in the user's locale, as the short formats of a desktop that
/// writes a four-digit year and seconds (German: "21.12.2026", "14:05:09"). Qt's own
/// short formats lack both, so they are widened.
namespace LocalFormats {
QString dateFormat();
QString timeFormat();
QString date(const QDate &date);
QString time(const QTime &time);
}
