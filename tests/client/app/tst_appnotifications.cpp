// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications as ClientApp wires them (offscreen, a private bus with a
// stand-in notification service): a message shown while the main window is hidden
// is notified, and a click on the notification brings the window back.
#include "client/app/clientapp.h"
#include "client/core/transcript.h"
#include "client/core/ui/mainwindow.h"
#include "tests/client/app/offscreenclient.h"
#include "tests/support/notificationservice.h"
#include "tests/support/privatesettingsmain.h"

#include <QTest>

class tst_AppNotifications : public QObject
{
    Q_OBJECT
private slots:
    void backgroundMessageNotifiesAndClickRestores();
};

void tst_AppNotifications::backgroundMessageNotifiesAndClickRestores()
{
    NotificationService service;
    QVERIFY2(service.start(), "needs a private session bus (tests/support/run-dbus.sh)");
    OffscreenClient client;
    QVERIFY(client.show());
    ClientApp &app = client.app;
    MainWindow &window = client.window;
    window.showMinimized(); // hides into the tray
    QTRY_VERIFY(!window.isVisible());

    app.transcript().showChatMessage(QStringLiteral("anna"), QStringLiteral("{\\rtf1\\ansi Hallo :-)\\par}"), false,
                                     false);
    QTRY_COMPARE_WITH_TIMEOUT(service.notifications.size(), 1, 5000);
    QCOMPARE(service.notifications.first().summary, QStringLiteral("anna sagt:"));
    QCOMPARE(service.notifications.first().body, QStringLiteral("Hallo :-)"));

    service.click(service.notifications.first().id);
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
    QVERIFY(!window.isMinimized());
    window.close();
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_AppNotifications)
#include "tst_appnotifications.moc"
