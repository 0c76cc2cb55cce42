#include "client/core/chatsession.h"

#include "fakeserver.h"

#include <QtTest>

class tst_ChatSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginAccepted();
    void loginAnswer_data();
    void loginAnswer();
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
    QString lastStatus() const { return m_status->isEmpty() ? QString() : m_status->last().first().toString(); }

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<QSignalSpy> m_status;
    std::unique_ptr<QSignalSpy> m_loginRequired;
    std::unique_ptr<QSignalSpy> m_online;
    std::unique_ptr<QSignalSpy> m_received;
};

void tst_ChatSession::init()
{
    m_server = std::make_unique<FakeServer>();
    m_session = std::make_unique<ChatSession>();
    m_session->setPort(m_server->port());
    m_status = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::statusTextChanged);
    m_loginRequired = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::loginRequired);
    m_online = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::wentOnline);
    m_received = std::make_unique<QSignalSpy>(m_session.get(), &ChatSession::messageReceived);
}

void tst_ChatSession::cleanup()
{
    m_received.reset();
    m_online.reset();
    m_loginRequired.reset();
    m_status.reset();
    m_session.reset();
    m_server.reset();
}

bool tst_ChatSession::connectAndSendLogin()
{
    m_session->prepareConnect(QStringLiteral("anna"), QStringLiteral("gehe im"), QStringLiteral("127.0.0.1"));
    if (!m_session->connectTimerActive())
        return false;
    m_session->startConnecting();
    if (!QTest::qWaitFor([&] { return m_session->socketState() == TextSocket::State::Connected; }, 5000))
        return false;
    m_session->tickConnect();
    return QTest::qWaitFor([&] { return m_server->messages().size() == 1; }, 5000);
}

void tst_ChatSession::loginAccepted()
{
    QVERIFY(connectAndSendLogin());
    QCOMPARE(m_server->messages(), QStringList{QStringLiteral("login|anna|gehe im")});
    QCOMPARE(lastStatus(), QStringLiteral("Verbunden... Sende Login Anforderung..."));
    QVERIFY(!m_session->connectTimerActive());
    QVERIFY(m_session->loginTimerActive());
    QCOMPARE(m_session->connectTicks(), quint16(0));

    connect(m_session.get(), &ChatSession::messageReceived, m_session.get(), [this](const QString &m) {
        if (m.startsWith(QStringLiteral("login|")))
            m_session->handleLoginAnswer(m.mid(6));
    });
    m_server->send(QStringLiteral("login|accept"));
    QTRY_COMPARE(m_online->size(), 1);
    QCOMPARE(lastStatus(), QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
    QVERIFY(m_session->isOnline());
    QVERIFY(!m_session->loginTimerActive());
    QVERIFY(m_session->connectionCheckActive());
    m_session->tickConnectionCheck(); // still connected: nothing happens
    QCOMPARE(m_loginRequired->size(), 0);
    m_session->sendData(QStringLiteral("message|hallo"));
    QTRY_COMPARE(m_server->messages().size(), 2);
    QCOMPARE(m_server->messages().last(), QStringLiteral("message|hallo"));
}

void tst_ChatSession::loginAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("timeOut");
    QTest::addColumn<QString>("status");
    QTest::newRow("deny") << "deny" << false
                          << "Der Server hat die Login Anforderung nicht akzeptiert... Falsches Passwort?";
    QTest::newRow("neither accept nor deny, then time-out") << "Accept" << true
                                                            << "Der Server antwortet nicht auf die Login Anforderung...";
    QTest::newRow("no answer") << QString() << true << "Der Server antwortet nicht auf die Login Anforderung...";
}

void tst_ChatSession::loginAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, timeOut);
    QFETCH(QString, status);
    QVERIFY(connectAndSendLogin());
    if (!answer.isNull()) {
        const int before = m_status->size();
        m_session->handleLoginAnswer(answer);
        if (timeOut) {
            // An answer that is neither changes nothing.
            QCOMPARE(m_status->size(), before);
            QVERIFY(m_session->loginTimerActive());
            QCOMPARE(m_session->socketState(), TextSocket::State::Connected);
        }
    }
    if (timeOut)
        m_session->tickLoginTimeout();
    QCOMPARE(lastStatus(), status);
    QCOMPARE(m_loginRequired->size(), 1);
    QCOMPARE(m_online->size(), 0);
    QVERIFY(!m_session->loginTimerActive());
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
}

void tst_ChatSession::lostConnectionWhileOnline()
{
    QVERIFY(connectAndSendLogin());
    m_session->handleLoginAnswer(QStringLiteral("accept"));
    QVERIFY(m_session->isOnline());
    m_server->dropClient();
    QTRY_COMPARE(m_session->socketState(), TextSocket::State::PeerClosed);
    QCOMPARE(m_loginRequired->size(), 0); // noticed by the watch, not by the event
    m_session->tickConnectionCheck();
    QCOMPARE(lastStatus(), QStringLiteral("Sie wurden vom Server getrennt..."));
    QCOMPARE(m_loginRequired->size(), 1);
    QVERIFY(!m_session->isOnline());
    QVERIFY(!m_session->connectionCheckActive());
}

void tst_ChatSession::socketErrorGoesBackToLogin()
{
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    m_session->setPort(deadPort);
    m_session->prepareConnect(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    m_session->startConnecting();
    QTRY_COMPARE(m_loginRequired->size(), 1);
    QCOMPARE(lastStatus(), QStringLiteral("Es konnte keine Verbindung hergestellt werden..."));
    QVERIFY(!m_session->connectTimerActive());
    QCOMPARE(m_session->connectTicks(), quint16(0));
}

void tst_ChatSession::tenTicksWithoutConnection()
{
    m_session->prepareConnect(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    // No connection is ever started, so every tick finds none.
    for (int tick = 1; tick < ChatSession::ConnectGiveUpTicks; ++tick) {
        m_session->tickConnect();
        QCOMPARE(m_session->connectTicks(), quint16(tick));
        QCOMPARE(m_loginRequired->size(), 0);
    }
    QVERIFY(m_status->isEmpty());
    m_session->tickConnect();
    QCOMPARE(lastStatus(), QStringLiteral("Es konnte keine Verbindung hergestellt werden..."));
    QCOMPARE(m_loginRequired->size(), 1);
    QVERIFY(!m_session->connectTimerActive());
    QCOMPARE(m_session->connectTicks(), quint16(0));
}

void tst_ChatSession::logOutSendsNothing()
{
    QVERIFY(connectAndSendLogin());
    m_session->handleLoginAnswer(QStringLiteral("accept"));
    QSignalSpy offline(m_session.get(), &ChatSession::wentOffline);
    m_session->logOut();
    QCOMPARE(offline.size(), 1);
    QCOMPARE(m_loginRequired->size(), 1);
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
    QTRY_VERIFY(!m_server->hasClient());
    QCOMPARE(m_server->messages().size(), 1); // only the login
}

void tst_ChatSession::receiveLoopCutsMessages_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("two in one read") << QByteArrayList{"a|1|||b|2|||"} << QStringList{"a|1", "b|2"};
    QTest::newRow("split inside the terminator") << QByteArrayList{"message|x|y|false||", "|"}
                                                 << QStringList{"message|x|y|false"};
    QTest::newRow("lone terminators") << QByteArrayList{"||||||", "a|||"} << QStringList{"a"};
    QTest::newRow("windows-1252") << QByteArrayList{"message|J\xFCrgen|\x80|false|||"}
                                  << QStringList{QStringLiteral("message|Jürgen|€|false")};
    QTest::newRow("incomplete rest waits") << QByteArrayList{"a|||b|"} << QStringList{"a"};
}

void tst_ChatSession::receiveLoopCutsMessages()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QStringList, messages);
    QVERIFY(connectAndSendLogin());
    for (const QByteArray &piece : pieces) {
        m_server->sendRaw(piece);
        QTest::qWait(30); // separate arrivals
    }
    QTRY_COMPARE(m_received->size(), messages.size());
    QTest::qWait(60); // nothing more comes
    QStringList got;
    for (const auto &args : *m_received)
        got << args.first().toString();
    QCOMPARE(got, messages);
}

void tst_ChatSession::receiveLoopRunsWhileOffline()
{
    QVERIFY(connectAndSendLogin());
    m_server->sendRaw("kick|a|b|||");
    QTRY_COMPARE(m_received->size(), 1);
    QCOMPARE(m_session->isOnline(), false);
}

void tst_ChatSession::overflowGoesOffline()
{
    QVERIFY(connectAndSendLogin());
    m_session->handleLoginAnswer(QStringLiteral("accept"));
    m_server->sendRaw(QByteArray(ReceiveBuffer::DefaultCapacity + 4096, 'x'));
    QTRY_COMPARE(m_loginRequired->size(), 1);
    QVERIFY(lastStatus().startsWith(QStringLiteral("Der Server hat eine zu lange Nachricht gesendet")));
    QVERIFY(!m_session->isOnline());
    QCOMPARE(m_session->socketState(), TextSocket::State::Closed);
    QCOMPARE(m_session->receiveBuffer().pendingSize(), 0);
}

void tst_ChatSession::sendWhileNotConnectedIsDropped()
{
    m_session->sendData(QStringLiteral("message|verloren"));
    QVERIFY(connectAndSendLogin());
    QTest::qWait(50);
    QCOMPARE(m_server->messages(), QStringList{QStringLiteral("login|anna|gehe im")});
}

QTEST_GUILESS_MAIN(tst_ChatSession)
#include "tst_chatsession.moc"
