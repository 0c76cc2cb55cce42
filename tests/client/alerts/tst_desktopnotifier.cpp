// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications against a stand-in notification service on the test's own
// session bus: what is sent, when nothing is, the preview, the click, and a bus
// without the service.
#include "client/alerts/desktopnotifier.h"
#include "tests/support/notificationservice.h"

#include <QSignalSpy>
#include <QtTest>

// A DesktopNotifier gets the settings and a callback that tells whether the main window is active,
// and sends its calls over the session bus to the NotificationService, which records them and can
// send clicks back. Delivery takes the event loop, so tests wait for the record to reach its
// expected size before they read it. A true result from a notify method means that the call was
// sent, not that a service accepted it. init() gives each test default settings, an inactive
// window and a service with an empty record.
class tst_DesktopNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneNotificationPerMessageInTheBackground();
    void nothingWhileActiveOrSwitchedOff_data();
    void nothingWhileActiveOrSwitchedOff();
    void previewIsPlainAndCut_data();
    void previewIsPlainAndCut();
    void nudgeAndFileOffer();
    void clickRaisesOnlyForOwnNotifications();
    void withoutServiceNothingBreaks();

private:
    // The notifiers see later changes to this object, so a test can switch the option after
    // building one.
    Settings m_settings;
    // Read through the callback at the time of each notification, not when the notifier is built.
    bool m_active = false;
    // Held by pointer so that a test can take the service off the bus and bring up another one.
    std::unique_ptr<NotificationService> m_service;
};

void tst_DesktopNotifier::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, instead of letting each run into
    // its own timeout.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus (tests/support/run-dbus.sh)");
}

void tst_DesktopNotifier::init()
{
    m_settings = Settings();
    m_active = false;
    m_service = std::make_unique<NotificationService>();
    QVERIFY(m_service->start());
}

void tst_DesktopNotifier::cleanup()
{
    m_service.reset();
}

void tst_DesktopNotifier::oneNotificationPerMessageInTheBackground()
{
    QVERIFY(m_settings.desktopNotifications); // on by default
    DesktopNotifier notifier(m_settings, [this] { return m_active; });
    QSignalSpy notified(m_service.get(), &NotificationService::notified);
    QVERIFY(notifier.notifyMessage(QStringLiteral("anna"), false,
                                   QStringLiteral("{\\rtf1\\ansi {\\b Hallo} <Welt> & du\\par}")));
    // The first notification is awaited before the second is sent, which fixes their places in the
    // record.
    QTRY_COMPARE_WITH_TIMEOUT(notified.size(), 1, 5000);
    QVERIFY(notifier.notifyMessage(QStringLiteral("bernd"), true, QStringLiteral("psst")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notifications.size(), 2, 5000);

    // Taken after both have arrived, since a further entry in the list could move this one in
    // memory.
    const RecordedNotification &first = m_service->notifications.at(0);
    QCOMPARE(first.appName, QStringLiteral("Zwatter"));
    QCOMPARE(first.appIcon, QStringLiteral("zwatter"));
    QCOMPARE(first.summary, QStringLiteral("anna sagt:"));
    // Plain text, and no markup a service could read into it.
    QCOMPARE(first.body, QStringLiteral("Hallo &lt;Welt&gt; &amp; du"));
    // By the desktop notification convention a click on the notification itself is reported as the
    // action "default", so it has to be offered for clicks to come back.
    QVERIFY(first.actions.contains(QStringLiteral("default")));
    QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.zwatter.Zwatter"));
    // The second argument marks a private message, which changes the summary but not the body.
    QCOMPARE(m_service->notifications.at(1).summary, QStringLiteral("bernd (private Nachricht) sagt:"));
    QCOMPARE(m_service->notifications.at(1).body, QStringLiteral("psst"));
}

void tst_DesktopNotifier::nothingWhileActiveOrSwitchedOff_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("option");
    // Each row has a single reason for silence: here the option is on, in the next row the window
    // is inactive.
    QTest::newRow("main window active") << true << true;
    QTest::newRow("option off") << false << false;
}

void tst_DesktopNotifier::nothingWhileActiveOrSwitchedOff()
{
    QFETCH(bool, active);
    QFETCH(bool, option);
    m_active = active;
    m_settings.desktopNotifications = option;
    DesktopNotifier notifier(m_settings, [this] { return m_active; });
    QVERIFY(!notifier.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("Hallo")));
    QVERIFY(!notifier.notifyNudge(QStringLiteral("anna"), false));
    QVERIFY(!notifier.notifyFileOffer(QStringLiteral("anna"), QStringLiteral("bild.png")));
    // A later one does arrive, so the bus had its chance to carry the earlier ones.
    m_active = false;
    m_settings.desktopNotifications = true;
    QVERIFY(notifier.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("jetzt")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notifications.size(), 1, 5000);
    // The wait above can end on any first arrival. Had one of the three earlier calls gone out, it
    // would stand here in place of this text.
    QCOMPARE(m_service->notifications.first().body, QStringLiteral("jetzt"));
}

void tst_DesktopNotifier::previewIsPlainAndCut_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("preview");
    const QString hundred(100, u'a');
    QTest::newRow("exactly 100 stays") << hundred << hundred;
    // The ellipsis counts towards the limit: 101 characters become 99 letters and the ellipsis,
    // 100 in all.
    QTest::newRow("101 cut to 100") << hundred + u'b' << QString(99, u'a') + u'…';
    // The colour table is not text, the paragraph break and the double space each become one
    // space, and the break at the end leaves nothing behind.
    QTest::newRow("rtf with colour and lines")
        << QStringLiteral("{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}\\cf1 rot\\par zweite  Zeile\\par}")
        << QStringLiteral("rot zweite Zeile");
    // The length counts in the text that was read, not in the RTF source: 150 letters give 99 and
    // the ellipsis, with no markup using up the room.
    QTest::newRow("rtf cut after reading")
        << QStringLiteral("{\\rtf1\\ansi {\\b ") + QString(150, u'x') + QStringLiteral("}\\par}")
        << QString(99, u'x') + u'…';
    // The picture's data must not show up as digits, and the letters around it join without a gap.
    QTest::newRow("picture left out") << QStringLiteral("{\\rtf1\\ansi a{\\pict\\pngblip\\picw1\\pich1 00}b\\par}")
                                      << QStringLiteral("ab");
}

void tst_DesktopNotifier::previewIsPlainAndCut()
{
    QFETCH(QString, body);
    QFETCH(QString, preview);
    QCOMPARE(DesktopNotifier::preview(body), preview);
    QVERIFY(DesktopNotifier::preview(body).size() <= DesktopNotifier::PreviewLength);
}

void tst_DesktopNotifier::nudgeAndFileOffer()
{
    DesktopNotifier notifier(m_settings, [this] { return m_active; });
    // For a nudge, true marks the sender as an administrator, which shows in the body.
    QVERIFY(notifier.notifyNudge(QStringLiteral("anna"), true));
    QVERIFY(notifier.notifyFileOffer(QStringLiteral("bernd"), QStringLiteral("urlaub.jpg")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notifications.size(), 2, 5000);
    QCOMPARE(m_service->notifications.at(0).body,
             QStringLiteral("anna (Administrator) hat Ihnen einen 'Nudge' gesendet"));
    QCOMPARE(m_service->notifications.at(1).summary, QStringLiteral("bernd"));
    QCOMPARE(m_service->notifications.at(1).body, QStringLiteral("Dateitransfer: urlaub.jpg"));
}

void tst_DesktopNotifier::clickRaisesOnlyForOwnNotifications()
{
    DesktopNotifier notifier(m_settings, [this] { return m_active; });
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    QVERIFY(notifier.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("Hallo")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notifications.size(), 1, 5000);
    const uint id = m_service->notifications.first().id;

    // An id that this notifier was not given must not raise the window.
    m_service->click(id + 100); // another program's notification
    m_service->click(id, QStringLiteral("other-action"));
    m_service->click(id);
    QVERIFY(activated.wait(5000));
    // The clicks are sent in order, so by the time the third is reported the first two have been
    // dealt with, and neither counted.
    QCOMPARE(activated.size(), 1);
    // Once closed, its id may be another program's: a late click counts no more.
    m_service->dismiss(id);
    m_service->click(id);
    QVERIFY(notifier.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("noch eine")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notifications.size(), 2, 5000);
    m_service->click(m_service->notifications.last().id);
    QVERIFY(activated.wait(5000));
    // One for each valid click. The late click went out before the last one and would have made it
    // three.
    QCOMPARE(activated.size(), 2);
}

// The result depends on the connection, not on the service: the same call gives true on a bus
// where nobody answers and false without a bus.
void tst_DesktopNotifier::withoutServiceNothingBreaks()
{
    m_service.reset(); // no notification service on the bus
    DesktopNotifier notifier(m_settings, [this] { return m_active; });
    QVERIFY(notifier.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("Hallo"))); // sent, refused
    // No bus at all: nothing is sent.
    DesktopNotifier offline(
        m_settings, [this] { return m_active; },
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zwtest"), QStringLiteral("zwtest-nobus")));
    QVERIFY(!offline.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("Hallo")));
    // The refusal comes back without harm; the next service that comes is used.
    m_service = std::make_unique<NotificationService>();
    QVERIFY(m_service->start());
    // Uses the notifier whose first call was refused, so a refusal must not switch it off for
    // good.
    QVERIFY(notifier.notifyMessage(QStringLiteral("anna"), false, QStringLiteral("wieder da")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->notifications.size(), 1, 5000);
}

QTEST_MAIN(tst_DesktopNotifier)
#include "tst_desktopnotifier.moc"
