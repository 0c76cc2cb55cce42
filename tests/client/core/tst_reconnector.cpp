// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/reconnector.h"

#include "tests/support/fakeserver.h"

#include <QtTest>

// The reconnection's schedule and its decisions. The schedule is checked as numbers;
// the decisions against a real session on a scripted server, whose login answers
// and losses travel over the wire and through the dispatcher as in the program.
class tst_Reconnector : public QObject
{
    Q_OBJECT
private slots:
    void schedule_data();
    void schedule();
    void jitterStaysInBounds();
    void stopReasons_data();
    void stopReasons();

    // Qt Test calls init() and cleanup() around each test function and each data row, so no
    // session or delay carries over.
    void init();
    void cleanup();
    void lossCountsDownAndReturns();
    void failedAttemptsBackOff();
    void stopsAndShowsLogin_data();
    void stopsAndShowsLogin();
    void kickNoticeAfterTheLossStops();
    void optionOffShowsLogin();
    void neverOnlineShowsLogin();
    void networkBackTriesAtOnce();

private:
    // The helpers return a bool for the caller's QVERIFY: a failed QVERIFY inside them would leave
    // just the helper, not the test.
    bool logIn();
    bool loseConnection();
    QStringList statuses() const;

    // Built in this order and torn down in reverse, since the reconnector refers to the session
    // and the dispatcher asks it for its name.
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<Reconnector> m_reconnector;
    // Read through a callback, so a test can switch the option while a session is running.
    bool m_enabled = true;
    std::unique_ptr<QSignalSpy> m_notices;
    std::unique_ptr<QSignalSpy> m_dialog;
    std::unique_ptr<QSignalSpy> m_status;
};

// The delay doubles from one second. The sixth step would be 32000 ms and is cut to 30000; by the
// hundredth, plain doubling would have overflowed an int.
void tst_Reconnector::schedule_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("baseMs");
    QTest::newRow("first") << 0 << 1000;
    QTest::newRow("second") << 1 << 2000;
    QTest::newRow("third") << 2 << 4000;
    QTest::newRow("fourth") << 3 << 8000;
    QTest::newRow("fifth") << 4 << 16000;
    QTest::newRow("sixth is the cap") << 5 << 30000;
    QTest::newRow("hundredth stays at the cap") << 99 << 30000;
}

// The random value from 0 to 1 maps to a factor from 0.8 to 1.2, so the first delay lies between
// 800 and 1200 ms. The cap applies before it: the longest delay is 36000 ms, not 30000.
void tst_Reconnector::schedule()
{
    QFETCH(int, attempt);
    QFETCH(int, baseMs);
    QCOMPARE(Reconnector::baseDelayMs(attempt), baseMs);
    QCOMPARE(Reconnector::delayMs(attempt, 0.0), int(baseMs * 0.8));
    QCOMPARE(Reconnector::delayMs(attempt, 0.5), baseMs);
    QCOMPARE(Reconnector::delayMs(attempt, 1.0), int(baseMs * 1.2));
}

void tst_Reconnector::jitterStaysInBounds()
{
    // The program's own random source: every delay within ±20 %, and spread, not fixed.
    QSet<int> seen;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const int base = Reconnector::baseDelayMs(attempt);
        for (int i = 0; i < 200; ++i) {
            const int delay = Reconnector::delayMs(attempt, QRandomGenerator::global()->generateDouble());
            QVERIFY2(delay >= base * 0.8 && delay <= base * 1.2, qPrintable(QString::number(delay)));
            // Counts the different delays of one capped step, where the range runs from 24000 to
            // 36000 ms. A fixed delay would leave a single value in the set.
            if (attempt == 6)
                seen.insert(delay);
        }
    }
    QVERIFY(seen.size() > 50);
}

// Trouble with the connection leads to another attempt. A refusal, a certificate or trust problem,
// a takeover or a logout stops, since repeating the same login would not help or is not wanted.
void tst_Reconnector::stopReasons_data()
{
    QTest::addColumn<SessionEnd>("reason");
    QTest::addColumn<bool>("stops");
    QTest::newRow("no connection") << SessionEnd::NoConnection << false;
    QTest::newRow("no login answer") << SessionEnd::NoLoginAnswer << false;
    QTest::newRow("disconnected") << SessionEnd::Disconnected << false;
    QTest::newRow("overflow") << SessionEnd::Overflow << false;
    QTest::newRow("login refused") << SessionEnd::LoginRefused << true;
    QTest::newRow("no TLS") << SessionEnd::NoTls << true;
    QTest::newRow("trust declined") << SessionEnd::TrustDeclined << true;
    QTest::newRow("certificate changed") << SessionEnd::CertificateChanged << true;
    QTest::newRow("taken over") << SessionEnd::TakenOver << true;
    QTest::newRow("logged out") << SessionEnd::LoggedOut << true;
}

void tst_Reconnector::stopReasons()
{
    QFETCH(SessionEnd, reason);
    QFETCH(bool, stops);
    QCOMPARE(Reconnector::stopsReconnecting(reason), stops);
}

// Wires the parts together: the session's messages go to the dispatcher, which hands login answers
// back to the session and removals to the reconnector.
void tst_Reconnector::init()
{
    // optionOffShowsLogin() clears the flag, and the test object is shared by the tests.
    m_enabled = true;
    m_server = std::make_unique<FakeServer>();
    m_session = std::make_unique<ChatSession>();
    m_session->setPort(m_server->port());
    m_dispatcher = std::make_unique<Dispatcher>(nullptr, [this] { return m_session->ownName(); });
    connect(m_session.get(), &ChatSession::messageReceived, m_dispatcher.get(), &Dispatcher::dispatchServerMessage);
    connect(m_dispatcher.get(), &Dispatcher::loginAnswerReceived, m_session.get(), &ChatSession::handleLoginAnswer);
    m_reconnector = std::make_unique<Reconnector>(*m_session, [this] { return m_enabled; });
    connect(m_dispatcher.get(), &Dispatcher::removedByAdministrator, m_reconnector.get(),
            &Reconnector::onRemovedByAdministrator);
    // The shortest delays, so the attempts come quickly.
    m_reconnector->setJitterSource([] { return 0.0; });
    // The spies exist before the login starts, so the indexes in the tests count from the first
    // signal.
    m_notices = std::make_unique<QSignalSpy>(m_reconnector.get(), &Reconnector::notice);
    m_dialog = std::make_unique<QSignalSpy>(m_reconnector.get(), &Reconnector::loginDialogRequired);
    m_status = std::make_unique<QSignalSpy>(m_reconnector.get(), &Reconnector::statusTextChanged);
}

// Also runs after a failed test. The spies go first, then the reconnector before the session it
// refers to. The server may already be null when a test has taken it away, which reset() accepts.
void tst_Reconnector::cleanup()
{
    m_status.reset();
    m_dialog.reset();
    m_notices.reset();
    m_reconnector.reset();
    m_dispatcher.reset();
    m_session.reset();
    m_server.reset();
}

// Gathers the text of each status change so far, oldest first, so last() is the one shown now.
QStringList tst_Reconnector::statuses() const
{
    QStringList texts;
    for (const auto &args : *m_status)
        texts << args.first().toString();
    return texts;
}

// Performs a full login over the socket and returns true once the session is online.
bool tst_Reconnector::logIn()
{
    const LoginRequest request{QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"), false};
    // Comes before connectTo(), so the reconnector knows the request before any outcome arrives.
    // Its later attempts repeat this request.
    m_reconnector->loginStarted(request);
    m_session->connectTo(request);
    if (!QTest::qWaitFor([&] { return m_server->messages().contains(QStringLiteral("login|anna|pw")); }, 5000))
        return false;
    // Later tests wait for the same login text again. Without clearing, the first login would
    // satisfy them before an attempt was made.
    m_server->clearMessages();
    m_server->send(QStringLiteral("login|accept"));
    return QTest::qWaitFor([&] { return m_session->isOnline(); }, 5000);
}

// Closes the connection from the server's side and returns true once the reconnector is waiting
// for its next attempt.
bool tst_Reconnector::loseConnection()
{
    m_server->dropClient();
    return QTest::qWaitFor([&] { return m_reconnector->isWaiting(); }, 5000);
}

void tst_Reconnector::lossCountsDownAndReturns()
{
    QVERIFY(logIn());
    QVERIFY(loseConnection());
    QCOMPARE(m_notices->size(), 1);
    QCOMPARE(m_notices->at(0).first().toString(), QStringLiteral("Verbindung zum Server verloren"));
    QCOMPARE(m_dialog->size(), 0);
    // The first attempt after 80 % of a second: the countdown says 1 s.
    QVERIFY(m_reconnector->remainingMs() <= 800);
    // The countdown rounds up: at most 800 ms remain, shown as 1 s rather than 0 s.
    QCOMPARE(statuses().last(), QStringLiteral("Verbindung verloren – neuer Versuch in 1 s"));

    // The attempt repeats the last login by itself; the server accepts it.
    QVERIFY(QTest::qWaitFor([&] { return m_server->messages().contains(QStringLiteral("login|anna|pw")); }, 5000));
    // The waiting ends when the attempt starts, before the server has answered it.
    QVERIFY(!m_reconnector->isWaiting());
    m_server->send(QStringLiteral("login|accept"));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isOnline(), 5000);
    QCOMPARE(m_notices->size(), 2);
    QCOMPARE(m_notices->at(1).first().toString(), QStringLiteral("Verbindung wiederhergestellt"));
    QVERIFY(!m_reconnector->isReconnecting());
    // Success sets the count back, so the next loss begins again with the shortest step.
    QCOMPARE(m_reconnector->nextAttempt(), 0);
    QCOMPARE(m_dialog->size(), 0);
}

void tst_Reconnector::failedAttemptsBackOff()
{
    QVERIFY(logIn());
    const quint16 port = m_server->port();
    // The server goes away: every attempt is refused at once.
    m_server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnector->isWaiting(), 5000);
    // nextAttempt() is already one ahead while waiting: 1 during the first delay, 2 during the
    // second, 3 during the third.
    QCOMPARE(m_reconnector->nextAttempt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnector->nextAttempt() == 2 && m_reconnector->isWaiting(), 5000);
    // The second delay is 2 s less 20 %, so between 1 and 1.6 s remain; the countdown says 2 s.
    QVERIFY(m_reconnector->remainingMs() > 1000 && m_reconnector->remainingMs() <= 1600);
    QVERIFY(statuses().contains(QStringLiteral("Verbindung verloren – neuer Versuch in 2 s")));
    // "Jetzt verbinden" does not wait.
    m_reconnector->connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnector->nextAttempt() == 3 && m_reconnector->isWaiting(), 3000);
    // The third delay is 4 s less 20 %, so 3200 ms. More than 2000 ms left cannot come from the
    // second one, which lasts 1600 ms at most.
    QVERIFY(m_reconnector->remainingMs() > 2000);
    QCOMPARE(m_notices->size(), 1); // one notice for the loss, not one per attempt
    QCOMPARE(m_dialog->size(), 0);
    Q_UNUSED(port);
}

void tst_Reconnector::stopsAndShowsLogin_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("kick") << QStringLiteral("kick");
    QTest::newRow("ban") << QStringLiteral("ban");
    QTest::newRow("wrong password on the attempt") << QStringLiteral("deny");
    // The same "login|deny" as in the row above, but received while online, where it means that
    // the login was taken over.
    QTest::newRow("taken over while online") << QStringLiteral("deny online");
    QTest::newRow("log out while waiting") << QStringLiteral("logout");
}

// Ends the session in five ways and expects the same result each time: the login dialog once, no
// waiting and no further attempt.
void tst_Reconnector::stopsAndShowsLogin()
{
    QFETCH(QString, how);
    QVERIFY(logIn());
    // Both the removal message and the loss reach the client here, and together they must lead to
    // one dialog.
    if (how == QLatin1String("kick") || how == QLatin1String("ban")) {
        // The server tells the target before it closes the connection.
        m_server->send(how + QStringLiteral("|admin|anna"));
        m_server->dropClient();
    } else if (how == QLatin1String("deny online")) {
        m_server->send(QStringLiteral("login|deny"));
    } else if (how == QLatin1String("deny")) {
        QVERIFY(loseConnection());
        // logIn() has cleared the messages, so this matches the login sent by the automatic
        // attempt, which the server then refuses.
        QVERIFY(QTest::qWaitFor([&] { return m_server->messages().contains(QStringLiteral("login|anna|pw")); }, 5000));
        m_server->send(QStringLiteral("login|deny"));
    } else {
        QVERIFY(loseConnection());
        m_session->logOut();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->size(), 1, 5000);
    QVERIFY(!m_reconnector->isWaiting());
    QVERIFY(!m_reconnector->isReconnecting());
    // Nothing more is tried.
    m_server->clearMessages();
    // Longer than the first delay of 800 ms, so an attempt still scheduled would have sent its
    // login by now.
    QTest::qWait(1500);
    QCOMPARE(m_server->messages(), QStringList());
    QCOMPARE(m_dialog->size(), 1);
}

// The reverse order: the reconnector is already waiting when the removal becomes known. The slot
// is called directly because the connection that would carry the message is gone.
void tst_Reconnector::kickNoticeAfterTheLossStops()
{
    QVERIFY(logIn());
    QVERIFY(loseConnection());
    // A kick of somebody else changes nothing; the own one ends the waiting.
    m_reconnector->onRemovedByAdministrator(QStringLiteral("bernd"));
    QVERIFY(m_reconnector->isWaiting());
    m_reconnector->onRemovedByAdministrator(QStringLiteral("anna"));
    QVERIFY(!m_reconnector->isWaiting());
    // Checked without waiting: the dialog is requested within the call itself.
    QCOMPARE(m_dialog->size(), 1);
}

void tst_Reconnector::optionOffShowsLogin()
{
    QVERIFY(logIn());
    // Switched off after the login, so the option has to be asked when the loss happens, not when
    // the session starts.
    m_enabled = false;
    m_server->dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->size(), 1, 5000);
    QVERIFY(!m_reconnector->isWaiting());
    QCOMPARE(m_notices->size(), 0);
}

void tst_Reconnector::neverOnlineShowsLogin()
{
    // A first login that finds no server goes back to the dialog as before.
    m_server.reset();
    const LoginRequest request{QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"), false};
    m_reconnector->loginStarted(request);
    m_session->connectTo(request);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->size(), 1, 5000);
    // Attempts are repeated only for a session that has been online; a first login that fails
    // stops here, without a notice of a loss.
    QVERIFY(!m_reconnector->isWaiting());
    QCOMPARE(m_notices->size(), 0);
}

void tst_Reconnector::networkBackTriesAtOnce()
{
    QVERIFY(logIn());
    // The longest delays this time: 1200 ms before the first attempt and 2400 ms before the
    // second, which leaves a clear wait to cut short.
    m_reconnector->setJitterSource([] { return 1.0; });
    m_server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnector->nextAttempt() == 2 && m_reconnector->isWaiting(), 5000);
    const qint64 before = m_reconnector->remainingMs();
    QVERIFY(before > 1500);
    m_reconnector->networkBack();
    // The attempt ran at once: it was refused and the next, longer delay began.
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnector->nextAttempt() == 3, 1000);
}

// A QCoreApplication is enough: sockets and timers need its event loop, but no window is shown.
QTEST_GUILESS_MAIN(tst_Reconnector)
#include "tst_reconnector.moc"
