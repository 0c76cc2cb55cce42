// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/servertrust.h"
#include "client/core/settings.h"
#include "client/core/trustprompt.h"
#include "shared/cp1252.h"
#include "shared/ports.h"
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
    // Qt Test calls init() before and cleanup() after each test function, and for each row of a
    // table, so no test sees the fingerprints another one stored.
    void init();
    void cleanup();
    void firstUseAskedThenRemembered();
    void declinedServerGetsNoLogin();
    void changedCertificateRefusedBeforeAnyText();
    void trustQuestionStopsTheConnectClock();
    void trustIsPerPort();
    void changedCertificateTrustedWhenConfirmed();
    void forgottenServerIsAskedAgain();
    void chatPortEntriesKeepTheirKey();
    void serverWithoutTls_data();
    void serverWithoutTls();
    void wireShowsNoSecretWhenEncrypted_data();
    void wireShowsNoSecretWhenEncrypted();
};

namespace {

// Searched for byte by byte in the captured streams, so it must be distinctive enough not to turn
// up in encrypted data by chance.
const QString Password = QStringLiteral("Geheimnis-4711");
// Its length also serves as the least number of bytes to wait for before a capture is examined.
const QString Secret = QStringLiteral("Streng vertraulich: Treffen um neun am Brunnen");

// Answers the two trust questions from fields the test sets beforehand and records each question,
// so a test can also prove that none was asked.
class ScriptedTrust : public TrustPrompt
{
public:
    // A first use is accepted unless the test says otherwise.
    bool answer = true;
    // False by default, so a changed certificate is refused unless the test opts in.
    bool trustNew = false;       // the answer to the changed-certificate warning
    bool hold = false;           // keep the question open
    QStringList asked;           // "server fingerprint"
    QList<QStringList> warnings; // server, remembered, offered, settings file
    // The callback of the question held open. It is empty until askTrust() runs with hold set, and
    // calling it before then would throw.
    std::function<void(bool)> pending;

    // Without hold the answer is given before this function returns, so the session must cope with
    // being called back from inside its own question.
    void askTrust(const QString &address, const QString &fingerprint, std::function<void(bool)> done) override
    {
        // Recorded before answering, so a question held open is in the list too.
        asked << address + u' ' + fingerprint;
        if (hold)
            pending = std::move(done);
        else
            done(answer);
    }
    // Always answers at once: hold applies to the first-use question only.
    void warnChanged(const QString &server, const QString &remembered, const QString &offered,
                     const QString &settingsFile, std::function<void(bool)> answerWarning) override
    {
        warnings << QStringList{server, remembered, offered, settingsFile};
        answerWarning(trustNew);
    }
};

// The whole stream is TLS records (handshake, alert, cipher change or
// application data), each with its header: nothing in the clear besides them.
bool onlyTlsRecords(const QByteArray &stream)
{
    // Walks from record to record. A header has five bytes: the type, two for the version and two
    // for the length, high byte first.
    qsizetype at = 0;
    while (at < stream.size()) {
        // Too few bytes for another header: a cut-off record, or something that is no record at
        // all.
        if (stream.size() - at < 5)
            return false;
        const auto type = quint8(stream[at]);
        // Clear text fails here on its first byte: the l of login is 108, outside 20 to 23.
        if (type < 20 || type > 23 || quint8(stream[at + 1]) != 3)
            return false;
        // Skips header and content. With length bytes 1 and 2 the content is 1 << 8 | 2 = 258
        // bytes, so at moves on by 263. Without the quint8 casts, a byte above 127 could turn
        // negative where char is signed.
        at += 5 + (qsizetype(quint8(stream[at + 3])) << 8 | quint8(stream[at + 4]));
    }
    // A last record cut short puts at beyond the end and gives false. An empty stream gives true,
    // so a caller that expects traffic must check for that separately.
    return at == stream.size();
}

// Opens the settings afresh on each call, so a test sees what was stored rather than what a client
// object holds in memory. The result is empty when nothing is remembered for the port.
QString remembered(quint16 port)
{
    QSettings store = Settings::store();
    return ServerTrust::remembered(store, QStringLiteral("127.0.0.1"), port);
}

QString settingsFile()
{
    return Settings::store().fileName();
}

// How the prompt names a test server: its address and (not the chat port) port.
QString shown(quint16 port)
{
    // Right only for ports other than the chat port, whose entries carry no port.
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace

// One client without a window. Messages go from the session to the dispatcher, and the login
// answer found there goes back to the session. A test calls connectAs(), then sendLogin(), and
// then waits for isOnline().
struct SessionUnderTest
{
    ChatSession session;
    Dispatcher dispatcher;
    // Read at each connectAs(), so a test may switch it between two connections of the same
    // client.
    bool encrypted = false;
    ScriptedTrust trust;
    // The spies take the session's address in their initialisers, so they must be declared after
    // it. They listen before the constructor body runs and miss no signal of a connection.
    QSignalSpy status{&session, &ChatSession::statusTextChanged};
    QSignalSpy loginRequired{&session, &ChatSession::loginRequired};

    SessionUnderTest(quint16 port, bool encrypted)
    {
        session.setPort(port);
        // The parameter hides the member of the same name, hence this->.
        this->encrypted = encrypted;
        session.setTrustPrompt(&trust);
        QObject::connect(&session, &ChatSession::messageReceived, &dispatcher, &Dispatcher::dispatchServerMessage);
        QObject::connect(&dispatcher, &Dispatcher::loginAnswerReceived, &session, &ChatSession::handleLoginAnswer);
    }
    // Empty as long as no status has been reported, since last() must not be called on an empty
    // spy.
    QString lastStatus() const { return status.isEmpty() ? QString() : status.last().first().toString(); }
    void connectAs(const QString &name, const QString &password)
    {
        session.connectTo(LoginRequest{name, password, QStringLiteral("127.0.0.1"), encrypted});
    }
    // The connect watch sends the login once connected (trusted, when encrypted).
    bool sendLogin()
    {
        // Keeps the event loop running while it waits, which the sockets need. It also ends in
        // false when the connection is refused, after the full ten seconds.
        if (!QTest::qWaitFor([&] { return session.socketState() == TextSocket::State::Connected; }, 10000))
            return false;
        // Ticks by hand instead of waiting for the session's own timer.
        session.tickConnect();
        // A running login timer means the login is out and its answer awaited. That is not yet
        // being online, so callers wait for isOnline() afterwards.
        return session.loginTimerActive();
    }
};

void tst_SecureSession::init()
{
    // Removing the group deletes every entry below it. A leftover fingerprint would turn a first
    // use into a known or a changed server if a port number came up again.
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
    // Each round makes a new client, so the second can know the fingerprint only from the
    // settings.
    for (int connection = 0; connection < 2; ++connection) {
        SessionUnderTest client(server.port(), true);
        client.connectAs(QStringLiteral("Anna"), Password);
        QVERIFY(client.sendLogin());
        // Asked once, with the fingerprint the server logs; the second time not at all.
        QCOMPARE(client.trust.asked,
                 connection == 0 ? QStringList{shown(server.port()) + u' ' + fingerprint} : QStringList{});
        QCOMPARE(remembered(server.port()), fingerprint);
        QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
        QCOMPARE(client.lastStatus(), QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
        client.session.logOut();
        // The same user logs in again in the next round, so the server must first have seen this
        // connection end. Anna is the only user and therefore number 0. The test for -1 comes
        // first, so isConnected() is not asked about a connection that is none.
        QTRY_VERIFY_WITH_TIMEOUT(server.core().users().user(0).wscID == -1
                                     || !server.core().connections().isConnected(server.core().users().user(0).wscID),
                                 5000);
        // Called by hand so that the server deals with the closed connection before the next round
        // starts.
        server.core().checkConnections();
    }
    // Counted over both rounds: one login for each connection.
    QCOMPARE(server.routedMessages().filter(QStringLiteral("login|Anna|")).size(), 2);
}

void tst_SecureSession::declinedServerGetsNoLogin()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    SessionUnderTest client(server.port(), true);
    client.trust.answer = false;
    client.connectAs(QStringLiteral("Anna"), Password);
    // The session asks for a new login once the attempt has ended, which makes this signal the
    // point to wait for.
    QTRY_COMPARE_WITH_TIMEOUT(client.loginRequired.size(), 1, 10000);
    QCOMPARE(client.trust.asked.size(), 1);
    QCOMPARE(client.lastStatus(), ChatSession::declinedStatusText());
    QCOMPARE(client.session.socketState(), TextSocket::State::Closed);
    // A refusal is not stored, so the server counts as unknown at the next attempt as well.
    QCOMPARE(remembered(server.port()), QString());
    // This test sets no server timers, so the server is made to read once by hand. Without that, a
    // count of zero would not show that nothing had arrived.
    server.core().receiveTick();
    QCOMPARE(server.routed(), 0);
}

void tst_SecureSession::changedCertificateRefusedBeforeAnyText()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    // Trusted before: the certificate of another server (another key pair).
    QTemporaryDir otherFolder;
    // An empty folder holds no key yet, so a new pair is made and its fingerprint differs from the
    // server's.
    const QString trusted = TlsIdentity::loadOrMake(otherFolder.path()).fingerprint();
    // Records both directions between client and server. The client connects to the relay, so its
    // trust entry must be stored under the relay's port, not the server's.
    RecordingRelay relay(server.port());
    {
        // The inner block ends the life of this QSettings object, which writes the entry to the
        // file before the client and the file check below need it.
        QSettings store = Settings::store();
        ServerTrust::remember(store, QStringLiteral("127.0.0.1"), relay.port(), trusted);
    }
    SessionUnderTest client(relay.port(), true);
    client.connectAs(QStringLiteral("Anna"), Password);
    QTRY_COMPARE_WITH_TIMEOUT(client.loginRequired.size(), 1, 10000);
    QCOMPARE(client.lastStatus(), ChatSession::changedCertificateStatusText());
    QCOMPARE(client.trust.asked, QStringList{}); // never asked again: refused
    // Names in order the server, the remembered fingerprint, the one now offered and the settings
    // file. Swapping the two fingerprints would fail here.
    QCOMPARE(client.trust.warnings, (QList<QStringList>{{shown(relay.port()), trusted,
                                                         server.core().tlsIdentity().fingerprint(), settingsFile()}}));
    // A refused change leaves the old entry in place, so the next attempt warns again.
    QCOMPARE(remembered(relay.port()), trusted);
    // The warning names the file that really holds the entry.
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(trusted.toLatin1()));

    // No second, plain attempt: further connect ticks do nothing.
    for (int tick = 0; tick < ChatSession::ConnectGiveUpTicks + 2; ++tick)
        client.session.tickConnect();
    QCOMPARE(client.session.socketState(), TextSocket::State::Closed);
    // Counts over the whole test, so a silent second attempt would show up even if it had already
    // been closed.
    QCOMPARE(relay.connections(), 1);
    // Only the handshake's records left the client; no login, no password.
    QVERIFY(!relay.toServer().isEmpty());
    // An empty stream would pass this check too, which is why the one above comes first.
    QVERIFY(onlyTlsRecords(relay.toServer()));
    QVERIFY(!relay.toServer().contains("login"));
    // Text travels in this encoding, so the search must use the same bytes.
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
    // Leaves the question unanswered until the test calls pending.
    client.trust.hold = true;
    client.connectAs(QStringLiteral("Anna"), Password);
    // The question can come up only after the handshake has delivered the certificate, hence the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(client.session.isAskingTrust(), 10000);
    // The user reads the fingerprint for longer than the connect watch would wait.
    for (int tick = 0; tick < ChatSession::ConnectGiveUpTicks + 2; ++tick)
        client.session.tickConnect();
    // The ticks above go two beyond the give-up limit. If they counted while the question is open,
    // the attempt would have ended and a new login been requested.
    QCOMPARE(client.loginRequired.size(), 0);
    QCOMPARE(client.session.socketState(), TextSocket::State::Connecting); // nothing may be sent yet
    QVERIFY(!client.session.loginTimerActive());
    // The wait above saw the question open, so pending holds its callback. The same connection
    // then carries on without a new connectAs().
    client.trust.pending(true);
    QVERIFY(client.sendLogin());
    QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
}

void tst_SecureSession::trustIsPerPort()
{
    // Two servers on one address, each with its own key pair.
    // A user per round: the server need not notice the first round's logout.
    const QList<TestUser> users{{QStringLiteral("Anna"), Password, false}, {QStringLiteral("Bernd"), Password, false}};
    ServerFixture first(users);
    ServerFixture second(users);
    QVERIFY(first.start());
    QVERIFY(second.start());
    // Without two different ports and, below, two different fingerprints, the test would prove
    // nothing.
    QVERIFY(first.port() != second.port());
    const QString firstPrint = first.core().tlsIdentity().fingerprint();
    const QString secondPrint = second.core().tlsIdentity().fingerprint();
    QVERIFY(firstPrint != secondPrint);
    // The servers take turns within each round. If trust were kept per address, the second server
    // would already meet the first one's fingerprint in round 0 and raise a warning.
    for (int round = 0; round < 2; ++round) {
        for (ServerFixture *server : {&first, &second}) {
            server->core().setTimerIntervals(10, 0, 0, 0);
            SessionUnderTest client(server->port(), true);
            client.connectAs(round == 0 ? QStringLiteral("Anna") : QStringLiteral("Bernd"), Password);
            QVERIFY(client.sendLogin());
            QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
            // Each is asked about once, and neither ever looks changed.
            QCOMPARE(client.trust.asked.size(), round == 0 ? 1 : 0);
            QCOMPARE(client.trust.warnings.size(), 0);
            client.session.logOut();
        }
    }
    QCOMPARE(remembered(first.port()), firstPrint);
    QCOMPARE(remembered(second.port()), secondPrint);
    QSettings store = Settings::store();
    const QList<ServerTrust::Entry> entries = ServerTrust::entries(store);
    QCOMPARE(entries.size(), 2);
    QStringList servers;
    for (const ServerTrust::Entry &entry : entries)
        servers << entry.server;
    QStringList expected{shown(first.port()), shown(second.port())};
    // The ports differ from run to run, so either server may come first. The order is that of
    // text, not numbers: port 10000 sorts before 9999.
    expected.sort();
    QCOMPARE(servers, expected);
}

void tst_SecureSession::changedCertificateTrustedWhenConfirmed()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0);
    QTemporaryDir otherFolder;
    // Stands for the certificate trusted earlier; the server itself keeps its own.
    const QString old = TlsIdentity::loadOrMake(otherFolder.path()).fingerprint();
    {
        QSettings store = Settings::store();
        ServerTrust::remember(store, QStringLiteral("127.0.0.1"), server.port(), old);
    }
    const QString now = server.core().tlsIdentity().fingerprint();
    SessionUnderTest client(server.port(), true);
    client.trust.trustNew = true; // the user read the warning, confirmed, and trusts the new one
    client.connectAs(QStringLiteral("Anna"), Password);
    // Confirming the warning lets the same attempt go on: connectAs() was called only once.
    QVERIFY(client.sendLogin());
    QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
    QCOMPARE(client.trust.warnings.size(), 1);
    // Picks the two fingerprints out of server, remembered, offered and settings file.
    QCOMPARE(client.trust.warnings.at(0).mid(1, 2), (QStringList{old, now}));
    QCOMPARE(client.trust.asked, QStringList{});
    // The confirmed fingerprint replaces the old one, so the next connection would find a known
    // server.
    QCOMPARE(remembered(server.port()), now);
    // The login is the first message the server routed. value() gives an empty string if there was
    // none, so the comparison fails instead of asserting.
    QCOMPARE(server.routedMessages().value(0), QStringLiteral("login|Anna|") + Password);
}

void tst_SecureSession::forgottenServerIsAskedAgain()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0);
    QTemporaryDir otherFolder;
    {
        QSettings store = Settings::store();
        ServerTrust::remember(store, QStringLiteral("127.0.0.1"), server.port(),
                              TlsIdentity::loadOrMake(otherFolder.path()).fingerprint());
        // forget() takes the server as it is listed, address and port in one text, while
        // remember() takes them apart. The result tells whether there was an entry.
        QVERIFY(ServerTrust::forget(store, shown(server.port())));
        QVERIFY(!ServerTrust::forget(store, shown(server.port()))); // gone already
        QCOMPARE(ServerTrust::entries(store).size(), 0);
    }
    // Forgotten: a first use again, no warning.
    SessionUnderTest client(server.port(), true);
    client.connectAs(QStringLiteral("Anna"), Password);
    QVERIFY(client.sendLogin());
    QTRY_VERIFY_WITH_TIMEOUT(client.session.isOnline(), 5000);
    // The stored fingerprint belonged to another key pair, so had any trace of it been left, this
    // would have been a warning instead of a question.
    QCOMPARE(client.trust.asked.size(), 1);
    QCOMPARE(client.trust.warnings.size(), 0);
}

void tst_SecureSession::chatPortEntriesKeepTheirKey()
{
    // An entry as earlier versions wrote it, for a server on the chat port.
    const QString fingerprint = QStringLiteral("AB:CD");
    {
        // Written by raw key and not through ServerTrust, so the test fixes the form of the keys
        // in the file as well as the lookup.
        QSettings store = Settings::store();
        store.setValue(QStringLiteral("TLS/localhost"), fingerprint);
        store.setValue(QStringLiteral("TLS/10.0.0.5"), fingerprint);
    }
    QSettings store = Settings::store();
    // The entry is found whatever the letter case of the host, and the chat port is not part of
    // the key.
    QCOMPARE(ServerTrust::remembered(store, QStringLiteral("LOCALHOST"), Ports::Chat), fingerprint);
    QCOMPARE(ServerTrust::remembered(store, QStringLiteral("10.0.0.5"), Ports::Chat), fingerprint);
    // The demo's port is another server.
    QCOMPARE(ServerTrust::remembered(store, QStringLiteral("localhost"), 8181), QString());
    // With another port the IPv6 address goes into brackets, as its own colons could not be told
    // from the one before the port. On the chat port it stays bare.
    ServerTrust::remember(store, QStringLiteral("::1"), 8181, fingerprint);
    QCOMPARE(store.value(QStringLiteral("TLS/[::1]:8181")).toString(), fingerprint);
    ServerTrust::remember(store, QStringLiteral("::1"), Ports::Chat, fingerprint);
    QCOMPARE(store.value(QStringLiteral("TLS/::1")).toString(), fingerprint);
}

void tst_SecureSession::serverWithoutTls_data()
{
    QTest::addColumn<bool>("serverSpeaks");
    QTest::newRow("silent server") << false;          // waits for a message end that never comes
    QTest::newRow("server sends plain text") << true; // as a server does that broadcasts to every connection
}

void tst_SecureSession::serverWithoutTls()
{
    QFETCH(bool, serverSpeaks);
    FakeServer plainOnly;
    // Sends a message as soon as a client connects, so the client gets plain text where it expects
    // the answer to its handshake.
    if (serverSpeaks)
        connect(&plainOnly, &FakeServer::clientConnected, &plainOnly,
                [&plainOnly] { plainOnly.send(QStringLiteral("userlst|Bernd|true")); });
    RecordingRelay relay(plainOnly.port());
    SessionUnderTest client(relay.port(), true);
    client.connectAs(QStringLiteral("Anna"), Password);
    // The silent server gives no sign of failure, so that row ends only when the handshake times
    // out. The extra five seconds are a margin on top.
    QTRY_COMPARE_WITH_TIMEOUT(client.loginRequired.size(), 1, TextSocket::HandshakeTimeoutMs + 5000);
    QCOMPARE(client.lastStatus(), QStringLiteral("Der Server unterstützt keine verschlüsselte Verbindung"));
    // Without a handshake there is no certificate, and so nothing to ask about.
    QCOMPARE(client.trust.asked, QStringList{});
    // One connection only: the client does not fall back to plain text by itself.
    QCOMPARE(relay.connections(), 1);
    QVERIFY(!relay.toServer().contains("login"));
    // The handshake bytes did reach the server, but they never made up a complete message.
    QCOMPARE(plainOnly.messages(), QStringList{});

    // Only with encryption switched off does the login go out, in plain text.
    client.encrypted = false;
    client.connectAs(QStringLiteral("Anna"), Password);
    QVERIFY(client.sendLogin());
    QTRY_COMPARE_WITH_TIMEOUT(plainOnly.messages(), QStringList{"login|Anna|" + Password}, 5000);
    QCOMPARE(relay.connections(), 2);
}

// The plain row is the cross-check: it shows that the searches do find the texts when they are
// there, so finding nothing in the encrypted row means something.
void tst_SecureSession::wireShowsNoSecretWhenEncrypted_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("encrypted") << true;
    QTest::newRow("plain, for comparison") << false;
}

void tst_SecureSession::wireShowsNoSecretWhenEncrypted()
{
    QFETCH(bool, encrypted);
    ServerFixture server(
        {{QStringLiteral("Anna"), Password, false}, {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    // Bernd logs in before the relay exists and straight to the server, so his traffic cannot end
    // up in the capture.
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(bernd);
    server.core().setTimerIntervals(10, 0, 0, 0);
    RecordingRelay relay(server.port());
    SessionUnderTest anna(relay.port(), encrypted);
    anna.connectAs(QStringLiteral("Anna"), Password);
    QVERIFY(anna.sendLogin());
    QTRY_VERIFY_WITH_TIMEOUT(anna.session.isOnline(), 5000);
    // The server passes this on with the sender's name put in, as message|Anna|, the text and a
    // flag.
    anna.session.sendData(QStringLiteral("message|") + Secret);
    // Bernd, on a plain connection, reads it: it did go over the relay, both ways.
    QVERIFY(bernd->waitFor(QStringLiteral("message|Anna|") + Secret + QStringLiteral("|false")));
    // Waits on sizes, which works for both rows, whereas waiting for the text itself would never
    // succeed when encrypted. The encoding uses one byte per character, so the length in
    // characters serves as a byte count.
    QTRY_VERIFY_WITH_TIMEOUT(relay.toClient().size() > Secret.size(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(anna.session.bytesReceived() > Secret.size(), 5000);

    const QByteArray password = Cp1252::encode(Password);
    const QByteArray secret = Cp1252::encode(Secret);
    // Comparing with !encrypted covers both rows: the text must be missing when encrypted and
    // present when plain.
    QCOMPARE(relay.toServer().contains(password), !encrypted);
    QCOMPARE(relay.toServer().contains(secret), !encrypted);
    // The sender gets the message back as well, so the server's direction is checked with the same
    // text.
    QCOMPARE(relay.toClient().contains(secret), !encrypted);
    QCOMPARE(relay.toServer().contains("login|Anna"), !encrypted);
    // Both directions must consist of records only; in the plain row, clear text in either one is
    // enough to make this false.
    QCOMPARE(onlyTlsRecords(relay.toServer()) && onlyTlsRecords(relay.toClient()), encrypted);
}

int main(int argc, char *argv[])
{
    // The trusted fingerprints go to a settings folder of this run only.
    QTemporaryDir config;
    // Must be set before the application and the first QSettings object exist, as Qt may look the
    // path up once and keep it. That is why main() is written out here.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication app(argc, argv);
    tst_SecureSession test;
    // Returns the number of failed tests as the exit code, so zero means success.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_securesession.moc"
