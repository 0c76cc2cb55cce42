// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers for the benchmark tools' mains (never used in a handler).

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <sys/resource.h>

#include <functional>

/// CPU time (user + system) this process has used so far, in seconds.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// Runs the event loop until `done` holds or `ms` passed; the result is `done()`.
inline bool waitFor(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(10);
    if (!done())
        loop.exec();
    return done();
}
