// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/formatsize.h"

#include <QLocale>

namespace {

// bytes / unit in hundredths, rounded to the nearest, halves to even. Integer
// arithmetic keeps the halfway cases exact.
qint64 hundredths(qint64 bytes, qint64 unit)
{
    // Multiplying first keeps the two decimals, and limits bytes to about 9.2e16 before qint64
    // overflows.
    const qint64 scaled = bytes * 100;
    qint64 quotient = scaled / unit;
    const qint64 twiceRemainder = (scaled % unit) * 2;
    // Comparing the doubled remainder avoids fractions. For 3 / 200 the quotient is 1 with
    // remainder 100: a tie on an odd quotient, so it becomes 2; 1 / 200 ties at 0 and stays.
    if (twiceRemainder > unit || (twiceRemainder == unit && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

QString shortestDecimal(qint64 hundredths)
{
    QString text = QString::number(hundredths / 100);
    qint64 fraction = hundredths % 100;
    if (fraction == 0)
        return text;
    // The padding keeps the place value: 5 hundredths become "05", while 50 shrink to "5".
    QString digits = QString::number(fraction).rightJustified(2, u'0');
    if (digits.endsWith(u'0'))
        digits.chop(1);
    return text + QLocale().decimalPoint() + digits;
}

} // namespace

QString formatQuotient(qint64 numerator, qint64 denominator)
{
    return shortestDecimal(hundredths(numerator, denominator));
}

QString formatSize(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * 1024;
    if (bytes <= KiB)
        return QString::number(bytes) + QStringLiteral(" Byte");
    // Exactly 1048576 bytes still count as KB and read "1024 KB".
    if (bytes > MiB)
        return formatQuotient(bytes, MiB) + QStringLiteral(" MB");
    return formatQuotient(bytes, KiB) + QStringLiteral(" KB");
}
