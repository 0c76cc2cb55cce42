// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Under Xvfb a developer can look at the windows a test shows.
#include <QString>
#include <QWidget>

namespace HistoryDays {

/// ZW_SCREENSHOTS=<folder> saves the widget there as <name>.png; without it nothing.
inline void screenshot(QWidget *widget, const char *name)
{
    const QString folder = qEnvironmentVariable("ZW_SCREENSHOTS");
    if (!folder.isEmpty())
        widget->grab().save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

}
