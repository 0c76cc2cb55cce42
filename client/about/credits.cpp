// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/about/credits.h"

#include "shared/clscrc.h"
#include "shared/files.h"

namespace Credits {

// Names the credits file, accepts it only when its checksum matches, and supplies the text for a
// refusal.
QString creditsPath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/Credits.rtf");
}

bool isAcceptable(const QString &path, qint32 expected)
{
    if (!fileExists(path))
        return false;
    clsCRC crc;
    const std::optional<qint32> value = crc.calculateFile(path);
    // No value means that no checksum could be had, which refuses the file too.
    return value && *value == expected;
}

QString refusalText()
{
    return QStringLiteral("Zwatter 9\n\n© 2005 das Zwatter-Team");
}

}
