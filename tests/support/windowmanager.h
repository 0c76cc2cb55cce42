// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QTemporaryDir>

/// A small window manager (IceWM) on the test's own X display, for tests that need
/// what a desktop has: frames, a taskbar that takes part of the screen, and moves and
/// resizes run by the window manager. Its own magnetism (snapping, edge resistance) is
/// off, so what snaps is the program's doing. It keeps its files in a temporary
/// folder and ends with the object. Start it only under run-x11.sh, whose Xvfb
/// belongs to this one test, so no other test sees it.
class TestWindowManager
{
public:
    TestWindowManager() = default;
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager &) = delete;
    TestWindowManager &operator=(const TestWindowManager &) = delete;

    /// Starts it and waits until its taskbar has shrunk the screen's work area; false
    /// (and a warning) if it is not installed or does not come up within `timeoutMs`.
    /// Needs a QGuiApplication.
    bool start(int timeoutMs = 10000);

private:
    QTemporaryDir m_home;
    QProcess m_process;
};
