// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/durationtext.h"

#include <algorithm>

// Pads only the seconds and has no hours part: 3600 gives "60:00".
QString formatMinutesSeconds(qint64 seconds)
{
    const qint64 shown = std::max<qint64>(seconds, 0);
    return QString::number(shown / 60) + u':' + QStringLiteral("%1").arg(shown % 60, 2, 10, QLatin1Char('0'));
}
