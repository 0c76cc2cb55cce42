// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// How the alerts reach the program's windows: whether the user works in one of
/// them, and the main window's attention signal. The window side implements it.
class Attention
{
public:
    virtual ~Attention() = default;
    /// True while one of the program's windows (the main window or any dialog) is
    /// the active window.
    virtual bool isAppActive() const = 0;
    /// Asks the desktop once to mark the main window (caption and taskbar button).
    virtual void flashMainWindow() = 0;
};
