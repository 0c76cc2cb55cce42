/*
 * Checks that the tray icon cuts its tooltip to 127 characters and that a double click, unlike the
 * other activation reasons listed, brings a minimized window back. The click test is data-driven:
 * its _data slot supplies the rows, and each row runs with a new window and icon.
 */
#include "shared/trayicon.h"

#include <QWidget>
#include <QtTest>

class tst_TrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void tooltipIsCutTo127();
    void onlyDoubleClickShowsTheWindow_data();
    void onlyDoubleClickShowsTheWindow();
};

void tst_TrayIcon::tooltipIsCutTo127()
{
    QWidget window;
    TrayIcon tray;
    // 200 characters go in and 127 must come out, while the 15 characters passed to modify() below
    // must come back whole.
    tray.add(&window, QIcon(), QString(200, u'x'));
    QCOMPARE(tray.tooltip().size(), 127);
    tray.modify(QStringLiteral("Zwatter9 Server"), QIcon());
    QCOMPARE(tray.tooltip(), QStringLiteral("Zwatter9 Server"));
    tray.remove();
    QVERIFY(!tray.isVisible());
}

void tst_TrayIcon::onlyDoubleClickShowsTheWindow_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("shown");
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("single click") << QSystemTrayIcon::Trigger << false;
    QTest::newRow("right click") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
}

void tst_TrayIcon::onlyDoubleClickShowsTheWindow()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, shown);

    QWidget window;
    window.setWindowState(Qt::WindowMinimized);
    TrayIcon tray;
    tray.add(&window, QIcon(), QStringLiteral("Zwatter9 Server")); // no tray here: no error
    // Calling the handler directly means no real tray has to deliver the click.
    tray.handleActivation(reason);
    QCOMPARE(window.isVisible(), shown);
    QCOMPARE(bool(window.windowState() & Qt::WindowMinimized), !shown);
}

QTEST_MAIN(tst_TrayIcon)
#include "tst_trayicon.moc"
