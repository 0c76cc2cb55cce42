// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/filerelay.h"

#include <QRandomGenerator>
#include <QSslSocket>
#include <QtTest>

// The server's file relay on real sockets: what it carries and to whom, the
// tickets only an accepted offer between two capable clients gets, the refusals,
// the bound on what it holds, and the end of a relay that stalls.
class tst_FileRelay : public QObject
{
    Q_OBJECT
private slots:
    void carriesTheStreamUnchanged();
    void holdsBackASenderWhoseReceiverDoesNotRead();
    void refusals_data();
    void refusals();
    void plainClientsNeverSeeAnythingNew_data();
    void plainClientsNeverSeeAnythingNew();
    void resumeQuestionGoesToTheSender();
    void tlsChatNeedsATlsRelay();
    void stalledRelayIsClosed();

private:
    struct Pair
    {
        std::unique_ptr<TestClient> sender;
        std::unique_ptr<TestClient> receiver;
        QStringList senderSaw;
        QStringList receiverSaw;
        QString senderToken;
        QString receiverToken;
    };
    /// A server with Anna, Bernd, Carla and Dora, relaying at most `maxRelays`.
    static std::unique_ptr<ServerFixture> server(int maxRelays = FileRelay::DefaultMaxRelays, int stallMs = 0);
    /// `from` offers `to` a file and `to` accepts it; `capable` says who announced
    /// the features first.
    static Pair acceptedOffer(ServerFixture &server, const QString &from, const QString &to, bool senderCapable = true,
                              bool receiverCapable = true);
    static QString tokenIn(const QStringList &messages);
    /// Connects to the relay port and presents the token.
    static std::unique_ptr<QTcpSocket> join(ServerFixture &server, const QString &token);
    static bool waitForClose(QTcpSocket &socket, int timeoutMs = 5000);
    static QStringList withWord(const QStringList &messages, const QString &word);
};

namespace {

const QString Features = QStringLiteral("features|relay|resume");

QString passwordOf(const QString &name)
{
    return name.left(1).toLower() + QStringLiteral("1");
}

} // namespace

std::unique_ptr<ServerFixture> tst_FileRelay::server(int maxRelays, int stallMs)
{
    QList<TestUser> users;
    for (const char *name : {"Anna", "Bernd", "Carla", "Dora"})
        users.append({QLatin1String(name), passwordOf(QLatin1String(name)), false});
    auto fixture = std::make_unique<ServerFixture>(users);
    fixture->core().setMaxRelays(maxRelays);
    if (stallMs > 0)
        fixture->core().fileRelay().setStallTimeoutMs(stallMs);
    if (!fixture->start())
        return nullptr;
    return fixture;
}

tst_FileRelay::Pair tst_FileRelay::acceptedOffer(ServerFixture &server, const QString &from, const QString &to,
                                                 bool senderCapable, bool receiverCapable)
{
    Pair pair;
    pair.sender = server.login(from, passwordOf(from));
    pair.receiver = server.login(to, passwordOf(to));
    if (!pair.sender || !pair.receiver)
        return pair;
    if (senderCapable)
        server.deliver(*pair.sender, Features);
    if (receiverCapable)
        server.deliver(*pair.receiver, Features);
    server.sync({pair.sender.get(), pair.receiver.get()});
    pair.sender->take();
    pair.receiver->take();
    server.deliver(*pair.sender, QStringLiteral("file|") + to + QStringLiteral("|daten.bin|3 MB"));
    server.deliver(*pair.receiver, QStringLiteral("acceptfile|") + from + QStringLiteral("|true"));
    server.sync({pair.sender.get(), pair.receiver.get()});
    pair.senderSaw = pair.sender->take();
    pair.receiverSaw = pair.receiver->take();
    pair.senderToken = tokenIn(pair.senderSaw);
    pair.receiverToken = tokenIn(pair.receiverSaw);
    return pair;
}

QStringList tst_FileRelay::withWord(const QStringList &messages, const QString &word)
{
    QStringList found;
    for (const QString &message : messages) {
        if (message.section(u'|', 0, 0) == word)
            found << message;
    }
    return found;
}

QString tst_FileRelay::tokenIn(const QStringList &messages)
{
    const QStringList relay = withWord(messages, QStringLiteral("relay"));
    return relay.isEmpty() ? QString() : relay.first().section(u'|', 2, 2);
}

std::unique_ptr<QTcpSocket> tst_FileRelay::join(ServerFixture &server, const QString &token)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server.core().fileRelay().serverPort());
    if (!socket->waitForConnected(5000))
        return nullptr;
    socket->write("<relay " + token.toLatin1() + '>');
    return socket;
}

bool tst_FileRelay::waitForClose(QTcpSocket &socket, int timeoutMs)
{
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void tst_FileRelay::carriesTheStreamUnchanged()
{
    auto fixture = server();
    QVERIFY(fixture);
    Pair pair = acceptedOffer(*fixture, QStringLiteral("Anna"), QStringLiteral("Bernd"));
    const QString port = QString::number(fixture->core().fileRelay().serverPort());
    // The receiver learns what both can do before the offer itself.
    QCOMPARE(pair.receiverSaw.first(), QStringLiteral("peerfeatures|Anna|relay|resume"));
    QVERIFY(pair.receiverSaw.at(1).startsWith(QStringLiteral("file|Anna|daten.bin|3 MB|")));
    // Each side gets its own ticket, before the answer it waits for.
    QCOMPARE(withWord(pair.senderSaw, QStringLiteral("relay")),
             QStringList{QStringLiteral("relay|Bernd|%1|%2|plain").arg(pair.senderToken, port)});
    QCOMPARE(withWord(pair.receiverSaw, QStringLiteral("relay")),
             QStringList{QStringLiteral("relay|Anna|%1|%2|plain").arg(pair.receiverToken, port)});
    QCOMPARE(pair.senderToken.size(), 32);
    QVERIFY(pair.senderToken != pair.receiverToken);
    const auto position = [&](const QString &word) {
        return std::find_if(pair.senderSaw.cbegin(), pair.senderSaw.cend(),
                            [&](const QString &m) { return m.section(u'|', 0, 0) == word; })
               - pair.senderSaw.cbegin();
    };
    QVERIFY(position(QStringLiteral("relay")) < position(QStringLiteral("acceptfile")));
    fixture->newLogLines();

    // The sender may start at once; nothing moves until the receiver is in.
    QByteArray stream = "<begin size=3145728;daten.bin>";
    QByteArray file(3 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(file.data()), file.size() / 4);
    stream += file;
    auto sender = join(*fixture, pair.senderToken);
    QVERIFY(sender);
    sender->write(stream);
    auto receiver = join(*fixture, pair.receiverToken);
    QVERIFY(receiver);
    QByteArray arrived;
    QObject::connect(receiver.get(), &QTcpSocket::readyRead, receiver.get(), [&] { arrived += receiver->readAll(); });
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), stream.size(), 10000);
    QVERIFY(arrived == stream);
    // The sender closes after its last byte; the receiver's side follows.
    sender->disconnectFromHost();
    QVERIFY(waitForClose(*receiver));
    QCOMPARE(fixture->core().fileRelay().activeRelays(), 0);
    QStringList lines;
    for (const QString &line : fixture->newLogLines())
        lines << ServerFixture::strip(line);
    QVERIFY2(lines.contains(QStringLiteral("[Server] Relay gestartet: Anna an Bernd, 'daten.bin' (3 MB)")),
             qPrintable(lines.join(u'\n')));
    QVERIFY2(
        lines.contains(QStringLiteral("[Server] Relay beendet: Anna an Bernd, 'daten.bin' (3 MB), %1 Bytes übertragen")
                           .arg(stream.size())),
        qPrintable(lines.join(u'\n')));
}

void tst_FileRelay::holdsBackASenderWhoseReceiverDoesNotRead()
{
    auto fixture = server();
    QVERIFY(fixture);
    Pair pair = acceptedOffer(*fixture, QStringLiteral("Anna"), QStringLiteral("Bernd"));
    auto sender = join(*fixture, pair.senderToken);
    auto receiver = join(*fixture, pair.receiverToken);
    QVERIFY(sender && receiver);
    // The receiver reads nothing: what the server takes from the sender is bounded by
    // the sockets' own buffers and its megabyte, never the whole 64 MiB.
    receiver->setReadBufferSize(64 * 1024);
    const qint64 total = qint64(64) * 1024 * 1024;
    const QByteArray piece(1024 * 1024, 'x');
    for (qint64 written = 0; written < total; written += piece.size())
        sender->write(piece);
    FileRelay &relay = fixture->core().fileRelay();
    QTest::qWait(1500); // not a wait for luck: the figure must stay low however long we wait
    QVERIFY2(relay.bytesRelayed() < 24 * 1024 * 1024, QByteArray::number(relay.bytesRelayed()));
    QVERIFY(sender->bytesToWrite() > 0);
    // Once it reads, everything comes.
    qint64 arrived = 0;
    receiver->setReadBufferSize(0);
    QObject::connect(receiver.get(), &QTcpSocket::readyRead, receiver.get(),
                     [&] { arrived += receiver->readAll().size(); });
    arrived += receiver->readAll().size();
    QTRY_COMPARE_WITH_TIMEOUT(arrived, total, 30000);
}

void tst_FileRelay::refusals_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("a third user with a made-up ticket") << QStringLiteral("made-up");
    QTest::newRow("a ticket used twice") << QStringLiteral("twice");
    QTest::newRow("beyond the limit") << QStringLiteral("limit");
    QTest::newRow("not an offer this user accepted") << QStringLiteral("no offer");
    QTest::newRow("relaying off (--max-relays 0)") << QStringLiteral("off");
    QTest::newRow("a join line without end") << QStringLiteral("garbage");
}

void tst_FileRelay::refusals()
{
    QFETCH(QString, which);
    auto fixture = server(which == QLatin1String("limit") ? 1 : which == QLatin1String("off") ? 0 : 4);
    QVERIFY(fixture);
    FileRelay &relay = fixture->core().fileRelay();
    if (which == QLatin1String("off")) {
        Pair pair = acceptedOffer(*fixture, QStringLiteral("Anna"), QStringLiteral("Bernd"));
        QVERIFY(pair.senderSaw.size() > 0 && pair.receiverSaw.size() > 0);
        QCOMPARE(withWord(pair.senderSaw + pair.receiverSaw, QStringLiteral("relay")), QStringList{});
        QVERIFY(!relay.isEnabled());
        QCOMPARE(relay.serverPort(), quint16(0));
        return;
    }
    if (which == QLatin1String("no offer")) {
        // Carla "accepts" an offer nobody made her: neither side gets a ticket.
        auto anna = fixture->login(QStringLiteral("Anna"), passwordOf(QStringLiteral("Anna")));
        auto carla = fixture->login(QStringLiteral("Carla"), passwordOf(QStringLiteral("Carla")));
        QVERIFY(anna && carla);
        fixture->deliver(*anna, Features);
        fixture->deliver(*carla, Features);
        fixture->deliver(*carla, QStringLiteral("acceptfile|Anna|true"));
        QVERIFY(fixture->sync({anna.get(), carla.get()}));
        QCOMPARE(withWord(anna->take() + carla->take(), QStringLiteral("relay")), QStringList{});
        return;
    }
    Pair pair = acceptedOffer(*fixture, QStringLiteral("Anna"), QStringLiteral("Bernd"));
    QVERIFY(!pair.senderToken.isEmpty());
    fixture->newLogLines();
    std::unique_ptr<QTcpSocket> refused;
    std::vector<std::unique_ptr<QTcpSocket>> kept;
    QString reason;
    if (which == QLatin1String("made-up")) {
        refused = join(*fixture, QStringLiteral("0123456789abcdef0123456789abcdef"));
        reason = QStringLiteral("unbekanntes oder schon benutztes Ticket");
    } else if (which == QLatin1String("twice")) {
        kept.push_back(join(*fixture, pair.receiverToken));
        QTRY_COMPARE(relay.activeRelays(), 1);
        refused = join(*fixture, pair.receiverToken);
        reason = QStringLiteral("unbekanntes oder schon benutztes Ticket");
    } else if (which == QLatin1String("limit")) {
        Pair second = acceptedOffer(*fixture, QStringLiteral("Carla"), QStringLiteral("Dora"));
        QVERIFY(!second.senderToken.isEmpty());
        kept.push_back(join(*fixture, pair.senderToken));
        QTRY_COMPARE(relay.activeRelays(), 1);
        fixture->newLogLines();
        refused = join(*fixture, second.senderToken);
        reason = QStringLiteral("schon 1 Relays für Carla an Dora, 'daten.bin' (3 MB)");
    } else {
        refused = std::make_unique<QTcpSocket>();
        refused->connectToHost(QHostAddress::LocalHost, relay.serverPort());
        QVERIFY(refused->waitForConnected(5000));
        refused->write(QByteArray(200, 'A'));
        reason = QStringLiteral("keine gültige Anmeldung");
    }
    QVERIFY(refused);
    QVERIFY(waitForClose(*refused));
    for (const auto &socket : kept)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    QStringList lines;
    for (const QString &line : fixture->newLogLines())
        lines << ServerFixture::strip(line);
    QCOMPARE(lines, QStringList{QStringLiteral("[FEHLER] Relay abgelehnt (127.0.0.1): ") + reason});
}

void tst_FileRelay::plainClientsNeverSeeAnythingNew_data()
{
    QTest::addColumn<bool>("senderCapable");
    QTest::addColumn<bool>("receiverCapable");
    QTest::newRow("old receiver") << true << false;
    QTest::newRow("old sender") << false << true;
    QTest::newRow("both old") << false << false;
}

void tst_FileRelay::plainClientsNeverSeeAnythingNew()
{
    QFETCH(bool, senderCapable);
    QFETCH(bool, receiverCapable);
    auto fixture = server();
    QVERIFY(fixture);
    Pair pair =
        acceptedOffer(*fixture, QStringLiteral("Anna"), QStringLiteral("Bernd"), senderCapable, receiverCapable);
    // Exactly the design's messages, on both sides.
    QCOMPARE(pair.senderSaw, (QStringList{QStringLiteral("fileb|Bernd|daten.bin|3 MB|false"),
                                          QStringLiteral("acceptfile|Bernd|true|127.0.0.1|false")}));
    QCOMPARE(pair.receiverSaw, (QStringList{QStringLiteral("file|Anna|daten.bin|3 MB|127.0.0.1|false"),
                                            QStringLiteral("acceptfileb|Anna|true|false")}));
    // A resume question is passed on only between two capable clients.
    auto anna = std::move(pair.sender);
    auto bernd = std::move(pair.receiver);
    fixture->deliver(*anna, QStringLiteral("file|Bernd|daten.bin|3 MB"));
    fixture->deliver(*bernd, QStringLiteral("resume|Anna|1000|3145728|") + QString(64, u'a'));
    QVERIFY(fixture->sync({anna.get(), bernd.get()}));
    QCOMPARE(withWord(anna->take(), QStringLiteral("resume")), QStringList{});
    QCOMPARE(withWord(bernd->take(), QStringLiteral("peerfeatures")), QStringList{});
}

void tst_FileRelay::resumeQuestionGoesToTheSender()
{
    auto fixture = server();
    QVERIFY(fixture);
    auto anna = fixture->login(QStringLiteral("Anna"), passwordOf(QStringLiteral("Anna")));
    auto bernd = fixture->login(QStringLiteral("Bernd"), passwordOf(QStringLiteral("Bernd")));
    auto carla = fixture->login(QStringLiteral("Carla"), passwordOf(QStringLiteral("Carla")));
    QVERIFY(anna && bernd && carla);
    for (TestClient *client : {anna.get(), bernd.get(), carla.get()})
        fixture->deliver(*client, Features);
    fixture->deliver(*anna, QStringLiteral("file|Bernd|daten.bin|3 MB"));
    const QString hash(64, u'b');
    // Carla was offered nothing: her question goes nowhere.
    fixture->deliver(*carla, QStringLiteral("resume|Anna|1000|3145728|") + hash);
    fixture->deliver(*bernd, QStringLiteral("resume|Anna|1000|3145728|") + hash);
    QVERIFY(fixture->sync({anna.get(), bernd.get(), carla.get()}));
    QCOMPARE(withWord(anna->take(), QStringLiteral("resume")),
             QStringList{QStringLiteral("resume|Bernd|1000|3145728|") + hash});
}

void tst_FileRelay::tlsChatNeedsATlsRelay()
{
    auto fixture = server();
    QVERIFY(fixture);
    QVERIFY(fixture->core().tlsIdentity().isValid());
    auto anna = std::make_unique<TestClient>();
    auto bernd = std::make_unique<TestClient>();
    QVERIFY(anna->connectEncrypted(fixture->port()));
    QVERIFY(bernd->connectEncrypted(fixture->port()));
    fixture->deliver(*anna, QStringLiteral("login|Anna|a1"));
    fixture->deliver(*bernd, QStringLiteral("login|Bernd|b1"));
    QVERIFY(anna->waitFor(QStringLiteral("login|accept")) && bernd->waitFor(QStringLiteral("login|accept")));
    fixture->deliver(*anna, Features);
    fixture->deliver(*bernd, Features);
    fixture->deliver(*anna, QStringLiteral("file|Bernd|daten.bin|3 MB"));
    fixture->deliver(*bernd, QStringLiteral("acceptfile|Anna|true"));
    QVERIFY(fixture->sync({anna.get(), bernd.get()}));
    const QStringList relayMessages = withWord(anna->take(), QStringLiteral("relay"));
    QCOMPARE(relayMessages.size(), 1);
    QVERIFY(relayMessages.first().endsWith(QStringLiteral("|tls")));
    const QString token = relayMessages.first().section(u'|', 2, 2);
    fixture->newLogLines();
    // In plain text the ticket is refused …
    auto plain = join(*fixture, token);
    QVERIFY(plain);
    QVERIFY(waitForClose(*plain));
    QStringList lines;
    for (const QString &line : fixture->newLogLines())
        lines << ServerFixture::strip(line);
    QCOMPARE(lines, QStringList{QStringLiteral(
                        "[FEHLER] Relay abgelehnt (127.0.0.1): unverschlüsselt, der Chat ist es nicht")});
    // … and taken over TLS, with the chat's certificate.
    QSslSocket tls;
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    tls.connectToHostEncrypted(QStringLiteral("127.0.0.1"), fixture->core().fileRelay().serverPort());
    QVERIFY(QTest::qWaitFor([&] { return tls.isEncrypted(); }, 5000));
    QCOMPARE(tls.peerCertificate(), fixture->core().tlsIdentity().configuration().localCertificate());
    tls.write("<relay " + token.toLatin1() + '>');
    QTRY_COMPARE(fixture->core().fileRelay().activeRelays(), 1);
    QCOMPARE(tls.state(), QAbstractSocket::ConnectedState);
    // Bernd joins over TLS too, and a stream far larger than the relay's buffers
    // goes through whole.
    const QString berndsToken = withWord(bernd->take(), QStringLiteral("relay")).first().section(u'|', 2, 2);
    QSslSocket receiver;
    receiver.setPeerVerifyMode(QSslSocket::QueryPeer);
    receiver.connectToHostEncrypted(QStringLiteral("127.0.0.1"), fixture->core().fileRelay().serverPort());
    QVERIFY(QTest::qWaitFor([&] { return receiver.isEncrypted(); }, 5000));
    receiver.write("<relay " + berndsToken.toLatin1() + '>');
    qint64 arrived = 0;
    QObject::connect(&receiver, &QSslSocket::readyRead, &receiver, [&] { arrived += receiver.readAll().size(); });
    const QByteArray piece(1024 * 1024, 'z');
    const int pieces = 24;
    int written = 0;
    QObject::connect(&tls, &QSslSocket::encryptedBytesWritten, &tls, [&] {
        while (written < pieces && tls.bytesToWrite() < 2 * piece.size()) {
            tls.write(piece);
            ++written;
        }
    });
    tls.write(piece);
    ++written;
    QTRY_COMPARE_WITH_TIMEOUT(arrived, qint64(pieces) * piece.size(), 30000);
}

void tst_FileRelay::stalledRelayIsClosed()
{
    // The 30 s of the program, shortened: the rule is the same.
    auto fixture = server(FileRelay::DefaultMaxRelays, 300);
    QVERIFY(fixture);
    QCOMPARE(FileRelay::DefaultStallTimeoutMs, 30000);
    Pair pair = acceptedOffer(*fixture, QStringLiteral("Anna"), QStringLiteral("Bernd"));
    auto sender = join(*fixture, pair.senderToken);
    auto receiver = join(*fixture, pair.receiverToken);
    QVERIFY(sender && receiver);
    sender->write("<begin size=100;x.bin>0123456789");
    QByteArray arrived;
    QObject::connect(receiver.get(), &QTcpSocket::readyRead, receiver.get(), [&] { arrived += receiver->readAll(); });
    QTRY_COMPARE(arrived, QByteArray("<begin size=100;x.bin>0123456789"));
    fixture->newLogLines();
    // Then nothing more: both sides are closed.
    QVERIFY(waitForClose(*sender));
    QVERIFY(waitForClose(*receiver));
    QStringList lines;
    for (const QString &line : fixture->newLogLines())
        lines << ServerFixture::strip(line);
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines,
             (QStringList{
                 QStringLiteral(
                     "[FEHLER] Relay abgebrochen, nichts übertragen seit 0.3 s: Anna an Bernd, 'daten.bin' (3 MB)"),
                 QStringLiteral("[Server] Relay beendet: Anna an Bernd, 'daten.bin' (3 MB), 32 Bytes übertragen")}));
    QCOMPARE(fixture->core().fileRelay().activeRelays(), 0);
}

QTEST_GUILESS_MAIN(tst_FileRelay)
#include "tst_filerelay.moc"
