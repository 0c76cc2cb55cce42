// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/localformats.h"

#include <QLocale>
#include <QRegularExpression>

namespace LocalFormats {

// Widens the locale's short formats and writes dates and times with them. Formats are fetched anew
// on each call, so a changed default locale takes effect at once.
QString dateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

QString timeFormat()
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    if (format.contains(u's'))
        return format;
    // Seconds follow the minutes, with the separator between hours and minutes.
    static const QRegularExpression hoursMinutes(QStringLiteral("[Hh]+([^Hhm]+)(m+)"));
    // "HH:mm" captures ":" and becomes "HH:mm:ss"; "h:mm AP" becomes "h:mm:ss AP", because the
    // seconds go in right after the minutes, not at the end.
    const QRegularExpressionMatch match = hoursMinutes.match(format);
    if (!match.hasMatch())
        return format + QStringLiteral(":ss");
    format.insert(match.capturedEnd(2), match.captured(1) + QStringLiteral("ss"));
    return format;
}

QString date(const QDate &date)
{
    return QLocale().toString(date, dateFormat());
}

QString time(const QTime &time)
{
    return QLocale().toString(time, timeFormat());
}

} // namespace LocalFormats
