// SPDX-License-Identifier: GPL-3.0-or-later
// snwatcher: the StatusNotifierWatcher stand-in as a process of its own on the
// session bus; says "ready" once it holds the watcher's name, ends on SIGTERM.
#include "tests/support/statusnotifierwatcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    StatusNotifierWatcher watcher;
    if (!watcher.start()) {
        std::fprintf(stderr, "snwatcher: cannot take org.kde.StatusNotifierWatcher\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
