// SPDX-License-Identifier: GPL-3.0-or-later
// The console window on a real X display (Xvfb), which has no notification area:
// the window follows the real decision, so it is an ordinary window and a close
// request minimises it instead of hiding it where nothing could bring it back.
#include "server/ui/consolewindow.h"
#include "server/servercore.h"
#include "tests/support/programfolder.h"
#include "tests/support/scriptedprompt.h"

#include <QApplication>
#include <QTcpSocket>
#include <QtTest>

class tst_ConsoleWindowX11 : public QObject
{
    Q_OBJECT
private slots:
    void closeMinimisesWithoutTray();
};

void tst_ConsoleWindowX11::closeMinimisesWithoutTray()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QCOMPARE(TrayIcon::windowRetreat(), WindowRetreat::Minimise);

    TestProgramFolder folder;
    ScriptedPrompt prompt;
    ServerCore core(folder.path(), 0, prompt);
    ConsoleWindow window(core);
    QCOMPARE(window.windowType(), Qt::Window); // in the task bar, not a tool window
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    QSignalSpy started(&core, &ServerCore::startedUp);
    core.startUp();
    QVERIFY(started.wait(5000));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.trayIcon().isVisible());

    QVERIFY(!window.close()); // refused
    QVERIFY(window.isMinimized());
    QVERIFY(window.isVisible()); // not hidden: the task bar still has it
    QVERIFY(!core.isEnding());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, core.serverPort());
    QVERIFY(client.waitForConnected(5000)); // still serving

    // The task bar's click restores it.
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    QCOMPARE(window.size(), QSize(ConsoleWindow::WindowWidth, ConsoleWindow::WindowHeight));
}

QTEST_MAIN(tst_ConsoleWindowX11)
#include "tst_consolewindowx11.moc"
