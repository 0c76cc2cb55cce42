// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logtext.h"

namespace LogText {

// Cuts over-long client text: 250 characters become the first 200 plus "… (250 Zeichen)".
QString clientText(const QString &text)
{
    if (text.size() <= MaxClientChars)
        return text;
    return text.left(MaxClientChars) + QStringLiteral("… (%1 Zeichen)").arg(text.size());
}

} // namespace LogText
