// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/headless.h"

#include <QByteArray>
#include <QtGlobal>

// Sets QT_QPA_PLATFORM from the display variables; a value already set, even an empty one, wins.
// The two functions need opposite states of DISPLAY, so at most one acts.
void selectHeadlessPlatformIfNeeded()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
}

void preferX11WhenReachable()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}
