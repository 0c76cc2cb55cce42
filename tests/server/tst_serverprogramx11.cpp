// SPDX-License-Identifier: GPL-3.0-or-later
// The built ZWT9Server on a real X display (Xvfb): with a screen it shows its
// window instead of running headless, also when its port cannot be had.
#include "tests/support/serverprocess.h"
#include "tests/support/programfolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// True when xdotool finds a visible window of `pid` with that caption.
bool hasVisibleWindow(qint64 pid, const QString &caption)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), caption});
    return search.waitForFinished(5000) && search.exitCode() == 0
           && !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

class tst_ServerProgramX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runsWithScreenAndEndsOnSignal();
    void unreachableServerShowsItsWindow();
};

void tst_ServerProgramX11::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server")), "ZWT9Server is not built");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display");
}

void tst_ServerProgramX11::runsWithScreenAndEndsOnSignal()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    const quint16 port = freePort();
    ServerProcess server(folder.path(), runtime.path(), ServerProcess::Screen::Inherited);
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    QVERIFY(canConnect(port));
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(logFiles(folder.path()).size(), 1);
}

void tst_ServerProgramX11::unreachableServerShowsItsWindow()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is missing: scripts/install-deps.sh installs it");
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
    ServerProcess server(folder.path(), runtime.path(), ServerProcess::Screen::Inherited);
    server.start(occupant.serverPort());
    QVERIFY(server.waitForErrors(QStringLiteral("TCP-Port %1").arg(occupant.serverPort())));
    QVERIFY(server.waitForErrors(QStringLiteral("Zwei Wege führen weiter")));
    // The same text is in its window now, which stays until the administrator ends it.
    QTRY_VERIFY_WITH_TIMEOUT(hasVisibleWindow(server.process().processId(), QStringLiteral("^Zwatter 9 Server$")),
                             10000);
    QCOMPARE(server.process().state(), QProcess::Running);
    server.signal(SIGTERM); // or a termination signal ends it, still without a log file
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 1);
    QVERIFY(!QDir(folder.filePath("ServerLogs")).exists());
}

QTEST_GUILESS_MAIN(tst_ServerProgramX11)
#include "tst_serverprogramx11.moc"
