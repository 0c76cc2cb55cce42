// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/about/help.h"

#include "client/core/messageprompt.h"
#include "shared/files.h"

#include <QDesktopServices>
#include <QUrl>

namespace Help {

// Locates the guide in the data folder, then hands it to the desktop or reports it missing.
QString helpPath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/help.txt");
}

QString missingText()
{
    return QStringLiteral("Konnte 'help.txt' nicht finden!");
}

bool openHelp(const QString &dataFolder, MessagePrompt &prompt)
{
    const QString path = helpPath(dataFolder);
    if (!fileExists(path)) {
        prompt.tell(missingText(), MessagePrompt::Icon::Critical);
        return false;
    }
    // Made as a file URL, the path keeps characters such as '#' as part of the name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}
