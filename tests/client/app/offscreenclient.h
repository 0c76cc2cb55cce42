// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The client as ClientApp builds and wires it, in a program folder of its own, its
// main window shown on the test's platform as beside a tray icon.
#include "client/app/clientapp.h"
#include "client/core/ui/mainwindow.h"
#include "tests/support/programfolder.h"

#include <QTest>

struct OffscreenClient
{
    static ClientApp::Options options(const TestProgramFolder &folder)
    {
        ClientApp::Options o;
        o.programFolder = folder.path();
        o.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
        o.windowRetreat = WindowRetreat::Hide;
        return o;
    }
    /// The window's start-up and show, without a login cycle; true once exposed.
    bool show()
    {
        window.start();
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    TestProgramFolder folder;
    ClientApp app{options(folder)};
    MainWindow &window = app.window();
};
