// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/trayicon.h"

#include <QMenu>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// Drives TrayIcon without a real click: handleActivation() receives the activation reasons
// directly, and the menu entries are triggered through their actions. The checks cover the tooltip
// length, which clicks bring back a minimised window, and the two menu commands. Each test creates
// its own window and icon and passes the window to add(), which ties the two together.
class tst_TrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void tooltipIsCutTo127();
    void clicksShowTheWindow_data();
    void clicksShowTheWindow();
    void menuShowsTheWindowAndEnds();
};

void tst_TrayIcon::tooltipIsCutTo127()
{
    QWidget window;
    TrayIcon tray;
    // 200 characters go in and 127 stay; the shorter text given to modify() below is kept whole.
    tray.add(&window, QIcon(), QString(200, u'x'));
    QCOMPARE(tray.tooltip().size(), 127);
    tray.modify(QStringLiteral("Zwatter9 Server"), QIcon());
    QCOMPARE(tray.tooltip(), QStringLiteral("Zwatter9 Server"));
    tray.remove();
    QVERIFY(!tray.isVisible());
}

void tst_TrayIcon::clicksShowTheWindow_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("shown");
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("single click") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("right click") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
}

void tst_TrayIcon::clicksShowTheWindow()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, shown);

    QWidget window;
    // The window starts minimised and hidden, so a click that shows it must change both
    // properties, while any other reason must leave both alone.
    window.setWindowState(Qt::WindowMinimized);
    TrayIcon tray;
    tray.add(&window, QIcon(), QStringLiteral("Zwatter9 Server")); // no tray here: no error
    tray.handleActivation(reason);
    QCOMPARE(window.isVisible(), shown);
    QCOMPARE(bool(window.windowState() & Qt::WindowMinimized), !shown);
}

void tst_TrayIcon::menuShowsTheWindowAndEnds()
{
    QWidget window;
    window.setWindowState(Qt::WindowMinimized);
    TrayIcon tray;
    tray.setMenuEntries(QStringLiteral("Zwatter"), QStringLiteral("Messenger Beenden"));
    tray.add(&window, QIcon(), QStringLiteral("Zwatter9 Server"));
    QSignalSpy ends(&tray, &TrayIcon::endRequested);

    QMenu *menu = tray.menu();
    QVERIFY(menu);
    QStringList captions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("Zwatter"), QStringLiteral("Messenger Beenden")}));

    // The first entry shows the window and the last one ends the program, so their order in the
    // menu matters to this test.
    menu->actions().first()->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QCOMPARE(ends.count(), 0);

    menu->actions().last()->trigger();
    QCOMPARE(ends.count(), 0); // from the event loop, after the menu's own handling
    QVERIFY(ends.wait(5000));
    QCOMPARE(ends.count(), 1);
}

// The tests create widgets, which need the QApplication that the GUI-less main would not set up.
QTEST_MAIN(tst_TrayIcon)
#include "tst_trayicon.moc"
