// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "shared/tlsconfig.h"
#include "shared/wire.h"

#include <QtTest>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// TLS and the plain protocol on one chat port, against the server core on real
// sockets: what the first byte chooses, the lowest TLS version, the key pair kept
// across starts, and a TLS peer that stops reading.
class tst_TlsPort : public QObject
{
    Q_OBJECT
private slots:
    void plainAndTlsChatSideBySide();
    void versionsBelowTls12Refused_data();
    void versionsBelowTls12Refused();
    void tls12SuitesAreEcdheEcdsaAead_data();
    void tls12SuitesAreEcdheEcdsaAead();
    void keyPairReusedOnTheNextStart();
    void namedPairIsUsedOrTheServerEnds_data();
    void namedPairIsUsedOrTheServerEnds();
    void tlsPeerThatNeverReadsIsDropped();
};

namespace {

const QList<TestUser> Users{{QStringLiteral("Anna"), QStringLiteral("a1"), false},
                            {QStringLiteral("Bernd"), QStringLiteral("b2"), false}};

// Logs in over TLS; the server's answer and roster are taken.
std::unique_ptr<TestClient> loginEncrypted(ServerFixture &server, const QString &name, const QString &password)
{
    auto client = std::make_unique<TestClient>();
    // The count before connecting is also the index the new connection gets, as slots are
    // appended; tests use the same number to ask about the connection later.
    const qint32 before = server.core().connections().slotCount();
    if (!client->connectEncrypted(server.port()))
        return nullptr;
    // Exactly one more slot proves that the server has accepted this connection and that no other
    // one came in between.
    if (server.core().connections().slotCount() != before + 1)
        return nullptr;
    if (!server.deliver(*client, Wire::join({QStringLiteral("login"), name, password})))
        return nullptr;
    if (!client->waitFor(QStringLiteral("login|accept")))
        return nullptr;
    // The user's own roster entry is waited for so that take() removes it here and it doesn't turn
    // up among the messages a test compares later.
    client->waitFor(QStringLiteral("userlst|") + name + QStringLiteral("|true"));
    client->take();
    return client;
}

// One handshake by OpenSSL itself in a thread of its own (the server needs this
// thread's event loop meanwhile), offering TLS up to `maxVersion` only; the low
// versions need security level 0, which Qt cannot be told to use.
struct RawHandshake
{
    // Set last by the thread. version and error are plain fields, so a test may read them only
    // after it has seen done as true; the atomic store makes the earlier writes visible.
    std::atomic<bool> done{false};
    int version = 0;         // negotiated, 0 when the handshake failed
    unsigned long error = 0; // OpenSSL's error when it failed
    // Started in the constructor's body, when the fields above already have their initial values,
    // so the thread can't have its results overwritten by them.
    std::thread thread;

    // The cipher list governs suites up to TLS 1.2; OpenSSL keeps those of TLS 1.3 in a separate
    // list that stays at its default here.
    RawHandshake(quint16 port, int maxVersion, const QByteArray &tls12Ciphers = "DEFAULT")
    {
        thread = std::thread([this, port, maxVersion, tls12Ciphers] {
            SSL_CTX *context = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_security_level(context, 0);
            SSL_CTX_set_cipher_list(context, (tls12Ciphers + ":@SECLEVEL=0").constData());
            // OpenSSL leaves PSK suites out of the client's offer when no callback is set. The
            // handshake would then fail on this side for want of ciphers, and the server's answer
            // would go untested. The identity "x" and the one-byte key are merely enough to make
            // the offer; the return value 1 is the key's length.
            if (tls12Ciphers.contains("PSK"))
                SSL_CTX_set_psk_client_callback(context,
                                                [](SSL *, const char *, char *identity, unsigned int,
                                                   unsigned char *key, unsigned int) -> unsigned int {
                                                    identity[0] = 'x';
                                                    identity[1] = 0;
                                                    key[0] = 1;
                                                    return 1;
                                                });
            // Set explicitly, since the system's OpenSSL configuration may have a higher minimum,
            // and the rows for TLS 1.0 and 1.1 would then fail before anything is sent.
            SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(context, maxVersion);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // If the TCP connection itself fails, version and error both stay 0, which the checks
            // of the alert reason tell apart from a refusal by the server.
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                SSL *ssl = SSL_new(context);
                SSL_set_fd(ssl, fd);
                // Blocks this thread until the server has answered. OpenSSL's error queue belongs
                // to the thread, so the error must be fetched here and not by the test.
                if (SSL_connect(ssl) == 1)
                    version = SSL_version(ssl);
                else
                    error = ERR_get_error();
                // SSL_set_fd leaves the descriptor with the caller, so freeing the session doesn't
                // close it and the close below is still needed.
                SSL_free(ssl);
            }
            ::close(fd);
            SSL_CTX_free(context);
            done = true;
        });
    }
    // A std::thread destroyed while joinable ends the program, so the join is needed even when a
    // check returns early. It doesn't run the event loop the server lives on; hence the tests wait
    // for done before they get here.
    ~RawHandshake() { thread.join(); }
};

} // namespace

void tst_TlsPort::plainAndTlsChatSideBySide()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    auto bernd = loginEncrypted(server, QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(bernd);
    QVERIFY(!anna->socket().isEncrypted());
    QVERIFY(bernd->socket().isEncrypted());
    QCOMPARE(bernd->socket().sessionProtocol(), QSsl::TlsV1_3); // the newest both have
    QCOMPARE(bernd->socket().peerCertificate(), server.core().tlsIdentity().certificate());
    // Anna hears of Bernd's login at some later moment. Waiting for it and then clearing keeps it
    // out of the two messages compared below.
    QVERIFY(anna->waitFor(QStringLiteral("userlst|Bernd|true")));
    anna->take();

    // Both ways, and each hears its own message too: the router never knows the difference.
    QVERIFY(server.deliver(*anna, QStringLiteral("message|Hallo von Anna")));
    QVERIFY(server.deliver(*bernd, QStringLiteral("message|Grüße von Bernd")));
    for (TestClient *client : {anna.get(), bernd.get()}) {
        QVERIFY(client->waitForMessages(2));
        QCOMPARE(client->take(),
                 (QStringList{"message|Anna|Hallo von Anna|false", "message|Bernd|Grüße von Bernd|false"}));
    }
    // The routed texts are those the clients sent, without sender or the trailing flag, and the
    // one that came over TLS looks no different from the plain one.
    QCOMPARE(server.routedMessages().mid(server.routedMessages().size() - 2),
             (QStringList{"message|Hallo von Anna", "message|Grüße von Bernd"}));
}

void tst_TlsPort::versionsBelowTls12Refused_data()
{
    QTest::addColumn<int>("maxVersion");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("TLS 1.0") << TLS1_VERSION << false;
    QTest::newRow("TLS 1.1") << TLS1_1_VERSION << false;
    QTest::newRow("TLS 1.2") << TLS1_2_VERSION << true;
    QTest::newRow("TLS 1.3") << TLS1_3_VERSION << true;
}

void tst_TlsPort::versionsBelowTls12Refused()
{
    QFETCH(int, maxVersion);
    QFETCH(bool, accepted);
    ServerFixture server(Users);
    QVERIFY(server.start());
    // The next connection's index, taken before the handshake starts, since the slot may already
    // be closed again when the thread is done.
    const qint32 slot = server.core().connections().slotCount();
    // Declared after the server and so destroyed first: the thread has ended before the server
    // goes away.
    RawHandshake handshake(server.port(), maxVersion);
    QTRY_VERIFY_WITH_TIMEOUT(handshake.done, 10000);
    if (accepted) {
        // The client's maximum must be what was agreed on: with a maximum of TLS 1.2 the result is
        // 1.2, although this server also speaks 1.3.
        QCOMPARE(handshake.version, maxVersion);
        return;
    }
    QCOMPARE(handshake.version, 0);
    // The server said so: a protocol_version alert, not a failure on this side.
    QCOMPARE(ERR_GET_REASON(handshake.error), SSL_R_TLSV1_ALERT_PROTOCOL_VERSION);
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(slot), 5000);
}

void tst_TlsPort::tls12SuitesAreEcdheEcdsaAead_data()
{
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("AES-GCM 128") << QByteArray("ECDHE-ECDSA-AES128-GCM-SHA256") << true;
    QTest::newRow("AES-GCM 256") << QByteArray("ECDHE-ECDSA-AES256-GCM-SHA384") << true;
    QTest::newRow("ChaCha20-Poly1305") << QByteArray("ECDHE-ECDSA-CHACHA20-POLY1305") << true;
    QTest::newRow("CBC with SHA-1") << QByteArray("ECDHE-ECDSA-AES128-SHA") << false;
    QTest::newRow("CBC with SHA-256") << QByteArray("ECDHE-ECDSA-AES128-SHA256") << false;
    QTest::newRow("PSK") << QByteArray("PSK-AES128-GCM-SHA256") << false;
    QTest::newRow("ECDHE-PSK") << QByteArray("ECDHE-PSK-CHACHA20-POLY1305") << false;
    // A client that prefers a PSK suite still gets one the server can complete.
    QTest::newRow("PSK first, then AES-GCM")
        << QByteArray("PSK-AES128-GCM-SHA256:ECDHE-PSK-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256") << true;
}

void tst_TlsPort::tls12SuitesAreEcdheEcdsaAead()
{
    QFETCH(QByteArray, cipher);
    QFETCH(bool, accepted);
    ServerFixture server(Users);
    QVERIFY(server.start());
    // Capped at TLS 1.2 because the cipher list doesn't apply to 1.3. With 1.3 on offer the
    // refused rows would connect all the same, by a suite the list doesn't name.
    RawHandshake handshake(server.port(), TLS1_2_VERSION, cipher);
    QTRY_VERIFY_WITH_TIMEOUT(handshake.done, 10000);
    // Version 0 stands for a failed handshake, so one comparison covers both kinds of row.
    QCOMPARE(handshake.version, accepted ? TLS1_2_VERSION : 0);
    if (!accepted) // the server said so: no suite in common
        QCOMPARE(ERR_GET_REASON(handshake.error), SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE);
}

void tst_TlsPort::keyPairReusedOnTheNextStart()
{
    QTemporaryDir folder;
    QString fingerprint;
    // Both passes use the same folder but a new ServerCore, which is destroyed at the end of the
    // pass. What carries over is the files on disk; the fingerprint outside the loop is there to
    // compare them.
    for (int start = 0; start < 2; ++start) {
        ScriptedPrompt prompt;
        // Port 0 lets the system pick a free port; serverPort() tells the client below which one
        // it became.
        ServerCore core(folder.path(), 0, prompt);
        QSignalSpy started(&core, &ServerCore::startedUp);
        core.startUp();
        // wait() counts only signals that arrive while it runs, so this needs startedUp to come
        // from the event loop, after startUp() has returned.
        QVERIFY(started.wait(5000));
        QVERIFY(core.tlsIdentity().isValid());
        QCOMPARE(core.tlsIdentity().wasMade(), start == 0);
        if (start == 0)
            fingerprint = core.tlsIdentity().fingerprint();
        QCOMPARE(core.tlsIdentity().fingerprint(), fingerprint);
        QStringList lines;
        for (const QString &line : core.log().lines())
            lines << ServerFixture::strip(line);
        QCOMPARE(lines.filter("TLS-Fingerabdruck"),
                 QStringList{"[Information] TLS-Fingerabdruck (SHA-256): " + fingerprint});
        // The line about a new key belongs to the first start; the fingerprint line above must
        // appear once on both.
        QCOMPARE(lines.filter("Neuer TLS-Schlüssel").size(), start == 0 ? 1 : 0);

        // A client sees the certificate of the log line.
        TestClient client;
        QVERIFY(client.connectEncrypted(core.serverPort()));
        QCOMPARE(TlsConfig::fingerprint(client.socket().peerCertificate()), fingerprint);
    }
}

void tst_TlsPort::namedPairIsUsedOrTheServerEnds_data()
{
    QTest::addColumn<QString>("keyOf"); // whose key goes with the first pair's certificate
    QTest::addColumn<bool>("usable");
    QTest::newRow("its own key") << "first" << true;
    QTest::newRow("another pair's key") << "second" << false;
    QTest::newRow("no key file") << "missing" << false;
}

void tst_TlsPort::namedPairIsUsedOrTheServerEnds()
{
    QFETCH(QString, keyOf);
    QFETCH(bool, usable);
    QTemporaryDir first, second, folder;
    const TlsIdentity made = TlsIdentity::loadOrMake(first.path());
    QVERIFY(made.isValid());
    QVERIFY(TlsIdentity::loadOrMake(second.path()).isValid());
    // The second pair has a key file of the same name in another folder, so that row differs from
    // the good one by the key's content alone. The third row names a file that doesn't exist.
    const QString keyFile =
        keyOf == "missing" ? folder.filePath("nichts.key")
                           : QDir(keyOf == "first" ? first.path() : second.path()).filePath(TlsIdentity::keyFileName());

    ScriptedPrompt prompt;
    ServerCore core(folder.path(), 0, prompt);
    // Must come before startUp(), which loads the pair.
    core.setTlsFiles(made.certificatePath(), keyFile);
    QSignalSpy started(&core, &ServerCore::startedUp);
    QSignalSpy ended(&core, &ServerCore::ended);
    core.startUp();
    // Either outcome stops the wait, so a wrong one shows in the checks below instead of as a bare
    // timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() || !ended.isEmpty(), 5000);
    // Nothing is made in the program folder when a pair is named.
    QVERIFY(!QFileInfo::exists(QDir(folder.path()).filePath(TlsIdentity::keyFileName())));
    if (usable) {
        QCOMPARE(core.tlsIdentity().fingerprint(), made.fingerprint());
        TestClient client;
        QVERIFY(client.connectEncrypted(core.serverPort()));
        QCOMPARE(client.socket().peerCertificate(), made.certificate());
        return;
    }
    // The administrator asked for this pair: the server says why and ends.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    // The value sent with ended is 1 here, and the administrator has been asked exactly once, with
    // a text that names the key file.
    QCOMPARE(ended.first().first().toInt(), 1);
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY2(prompt.asked.first().contains(QFileInfo(keyFile).fileName()), qPrintable(prompt.asked.first()));
    QVERIFY(prompt.asked.first().endsWith(QStringLiteral("Der Server wird beendet.")));
}

void tst_TlsPort::tlsPeerThatNeverReadsIsDropped()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    constexpr qint64 Limit = 1024 * 1024;
    // Lowered to 1 MiB so that a few large messages are enough to pass it once the system's socket
    // buffers are full.
    server.core().connections().setSendBacklogLimit(Limit);
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    // Bernd's index, taken before he connects: Anna's slot is already counted and his is the next.
    const qint32 lazySlot = server.core().connections().slotCount();
    auto lazy = loginEncrypted(server, QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(lazy);
    // From now on it reads nothing: the backlog grows as encrypted bytes, which must
    // count just as plain ones do.
    lazy->socket().setReadBufferSize(4096);
    // Cuts the test client off from its socket's signals. Otherwise its handler would go on
    // reading, empty the 4096-byte buffer and let more data in, and the server's backlog might not
    // grow.
    disconnect(&lazy->socket(), nullptr, lazy.get(), nullptr);
    anna->take();
    server.newLogLines();

    const QString big = QStringLiteral("message|") + QString(200000, u'x');
    int sent = 0;
    // At one byte per character, six messages of 200008 characters already exceed the limit of
    // 1048576 bytes. The rest of the 200 rounds, about 40 MB in total, is room for what the socket
    // buffers on both sides swallow first, and the cap ends the loop if the connection isn't
    // dropped.
    while (server.core().connections().isConnected(lazySlot) && sent < 200) {
        QVERIFY(server.deliver(*anna, big));
        // Anna takes her own copy in each round, so no backlog builds up for her and the limit is
        // reached on Bernd's slot.
        QVERIFY(anna->waitForMessages(1));
        anna->take();
        ++sent;
    }
    QVERIFY2(!server.core().connections().isConnected(lazySlot), "the stalled TLS peer was never dropped");
    const QStringList errors = server.newLogLines().filter(QStringLiteral("[FEHLER] Slot %1:").arg(lazySlot));
    // One line for the slot, not one for each message that comes after the limit was passed.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("warten auf Versand")), qPrintable(errors.first()));
}

QTEST_GUILESS_MAIN(tst_TlsPort)
#include "tst_tlsport.moc"
