#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/servertrust.h"
#include "client/core/settings.h"
#include "client/core/trustprompt.h"
#include "shared/cp1252.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingrelay.h"
#include "tests/support/serverfixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The client's encrypted connection against the real server core on real sockets:
// trust on first use, a changed certificate refused, a server without TLS, and
// what a capture of the wire shows (a relay between the two records every byte).
class tst_SecureSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstUseAskedThenRemembered();
    void declinedServerGetsNoLogin();
    void changedCertificateRefusedBeforeAnyText();
    void trustQuestionStopsTheConnectClock();
    void serverWithoutTls_data();
    void serverWithoutTls();
    void wireShowsNoSecretWhenEncrypted_data();
    void wireShowsNoSecretWhenEncrypted();
};

namespace {

const QString Password = QStringLiteral("Geheimnis-4711");
const QString Secret = QStringLiteral("Streng vertraulich: Treffen um neun am Brunnen");

class ScriptedTrust : public TrustPrompt
{
public:
    bool answer = true;
    bool hold = false; // keep the question open
    QStringList asked; // "address fingerprint"
    QList<QStringList> warnings;
    std::function<void(bool)> pending;

    void askTrust(const QString &address, const QString &fingerprint, std::function<void(bool)> done) override
    {
        asked << address + u' ' + fingerprint;
        if (hold)
            pending = std::move(done);
        else
            done(answer);
    }
    void warnChanged(const QString &address, const QString &remembered, const QString &offered,
                     std::function<void()> read) override
    {
        warnings << QStringList{address, remembered, offered};
        read();
    }
};

// The whole stream is TLS records (handshake, alert, cipher change or
// application data), each with its header: nothing in the clear besides them.
bool onlyTlsRecords(const QByteArray &stream)
{
    qsizetype at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 5)
            return false;
        const auto type = quint8(stream[at]);
        if (type < 20 || type > 23 || quint8(stream[at + 1]) != 3)
            return false;
        at += 5 + (qsizetype(quint8(stream[at + 3])) << 8 | quint8(stream[at + 4]));
    }
    return at == stream.size();
}

QString remembered(const QString &address)
{
    QSettings store = Settings::store();
    return ServerTrust::remembered(store, address);
}

} // namespace

struct SessionUnderTest
{
    ChatSession session;
    Dispatcher dispatcher;
    bool encrypted = false;
    ScriptedTrust trust;
    QSignalSpy status{&session, &ChatSession::statusTextChanged};
    QSignalSpy loginRequired{&session, &ChatSession::loginRequired};

    SessionUnderTest(quint16 port, bool encrypted)
    {
        session.setPort(port);
        this->encrypted = encrypted;
        session.setTrustPrompt(&trust);
        QObject::connect(&session, &ChatSession::messageReceived, &dispatcher, &Dispatcher::dispatchServerMessage);
        QObject::connect(&dispatcher, &Dispatcher::loginAnswerReceived, &session, &ChatSession::handleLoginAnswer);
    }
    QString lastStatus() const { return status.isEmpty() ? QString() : status.last().first().toString(); }
    void connectAs(const QString &name, const QString &password)
    {
        session.connectTo(LoginRequest{name, password, QStringLiteral("127.0.0.1"), encrypted});
    }
    // The connect watch sends the login once connected (trusted, when encrypted).
    bool sendLogin()
    {
        if (!QTest::qWaitFor([&] { return session.socketState() == TextSocket::State::Connected; }, 10000))
            return false;
        session.tickConnect();
        return session.loginTimerActive();
    }
};

void tst_SecureSession::init()
{
    QSettings store = Settings::store();
    store.remove(ServerTrust::settingsGroup());
}

void tst_SecureSession::cleanup()
{
    init();
}

void tst_SecureSession::firstUseAskedThenRemembered()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0); // the server routes by itself
    const QString fingerprint = server.core().tlsIdentity().fingerprint();
    for (int connection = 0; connection < 2; ++connection) {
        SessionUnderTest client(server.port(), true);
        client.connectAs(QStringLiteral("Anna"), Password);
        QVERIFY(client.sendLogin());
        // Asked once, with the fingerprint the server logs; the second time not at all.
        QCOMPARE(client.trust.asked, connection == 0 ? QStringList{"127.0.0.1 " + fingerprint} : QStringList{});
        QCOMPARE(remembered(QStringLiteral("127.0.0.1")), fingerprint);
        QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
        QCOMPARE(client.lastStatus(), QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
        client.session.logOut();
        QTRY_VERIFY_WITH_TIMEOUT(server.core().users().user(0).wscID == -1
                                     || !server.core().connections().isConnected(server.core().users().user(0).wscID),
                                 5000);
        server.core().checkConnections();
    }
    QCOMPARE(server.routedMessages().filter(QStringLiteral("login|Anna|")).size(), 2);
}

void tst_SecureSession::declinedServerGetsNoLogin()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    SessionUnderTest client(server.port(), true);
    client.trust.answer = false;
    client.connectAs(QStringLiteral("Anna"), Password);
    QTRY_COMPARE_WITH_TIMEOUT(client.loginRequired.size(), 1, 10000);
    QCOMPARE(client.trust.asked.size(), 1);
    QCOMPARE(client.lastStatus(), ChatSession::declinedStatusText());
    QCOMPARE(client.session.socketState(), TextSocket::State::Closed);
    QCOMPARE(remembered(QStringLiteral("127.0.0.1")), QString());
    server.core().receiveTick();
    QCOMPARE(server.routed(), 0);
}

void tst_SecureSession::changedCertificateRefusedBeforeAnyText()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    // Trusted before: the certificate of another server (another key pair).
    QTemporaryDir otherFolder;
    const QString trusted = TlsIdentity::loadOrMake(otherFolder.path()).fingerprint();
    {
        QSettings store = Settings::store();
        ServerTrust::remember(store, QStringLiteral("127.0.0.1"), trusted);
    }
    RecordingRelay relay(server.port());
    SessionUnderTest client(relay.port(), true);
    client.connectAs(QStringLiteral("Anna"), Password);
    QTRY_COMPARE_WITH_TIMEOUT(client.loginRequired.size(), 1, 10000);
    QCOMPARE(client.lastStatus(), ChatSession::changedCertificateStatusText());
    QCOMPARE(client.trust.asked, QStringList{}); // never asked again: refused
    QCOMPARE(client.trust.warnings,
             (QList<QStringList>{{"127.0.0.1", trusted, server.core().tlsIdentity().fingerprint()}}));
    QCOMPARE(remembered(QStringLiteral("127.0.0.1")), trusted);

    // No second, plain attempt: further connect ticks do nothing.
    for (int tick = 0; tick < ChatSession::ConnectGiveUpTicks + 2; ++tick)
        client.session.tickConnect();
    QCOMPARE(client.session.socketState(), TextSocket::State::Closed);
    QCOMPARE(relay.connections(), 1);
    // Only the handshake's records left the client; no login, no password.
    QVERIFY(!relay.toServer().isEmpty());
    QVERIFY(onlyTlsRecords(relay.toServer()));
    QVERIFY(!relay.toServer().contains("login"));
    QVERIFY(!relay.toServer().contains(Cp1252::encode(Password)));
    server.core().receiveTick();
    QCOMPARE(server.routed(), 0);
}

void tst_SecureSession::trustQuestionStopsTheConnectClock()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0);
    SessionUnderTest client(server.port(), true);
    client.trust.hold = true;
    client.connectAs(QStringLiteral("Anna"), Password);
    QTRY_VERIFY_WITH_TIMEOUT(client.session.isAskingTrust(), 10000);
    // The user reads the fingerprint for longer than the connect watch would wait.
    for (int tick = 0; tick < ChatSession::ConnectGiveUpTicks + 2; ++tick)
        client.session.tickConnect();
    QCOMPARE(client.loginRequired.size(), 0);
    QCOMPARE(client.session.socketState(), TextSocket::State::Connecting); // nothing may be sent yet
    QVERIFY(!client.session.loginTimerActive());
    client.trust.pending(true);
    QVERIFY(client.sendLogin());
    QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
}

void tst_SecureSession::serverWithoutTls_data()
{
    QTest::addColumn<bool>("serverSpeaks");
    QTest::newRow("silent server") << false;        // waits for a message end that never comes
    QTest::newRow("server sends plain text") << true; // as a server does that broadcasts to every connection
}

void tst_SecureSession::serverWithoutTls()
{
    QFETCH(bool, serverSpeaks);
    FakeServer plainOnly;
    if (serverSpeaks)
        connect(&plainOnly, &FakeServer::clientConnected, &plainOnly,
                [&plainOnly] { plainOnly.send(QStringLiteral("userlst|Bernd|true")); });
    RecordingRelay relay(plainOnly.port());
    SessionUnderTest client(relay.port(), true);
    client.connectAs(QStringLiteral("Anna"), Password);
    QTRY_COMPARE_WITH_TIMEOUT(client.loginRequired.size(), 1, TextSocket::HandshakeTimeoutMs + 5000);
    QCOMPARE(client.lastStatus(), QStringLiteral("Der Server unterstützt keine verschlüsselte Verbindung"));
    QCOMPARE(client.trust.asked, QStringList{});
    QCOMPARE(relay.connections(), 1);
    QVERIFY(!relay.toServer().contains("login"));
    QCOMPARE(plainOnly.messages(), QStringList{});

    // Only with encryption switched off does the login go out, in plain text.
    client.encrypted = false;
    client.connectAs(QStringLiteral("Anna"), Password);
    QVERIFY(client.sendLogin());
    QTRY_COMPARE_WITH_TIMEOUT(plainOnly.messages(), QStringList{"login|Anna|" + Password}, 5000);
    QCOMPARE(relay.connections(), 2);
}

void tst_SecureSession::wireShowsNoSecretWhenEncrypted_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("encrypted") << true;
    QTest::newRow("plain, for comparison") << false;
}

void tst_SecureSession::wireShowsNoSecretWhenEncrypted()
{
    QFETCH(bool, encrypted);
    ServerFixture server({{QStringLiteral("Anna"), Password, false}, {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(bernd);
    server.core().setTimerIntervals(10, 0, 0, 0);
    RecordingRelay relay(server.port());
    SessionUnderTest anna(relay.port(), encrypted);
    anna.connectAs(QStringLiteral("Anna"), Password);
    QVERIFY(anna.sendLogin());
    QTRY_VERIFY_WITH_TIMEOUT(anna.session.isOnline(), 5000);
    anna.session.sendData(QStringLiteral("message|") + Secret);
    // Bernd, on a plain connection, reads it: it did go over the relay, both ways.
    QVERIFY(bernd->waitFor(QStringLiteral("message|Anna|") + Secret + QStringLiteral("|false")));
    QTRY_VERIFY_WITH_TIMEOUT(relay.toClient().size() > Secret.size(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(anna.session.bytesReceived() > Secret.size(), 5000);

    const QByteArray password = Cp1252::encode(Password);
    const QByteArray secret = Cp1252::encode(Secret);
    QCOMPARE(relay.toServer().contains(password), !encrypted);
    QCOMPARE(relay.toServer().contains(secret), !encrypted);
    QCOMPARE(relay.toClient().contains(secret), !encrypted);
    QCOMPARE(relay.toServer().contains("login|Anna"), !encrypted);
    QCOMPARE(onlyTlsRecords(relay.toServer()) && onlyTlsRecords(relay.toClient()), encrypted);
}

int main(int argc, char *argv[])
{
    // The trusted fingerprints go to a settings folder of this run only.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication app(argc, argv);
    tst_SecureSession test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_securesession.moc"
