// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historydate.h"

#include <QList>

namespace HistoryDate {

namespace {

/// The groups of digits in the name (any script's digits), or nothing past three.
QList<QString> digitGroups(const QString &name)
{
    // Works out a day from a file name. The name is cut into groups of digits, whose lengths tell
    // where the year is; with the year last, day and month are settled by which date exists, then
    // by when the file was written, then by the locale's format.
    QList<QString> groups;
    QString current;
    for (const QChar c : name) {
        if (c.isDigit()) {
            // Turned into ASCII digits, so that toInt() can read them later.
            current += QChar(u'0' + c.digitValue());
            continue;
        }
        if (!current.isEmpty())
            groups << current;
        current.clear();
    }
    if (!current.isEmpty())
        groups << current;
    return groups;
}

bool monthFirst(const QString &format)
{
    const qsizetype day = format.indexOf(u'd');
    const qsizetype month = format.indexOf(u'M');
    // "M/d/yy" gives month 0 and day 2, so true; "dd.MM.yyyy" gives 3 and 0, so false.
    return month >= 0 && (day < 0 || month < day);
}

} // namespace

QDate fromFileName(const QString &baseName, const QDateTime &lastModified, const QString &localeDateFormat)
{
    const QList<QString> groups = digitGroups(baseName);
    if (groups.size() != 3)
        return QDate();
    for (const QString &g : groups)
        if (g.size() > 4)
            return QDate();
    if (groups.at(0).size() == 4 && groups.at(1).size() <= 2 && groups.at(2).size() <= 2)
        return QDate(groups.at(0).toInt(), groups.at(1).toInt(), groups.at(2).toInt());
    if (groups.at(2).size() != 4 || groups.at(0).size() > 2 || groups.at(1).size() > 2)
        return QDate();

    const int year = groups.at(2).toInt();
    const int a = groups.at(0).toInt();
    const int b = groups.at(1).toInt();
    const QDate dayFirst(year, b, a);
    const QDate monthFirstDate(year, a, b);
    // "21.12.2026" has no month 21, so one reading is left; "05.05.2026" reads the same both ways.
    if (!dayFirst.isValid() || !monthFirstDate.isValid() || dayFirst == monthFirstDate)
        return dayFirst.isValid() ? dayFirst : monthFirstDate;

    // The client writes a day's file on that day (or just after midnight).
    if (lastModified.isValid()) {
        const QDate written = lastModified.date();
        auto fits = [&written](const QDate &candidate) {
            // "03.04.2026" changed on 4 April: 3 April is one day before and fits, 4 March is 31
            // days before and does not.
            const qint64 days = candidate.daysTo(written);
            return days >= 0 && days <= 1;
        };
        if (fits(dayFirst) != fits(monthFirstDate))
            return fits(dayFirst) ? dayFirst : monthFirstDate;
    }
    return monthFirst(localeDateFormat) ? monthFirstDate : dayFirst;
}

}
