// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/windowmanager.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

// Runs IceWM as a child process with a configuration written into m_home, and takes a changed work
// area as the sign that it is up. The destructor asks it to end and kills it after five seconds.
// Its waits let the process go before the members do, and m_home, declared first, is removed last.
TestWindowManager::~TestWindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
}

bool TestWindowManager::start(int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("icewm"));
    if (program.isEmpty()) {
        qWarning("icewm is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !screen || !m_home.isValid()) {
        qWarning("a window manager needs the test's own X display (tests/support/run-x11.sh)");
        return false;
    }
    QFile preferences(m_home.filePath(QStringLiteral("preferences")));
    if (!preferences.open(QIODevice::WriteOnly)
        || preferences.write("SnapMove=0\nEdgeResistance=0\nShowTaskBar=1\nTaskBarAutoHide=0\n"
                             "ShowMoveSizeStatus=0\nOpaqueMove=1\nOpaqueResize=1\n")
               < 0) {
        qWarning("cannot write the window manager's preferences");
        return false;
    }
    // Closing flushes the buffered text to disk, which must happen before IceWM starts and reads
    // it.
    preferences.close();

    // Its configuration and state stay out of the real home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set on a copy of the environment for the child only; the test's own variables stay as they
    // are.
    environment.insert(QStringLiteral("ICEWM_PRIVCFG"), m_home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), m_home.path());
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, {});

    const bool up =
        QTest::qWaitFor(
            [&] {
                // A process that failed to start or died ends the wait early instead of using up
                // timeoutMs; the state check after the wait then turns that into a failure.
                return screen->availableGeometry() != screen->geometry() || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs)
        && m_process.state() != QProcess::NotRunning;
    if (!up)
        qWarning("icewm did not come up");
    return up;
}
