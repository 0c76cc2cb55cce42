// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/alerts/ui/windowattention.h"

#include "client/controls/widgethelpers.h"

// Answers both attention calls through the shared widget helpers.
bool WindowAttention::isAppActive() const
{
    return WidgetHelpers::isAppActive();
}

void WindowAttention::flashMainWindow()
{
    // The guarded pointer is null once the window is deleted.
    if (m_mainWindow)
        WidgetHelpers::flashMainWindow(m_mainWindow, true);
}
