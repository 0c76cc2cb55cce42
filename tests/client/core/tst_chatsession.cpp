// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"

#include "tests/support/fakeserver.h"
#include "tests/support/socketoptions.h"

#include <QtTest>

// The connection lifecycle against a scripted server on a real socket. Server
// answers travel over the wire, through the receive loop and the dispatcher, as in
// the program; the timers' ticks are driven by hand where waiting for them would
// only cost time, and run for real in realTimersLogInAndNoticeTheLoss.
class tst_ChatSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginAccepted();
    void loginRefusedOrUnanswered_data();
    void loginRefusedOrUnanswered();
    void realTimersLogInAndNoticeTheLoss();
    void lostConnectionWhileOnline();
    void socketErrorGoesBackToLogin();
    void tenTicksWithoutConnection();
    void logOutSendsNothing();
    void receiveLoopCutsMessages_data();
    void receiveLoopCutsMessages();
    void receiveLoopRunsWhileOffline();
    void overflowGoesOffline();
    void sendWhileNotConnectedIsDropped();

private:
    // Connects, lets the connect watch send the login and checks it arrived.
    bool connectAndSendLogin();
    // The server sends `message` and then a probe; true once both went through the
    // receive loop, so whatever `message` does has been done.
    bool serverSends(const QString &message);
    // An empty string means no status so far; without the test, last() would be called on an empty
    // list.
    QString lastStatus() const { return m_status->isEmpty() ? QString() : m_status->last().first().toString(); }
    QStringList received() const;
    static LoginRequest login(const QString &name, const QString &password, const QString &address);

    // init() builds these anew for each test and cleanup() destroys them, so no connection, timer
    // or count carries over from one test to the next.
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<QSignalSpy> m_status;
    std::unique_ptr<QSignalSpy> m_loginRequired;
    std::unique_ptr<QSignalSpy> m_online;
    std::unique_ptr<QSignalSpy> m_received;
};

// Wires the session as a loop: its messageReceived goes to the dispatcher, whose
// loginAnswerReceived comes back to the session's handleLoginAnswer. Without these two connections
// a "login|accept" would arrive and change nothing.
void tst_ChatSession::init()
{
    m_server = std::make_unique<FakeServer>();
    m_session = std::make_unique<ChatSession>();
    // The port is known only once the server exists, and it must be set before a test calls
    // connectTo().
    m_session->setPort(m_server->port());
    m_dispatcher = std::make_unique<Dispatcher>();
    connect(m_session.get(), &ChatSession::messageReceived, m_dispatcher.get(), &Dispatcher::dispatchServerMessage);
    connect(m_dispatcher.get(), &Dispatcher::loginAnswerReceived, m_session.get(), &ChatSession::handleLoginAnswer);
    m_status = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::statusTextChanged);
    m_loginRequired = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::loginRequired);
    m_online = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::wentOnline);
    // Connected after the dispatcher, and Qt calls slots in the order of connection. By the time
    // this spy counts a message, the dispatcher has already been handed it.
    m_received = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::messageReceived);
}

// Takes everything down in the reverse order of init(), so the spies go before the objects they
// watch and the session closes while its server still exists.
void tst_ChatSession::cleanup()
{
    m_received.reset();
    m_online.reset();
    m_loginRequired.reset();
    m_status.reset();
    m_dispatcher.reset();
    m_session.reset();
    m_server.reset();
}

LoginRequest tst_ChatSession::login(const QString &name, const QString &password, const QString &address)
{
    return LoginRequest{name, password, address, false};
}

// Collects the first argument of each messageReceived so far, in order of arrival. Calling it
// again later gives a longer list, which lets a test poll it.
QStringList tst_ChatSession::received() const
{
    QStringList got;
    for (const auto &args : *m_received)
        got << args.first().toString();
    return got;
}

// Returns false at the first step that fails, so a test should stop on it with QVERIFY. The server
// must not have received a message before, since the last step waits for a count of exactly 1.
bool tst_ChatSession::connectAndSendLogin()
{
    m_session->connectTo(login(QStringLiteral("anna"), QStringLiteral("gehe im"), QStringLiteral("127.0.0.1")));
    if (!m_session->connectTimerActive())
        return false;
    // qWaitFor() runs the event loop, without which the socket could never report the connection.
    if (!QTest::qWaitFor([&] { return m_session->socketState() == TextSocket::State::Connected; }, 5000))
        return false;
    // Driven by hand, so that the test need not wait out the interval of the connect watch.
    m_session->tickConnect();
    return QTest::qWaitFor([&] { return m_server->messages().size() == 1; }, 5000);
}

// The count must grow by 2, one for `message` and one for the probe, so `message` has to be a
// single message. The stream keeps its order, so once the probe is in, `message` has been cut out
// before it.
bool tst_ChatSession::serverSends(const QString &message)
{
    const int before = int(m_received->size());
    m_server->send(message);
    m_server->send(QStringLiteral("probe"));
    return QTest::qWaitFor([&] { return m_received->size() >= before + 2; }, 5000);
}

void tst_ChatSession::loginAccepted()
{
    QVERIFY(connectAndSendLogin());
    // The fields are joined by bars, and the blank inside the password travels unchanged.
    QCOMPARE(m_server->messages(), QStringList{QStringLiteral("login|anna|gehe im")});
    QCOMPARE(lastStatus(), QStringLiteral("Verbunden... Sende Login Anforderung..."));
    // Sending the login hands over from the connect watch to the login timer: exactly one of the
    // two runs, and the tick count starts again at 0.
    QVERIFY(!m_session->connectTimerActive());
    QVERIFY(m_session->loginTimerActive());
    QCOMPARE(m_session->connectTicks(), quint16(0));
    // Small messages leave at once: the operating system's socket has TCP_NODELAY.
    auto *tcp = m_session->findChild<QTcpSocket *>();
    QVERIFY(tcp);
    QVERIFY(tcp->socketOption(QAbstractSocket::LowDelayOption).toInt() != 0);
    // A server that vanished without closing is noticed within about 90 s.
    QCOMPARE(keepAliveSettings(tcp->socketDescriptor()), QStringLiteral("keep-alive 60/10/3"));
    // A message the server does not acknowledge within 15 s ends the connection.
    unsigned int userTimeout = 0;
    socklen_t size = sizeof userTimeout;
    // Asks the operating system through the raw descriptor. The value is in milliseconds, and a
    // return of 0 means that the call succeeded and `userTimeout` was filled.
    QCOMPARE(getsockopt(int(tcp->socketDescriptor()), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &size), 0);
    QCOMPARE(userTimeout, 15000u);

    QVERIFY(serverSends(QStringLiteral("login|accept")));
    QCOMPARE(m_online->size(), 1);
    QCOMPARE(lastStatus(), QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
    QVERIFY(m_session->isOnline());
    // Acceptance is the second handover: the login timer stops and the connection check starts. A
    // login timer left running would end a session that is already online.
    QVERIFY(!m_session->loginTimerActive());
    QVERIFY(m_session->connectionCheckActive());
    m_session->tickConnectionCheck(); // still connected: nothing happens
    QCOMPARE(m_loginRequired->size(), 0);
    m_session->sendData(QStringLiteral("message|hallo"));
    // The login was message 1, so the chat message makes it 2.
    QTRY_COMPARE(m_server->messages().size(), 2);
    QCOMPARE(m_server->messages().last(), QStringLiteral("message|hallo"));
}

// Only the exact words count as an answer. "Accept" with a capital, "ok" and a missing field are
// treated like silence and leave the login timer to decide, while extra fields after "deny" do not
// weaken the refusal.
void tst_ChatSession::loginRefusedOrUnanswered_data()
{
    QTest::addColumn<QString>("answer"); // empty: the server stays silent
    QTest::addColumn<bool>("timeOut");   // the answer changes nothing; tmrLogin fires
    QTest::addColumn<QString>("status");
    const QString noAnswer = QStringLiteral("Der Server antwortet nicht auf die Login Anforderung...");
    QTest::newRow("deny") << "login|deny" << false
                          << "Der Server hat die Login Anforderung nicht akzeptiert... Falsches Passwort?";
    QTest::newRow("deny with extra fields")
        << "login|deny|x" << false << "Der Server hat die Login Anforderung nicht akzeptiert... Falsches Passwort?";
    QTest::newRow("answer neither: Accept") << "login|Accept" << true << noAnswer;
    QTest::newRow("answer neither: ok") << "login|ok" << true << noAnswer;
    QTest::newRow("answer missing") << "login" << true << noAnswer;
    QTest::newRow("no answer") << QString() << true << noAnswer;
}

// Both kinds of row must end alike: one return to the login, both timers off and the socket
// closed. Only the status text tells a refusal from a missing answer.
void tst_ChatSession::loginRefusedOrUnanswered()
{
    QFETCH(QString, answer);
    QFETCH(bool, timeOut);
    QFETCH(QString, status);
    QVERIFY(connectAndSendLogin());
    // Remembered after the login went out, so that an unrecognised answer which writes any status
    // at all is caught below.
    const int statusBefore = int(m_status->size());
    if (!answer.isEmpty())
        QVERIFY(serverSends(answer));
    if (timeOut) {
        // Nothing has changed: still waiting for the answer, still connected.
        QCOMPARE(m_status->size(), statusBefore);
        QVERIFY(m_session->loginTimerActive());
        QCOMPARE(m_session->socketState(), TextSocket::State::Connected);
        QCOMPARE(m_loginRequired->size(), 0);
        // Stands for the login timer running out, which would otherwise have to be waited for.
        m_session->tickLoginTimeout();
    }
    QCOMPARE(lastStatus(), status);
    QCOMPARE(m_loginRequired->size(), 1);
    QCOMPARE(m_online->size(), 0);
    QVERIFY(!m_session->loginTimerActive());
    QVERIFY(!m_session->connectionCheckActive());
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
    // The server learns of the closing over the wire, a little after the session has closed its
    // side, so this has to be polled.
    QTRY_VERIFY(!m_server->hasClient());
}

void tst_ChatSession::realTimersLogInAndNoticeTheLoss()
{
    // Uses the name "localhost" where the other tests give the numeric address, so resolving the
    // name is covered too.
    m_session->connectTo(login(QStringLiteral("bert"), QStringLiteral("pw"), QStringLiteral("localhost")));
    // The 1000 ms connect watch finds the connection and sends the login.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->messages(), QStringList{QStringLiteral("login|bert|pw")}, 5000);
    m_server->send(QStringLiteral("login|accept"));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->size(), 1, 5000);
    // Dropped only after wentOnline, because the connection watch starts with the acceptance.
    m_server->dropClient();
    // The 500 ms connection watch notices the loss.
    QTRY_COMPARE_WITH_TIMEOUT(m_loginRequired->size(), 1, 5000);
    QCOMPARE(lastStatus(), QStringLiteral("Sie wurden vom Server getrennt..."));
    QVERIFY(!m_session->isOnline());
}

void tst_ChatSession::lostConnectionWhileOnline()
{
    QVERIFY(connectAndSendLogin());
    QVERIFY(serverSends(QStringLiteral("login|accept")));
    QVERIFY(m_session->isOnline());
    m_server->dropClient();
    // PeerClosed is not yet Closed: the other side has gone, but the session keeps its own socket
    // until the next tick of the watch.
    QTRY_COMPARE(m_session->socketState(), TextSocket::State::PeerClosed);
    QCOMPARE(m_loginRequired->size(), 0); // noticed by the watch, not by the event
    // This tick does everything at once: it reports the loss, asks for a new login, stops the
    // watch and closes the socket.
    m_session->tickConnectionCheck();
    QCOMPARE(lastStatus(), QStringLiteral("Sie wurden vom Server getrennt..."));
    QCOMPARE(m_loginRequired->size(), 1);
    QVERIFY(!m_session->isOnline());
    QVERIFY(!m_session->connectionCheckActive());
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
}

void tst_ChatSession::socketErrorGoesBackToLogin()
{
    quint16 deadPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The inner scope closes the
        // listener again, so a connection to that port is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    m_session->setPort(deadPort);
    m_session->connectTo(login(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("127.0.0.1")));
    QTRY_COMPARE(m_loginRequired->size(), 1);
    QCOMPARE(lastStatus(), QStringLiteral("Es konnte keine Verbindung hergestellt werden..."));
    // Exactly one status: the failure must not be reported once by the socket error and again by a
    // later tick.
    QCOMPARE(m_status->size(), 1);
    QVERIFY(!m_session->connectTimerActive());
    QCOMPARE(m_session->connectTicks(), quint16(0));
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
}

void tst_ChatSession::tenTicksWithoutConnection()
{
    m_session->connectTo(login(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("127.0.0.1")));
    // The event loop never runs, so the connection never comes up and every tick finds none.
    for (int tick = 1; tick < ChatSession::ConnectGiveUpTicks; ++tick) {
        m_session->tickConnect();
        // Ticks 1 to ConnectGiveUpTicks - 1 are merely counted, without a status text or a return
        // to the login.
        QCOMPARE(m_session->connectTicks(), quint16(tick));
        QCOMPARE(m_loginRequired->size(), 0);
    }
    QVERIFY(m_status->isEmpty());
    // This tick reaches ConnectGiveUpTicks and ends the attempt.
    m_session->tickConnect();
    QCOMPARE(lastStatus(), QStringLiteral("Es konnte keine Verbindung hergestellt werden..."));
    QCOMPARE(m_loginRequired->size(), 1);
    QVERIFY(!m_session->connectTimerActive());
    // Back at 0, so the next attempt has its full number of ticks again.
    QCOMPARE(m_session->connectTicks(), quint16(0));
}

void tst_ChatSession::logOutSendsNothing()
{
    QVERIFY(connectAndSendLogin());
    QVERIFY(serverSends(QStringLiteral("login|accept")));
    // Created after the login, so it counts only what logOut() causes.
    QSignalSpy offline(m_session.get(), &ChatSession::wentOffline);
    m_session->logOut();
    QCOMPARE(offline.size(), 1);
    QCOMPARE(m_loginRequired->size(), 1);
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
    QVERIFY(!m_session->connectionCheckActive());
    QTRY_VERIFY(!m_server->hasClient());
    // Checked after the server has seen the connection end, when a farewell message would already
    // have arrived.
    QCOMPARE(m_server->messages().size(), 1); // only the login
}

void tst_ChatSession::receiveLoopCutsMessages_data()
{
    // Each piece is sent once the one before has arrived; the server's probe
    // "ende|||" follows the last one.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("two in one read") << QByteArrayList{"a|1|||b|2|||"} << QStringList{"a|1", "b|2", "ende"};
    // The terminator is "|||". Here two of its bars come with the first piece and the third alone,
    // so the cut must look at the joined bytes and not at single reads.
    QTest::newRow("split inside the terminator")
        << QByteArrayList{"message|x|y|false||", "|"} << QStringList{"message|x|y|false", "ende"};
    QTest::newRow("split in every field")
        << QByteArrayList{"mes", "sage|x", "|y|fal", "se|||"} << QStringList{"message|x|y|false", "ende"};
    // Six bars are two terminators with nothing between them. Such empty messages are not
    // reported: only "a" and the probe come out.
    QTest::newRow("lone terminators") << QByteArrayList{"||||||", "a|||"} << QStringList{"a", "ende"};
    // In windows-1252 the byte FC is ü and 80 is the euro sign. Read as UTF-8, neither would be
    // valid alone.
    QTest::newRow("windows-1252") << QByteArrayList{"message|J\xFCrgen|\x80|false|||"}
                                  << QStringList{QStringLiteral("message|Jürgen|€|false"), "ende"};
    // "b|" has no terminator and stays in the buffer. The probe "ende|||" completes it, so
    // "b|ende" arrives as one message.
    QTest::newRow("incomplete rest waits") << QByteArrayList{"a|||b|"} << QStringList{"a", "b|ende"};
    // The first three of the four bars are taken as the terminator. The fourth is left over and
    // becomes the start of the next message, "|ende".
    QTest::newRow("empty last field") << QByteArrayList{"kick|admin||||"} << QStringList{"kick|admin", "|ende"};
}

void tst_ChatSession::receiveLoopCutsMessages()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QStringList, messages);
    QVERIFY(connectAndSendLogin());
    // Compared with bytesReceived() for equality, which works because the server has sent nothing
    // before the first piece.
    qsizetype sent = 0;
    for (const QByteArray &piece : pieces) {
        m_server->sendRaw(piece);
        sent += piece.size();
        // Separate arrivals: the next piece leaves once this one is in (in the
        // buffer, or already cut out of it).
        QTRY_VERIFY(m_session->bytesReceived() == sent);
    }
    m_server->sendRaw("ende|||");
    // Waits for the count first. The full comparison below then shows the differing text when a
    // message was cut wrongly.
    QTRY_COMPARE(received().size(), messages.size());
    QCOMPARE(received(), messages);
}

// The login has been sent but not answered. Messages must be cut and reported in this state
// already, or the login answer itself could never get through.
void tst_ChatSession::receiveLoopRunsWhileOffline()
{
    QVERIFY(connectAndSendLogin());
    QVERIFY(!m_session->isOnline());
    m_server->sendRaw("kick|a|b|||");
    QTRY_COMPARE(m_received->size(), 1);
    QCOMPARE(m_session->isOnline(), false);
}

void tst_ChatSession::overflowGoesOffline()
{
    QVERIFY(connectAndSendLogin());
    QVERIFY(serverSends(QStringLiteral("login|accept")));
    // Without a terminator nothing can be cut out, so the bytes pile up until they exceed the
    // buffer's capacity. The extra 4096 put the total clearly over it.
    m_server->sendRaw(QByteArray(ReceiveBuffer::DefaultCapacity + 4096, 'x'));
    QTRY_COMPARE(m_loginRequired->size(), 1);
    QCOMPARE(lastStatus(), ChatSession::overflowStatusText());
    QVERIFY(!m_session->isOnline());
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
    // The rest must be thrown away, or it would be put in front of the first message of the next
    // connection.
    QCOMPARE(m_session->receiveBuffer().pendingSize(), 0);
}

void tst_ChatSession::sendWhileNotConnectedIsDropped()
{
    // Sent before there is a connection. A queued message would reach the server along with the
    // login, upsetting the count in connectAndSendLogin() and the final list.
    m_session->sendData(QStringLiteral("message|verloren"));
    QVERIFY(connectAndSendLogin());
    m_session->sendData(QStringLiteral("message|angekommen"));
    QTRY_COMPARE(m_server->messages().size(), 2);
    QCOMPARE(m_server->messages(),
             (QStringList{QStringLiteral("login|anna|gehe im"), QStringLiteral("message|angekommen")}));
}

// The session needs an event loop but no windows, so the test also runs without a display.
QTEST_GUILESS_MAIN(tst_ChatSession)
#include "tst_chatsession.moc"
