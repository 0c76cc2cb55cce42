// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/eventlog.h"
#include "tests/support/socketoptions.h"

#include <QDir>
#include <QTcpServer>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// Accepting, slot numbering, cutting received text into messages, and what happens
// to a connection that ends or sends too much.
class tst_ConnectionSlots : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test of its own. One ending in _data only fills the
    // table, and its partner then runs once per row, fetching the columns by name.
    void startUpLines_data();
    void startUpLines();
    void listenFailureNamesPortAndReason();
    void slotsAcrossReconnects();
    void framing_data();
    void framing();
    void completeMessagesOutliveTheConnection();
    void remoteCloseLogsNothing();
    void endedSlotsReleaseTheirSockets();
    void acceptedSocketsSendAtOnceAndProbeIdlePeers();
    void overflowClosesOnlyThatConnection();
    void peerThatNeverReadsIsDropped();
    void timersDriveTheCore();
};

namespace {

// Sockets of this process whose local port is `port`, listening ones excepted.
QList<int> acceptedSocketsOnPort(quint16 port)
{
    // Walks this process's own descriptors through /proc, so it needs Linux. Clients living in the
    // same process are not counted: the server's port is their remote port, while their local port
    // is another one.
    QList<int> found;
    // The entries are links to targets such as sockets that are not regular files. QDir::System is
    // what keeps those in the listing.
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        // The server listens on IPv6 and IPv4 at once: its sockets are IPv6 ones.
        sockaddr_storage address{};
        // getsockname() overwrites the length with the size it used, so it starts afresh for every
        // descriptor.
        socklen_t length = sizeof address;
        // Files and pipes fail here and are skipped. So is a descriptor closed since the listing,
        // such as the one that read the directory itself.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0
            || (address.ss_family != AF_INET && address.ss_family != AF_INET6))
            continue;
        // A listening socket has the same local port as the connections accepted from it.
        // SO_ACCEPTCONN tells them apart, and a failed query also leaves the descriptor out.
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening)
            continue;
        // IPv4 and IPv6 addresses keep the port in different structures, so the family decides
        // which one is read. The value is in network byte order until ntohs() converts it for the
        // comparison.
        const in_port_t bound = address.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&address)->sin_port
                                                             : reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port;
        if (ntohs(bound) == port)
            found << fd;
    }
    return found;
}

} // namespace

void tst_ConnectionSlots::startUpLines_data()
{
    QTest::addColumn<bool>("withUserFile");
    QTest::addColumn<QString>("countLine");
    QTest::newRow("no user file") << false << "[Information] 0 Benutzer geladen";
    QTest::newRow("two users") << true << "[Information] 2 Benutzer geladen";
}

void tst_ConnectionSlots::startUpLines()
{
    QFETCH(bool, withUserFile);
    QFETCH(QString, countLine);
    ServerFixture server(withUserFile ? QList<TestUser>{{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                                                        {QStringLiteral("Bernd"), QStringLiteral("b2"), false}}
                                      : QList<TestUser>{});
    QVERIFY(server.start());
    // The key pair is made at the first start, and its fingerprint is told at every one.
    QCOMPARE(server.newLogLines(),
             (QStringList{"[Information] Server gestartet", countLine, "[Information] DirectX8 Voice Server geladen",
                          "[Information] Neuer TLS-Schlüssel und selbstsigniertes Zertifikat erzeugt: "
                              + QDir(server.folder()).filePath("zwt9server.crt"),
                          "[Information] TLS-Fingerabdruck (SHA-256): " + server.core().tlsIdentity().fingerprint()}));
    // A SHA-256 digest has 32 bytes. Two characters for each and a separator between neighbours
    // make 64 + 31 = 95 characters.
    QCOMPARE(server.core().tlsIdentity().fingerprint().size(), 32 * 3 - 1);
    // The first statistics tick has run, and both tables are filled.
    QCOMPARE(server.core().statistics().statusText(),
             QStringLiteral("Gesendet: 0 Byte (0 kb/s) Empfangen: 0 Byte (0kb/s)"));
    QCOMPARE(server.tables().sessionTable().rowCount(), withUserFile ? 2 : 0);
    QCOMPARE(server.tables().userList().rowCount(), withUserFile ? 2 : 0);
    if (withUserFile) {
        QCOMPARE(server.tables().userList().cell(0, 0), QStringLiteral("Anna"));
        QCOMPARE(server.tables().userList().cell(0, 2), QStringLiteral("true"));
        // Never the digest itself: a legacy one is forged from it in a second.
        QCOMPARE(server.tables().userList().cell(1, 1), QStringLiteral("CRC-32 (veraltet)"));
        QCOMPARE(server.tables().sessionTable().cell(1, 1), QStringLiteral("CRC-32 (veraltet)"));
    }
    QVERIFY(server.port() != 0);
}

void tst_ConnectionSlots::listenFailureNamesPortAndReason()
{
    // Port 0 lets the system pick a free port, which the occupant then holds until the test ends.
    // Taking it on IPv4 alone is enough to make the server's start fail.
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
    TestProgramFolder folder;
    ScriptedPrompt prompt;
    ServerCore core(folder.path(), occupant.serverPort(), prompt);
    core.setHeadless(true);
    // Both spies exist before startUp(), so an early startedUp would be counted. The wait() on the
    // other one accepts only a signal that comes after it was called, so ended has to arrive from
    // the event loop, not from within startUp().
    QSignalSpy started(&core, &ServerCore::startedUp);
    QSignalSpy ended(&core, &ServerCore::ended);
    core.startUp();
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().first().toInt(), 1);
    QCOMPARE(started.count(), 0);
    const QString text = core.listenFailureText();
    QVERIFY2(text.contains(QString::number(occupant.serverPort())), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("bereits von einem anderen Programm verwendet")), qPrintable(text));
    QVERIFY(core.log().lines().isEmpty()); // nothing was started, nothing logged
}

void tst_ConnectionSlots::slotsAcrossReconnects()
{
    ServerFixture server;
    QVERIFY(server.start());
    ConnectionSlots &slotTable = server.core().connections();
    QCOMPARE(slotTable.slotCount(), 0);
    auto first = server.connectClient();
    auto second = server.connectClient();
    QVERIFY(first && second);
    QCOMPARE(slotTable.slotCount(), 2);
    QVERIFY(slotTable.isConnected(0) && slotTable.isConnected(1));

    first->close();
    // The server learns of the close only when its event loop runs, so the state is polled instead
    // of read once.
    QTRY_VERIFY_WITH_TIMEOUT(!slotTable.isConnected(0), 5000);
    auto again = server.connectClient();
    QVERIFY(again);
    QCOMPARE(slotTable.slotCount(), 3); // a new number; 0 stays closed
    QVERIFY(!slotTable.isConnected(0));
    QVERIFY(slotTable.isConnected(2));

    // A message on the new connection arrives on slot 2, and what is sent to every
    // slot reaches the open ones only.
    QSignalSpy spy(&slotTable, &ConnectionSlots::connectionAccepted);
    // The bound is deliberately inclusive: with three slots the loop visits 0 to 3. Sending must
    // therefore cope with the closed slot 0 and with number 3, which was never given out.
    for (qint32 slot = 0; slot <= slotTable.slotCount(); ++slot)
        slotTable.sendToSlot(slot, QStringLiteral("hallo"));
    QVERIFY(second->waitFor(QStringLiteral("hallo")));
    QVERIFY(again->waitFor(QStringLiteral("hallo")));
    // On a socket that serves both families, an IPv4 peer appears as ::ffff:127.0.0.1. The table
    // is expected to give the plain dotted form.
    QCOMPARE(slotTable.peerAddress(2), QStringLiteral("127.0.0.1"));
    // The spy was set up after all three connections had been accepted, so zero means that sending
    // opened no further one.
    QCOMPARE(spy.count(), 0);
}

void tst_ConnectionSlots::framing_data()
{
    // The second column holds one list per entry of the first. Both are read with the same index,
    // so a new row needs lists of equal length.
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QList<QStringList>>("routedAfterEachRead");

    // The first read completes "a|1" and "b|2" and leaves "c|" waiting. The second adds "3|||",
    // which turns the rest into "c|3".
    QTest::newRow("two and the start of a third")
        << QByteArrayList{"a|1|||b|2|||c|", "3|||"} << QList<QStringList>{{"a|1", "b|2"}, {"c|3"}};
    // The three bars that end a message come in three reads. Until the last one arrives nothing
    // may be routed, as one or two bars are not yet an end.
    QTest::newRow("split inside the terminator")
        << QByteArrayList{"a|1|", "|", "|"} << QList<QStringList>{{}, {}, {"a|1"}};
    QTest::newRow("empty message skipped") << QByteArrayList{"|||a|||"} << QList<QStringList>{{"a"}};
    // The search takes the first three bars it meets. Of the four after "a", three end that
    // message and the fourth opens the next one, giving "a" and "|b".
    QTest::newRow("empty last field") << QByteArrayList{"a||||b|||"} << QList<QStringList>{{"a", "|b"}};
    QTest::newRow("line breaks are text") << QByteArrayList{"a|x\r\ny|||"} << QList<QStringList>{{"a|x\r\ny"}};
    // Byte 0xE4 is ä in Latin-1 as well, but 0x80 is € only in Windows-1252, so this row tells the
    // two encodings apart.
    QTest::newRow("Windows-1252") << QByteArrayList{"a|\xE4\x80|||"} << QList<QStringList>{{QStringLiteral("a|ä€")}};
}

void tst_ConnectionSlots::framing()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QList<QStringList>, routedAfterEachRead);
    ServerFixture server;
    QVERIFY(server.start());
    auto client = server.connectClient();
    QVERIFY(client);
    for (int i = 0; i < reads.size(); ++i) {
        // The count is taken before sending, so mid(before) below holds just what this read
        // brought.
        const int before = server.routed();
        client->sendRaw(reads.at(i));
        // The timers are stopped: what a read completes is routed as it arrives; an
        // early or a late message would show in this read's list or the next one's.
        QTRY_COMPARE_WITH_TIMEOUT(server.routedMessages().mid(before), routedAfterEachRead.at(i), 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.core().connections().pendingBytes(0), 0, 5000);
}

void tst_ConnectionSlots::completeMessagesOutliveTheConnection()
{
    ServerFixture server;
    QVERIFY(server.start());
    auto client = server.connectClient();
    QVERIFY(client);
    // Two complete messages and the start of a third are sent, and the close follows at once, so
    // the server may see the data and the end of the connection together.
    client->sendRaw("a|1|||b|2|||c|");
    client->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(0), 5000);
    server.core().receiveTick();
    QCOMPARE(server.routedMessages(), (QStringList{"a|1", "b|2"}));
    QCOMPARE(server.core().connections().pendingBytes(0), 0); // the rest can never complete
}

void tst_ConnectionSlots::remoteCloseLogsNothing()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false}});
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    // Drops the lines from start and login, so the empty list expected below speaks of the close
    // alone.
    server.newLogLines();
    anna->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(0), 5000);
    server.core().receiveTick();
    QCOMPARE(server.newLogLines(), QStringList{});
    // Slot 0 is a real slot, the one Anna was given. A user without a connection has -1, so 0 here
    // means she still counts as online.
    QCOMPARE(server.core().users().user(0).wscID, 0); // offline only after the check
    server.core().checkConnections();
    QCOMPARE(server.newLogLines(), QStringList{"[Server] Anna ist Offline"});
}

void tst_ConnectionSlots::endedSlotsReleaseTheirSockets()
{
    ServerFixture server;
    QVERIFY(server.start());
    std::vector<std::unique_ptr<TestClient>> clients;
    // As many as one address may hold without logging in.
    for (int i = 0; i < ConnectionGuard::AnonymousPerAddress; ++i) {
        clients.push_back(server.connectClient());
        QVERIFY(clients.back());
    }
    // This asks the operating system, not the slot table. The table keeps closed slots, so its
    // count could not show whether a socket was released.
    QCOMPARE(acceptedSocketsOnPort(server.port()).size(), ConnectionGuard::AnonymousPerAddress);
    for (auto &client : clients)
        client->close();
    clients.clear();
    // Closed slots keep their numbers and buffers, but no operating-system socket.
    QTRY_COMPARE_WITH_TIMEOUT(acceptedSocketsOnPort(server.port()).size(), 0, 5000);
    QCOMPARE(server.core().connections().slotCount(), ConnectionGuard::AnonymousPerAddress);
}

void tst_ConnectionSlots::acceptedSocketsSendAtOnceAndProbeIdlePeers()
{
    ServerFixture server;
    QVERIFY(server.start());
    auto client = server.connectClient();
    QVERIFY(client);
    const QList<int> accepted = acceptedSocketsOnPort(server.port());
    // With exactly one match, first() below is certain to be the server's end of this client's
    // connection.
    QCOMPARE(accepted.size(), 1);
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    QCOMPARE(getsockopt(accepted.first(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    QVERIFY(noDelay != 0);
    // A client whose machine vanished without closing is noticed within about 90 s.
    QCOMPARE(keepAliveSettings(accepted.first()), QStringLiteral("keep-alive 60/10/3"));
}

void tst_ConnectionSlots::overflowClosesOnlyThatConnection()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false},
                          {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto flood = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && flood);
    // The slot number is noted while Bernd is logged in, because the checks after the disconnect
    // still need it.
    const qint32 floodSlot = server.core().users().user(1).wscID;
    server.newLogLines();
    const int before = server.routed();
    flood->sendRaw("message|vorher|||");
    // That is 1,048,577 bytes, one more than 1 MiB, without a single bar. No message can be cut
    // from it, so the waiting text only grows.
    flood->sendRaw(QByteArray(1024 * 1024 + 1, 'x'));
    QVERIFY(flood->waitForDisconnect());
    QVERIFY(!server.core().connections().isConnected(floodSlot));
    // What was complete before still counts: it was routed as it arrived, before
    // the rest overflowed.
    const QStringList lines = server.newLogLines();
    // Just the broadcast and the error are logged. The line saying that Bernd is offline comes
    // from checkConnections(), which has not run here.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QStringLiteral("[Server] Bernd hat eine Nachricht an alle Benutzer gesendet"));
    QVERIFY2(lines.last().startsWith(QLatin1String("[FEHLER] ")), qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(QStringLiteral("Slot %1").arg(floodSlot)), qPrintable(lines.last()));
    QCOMPARE(server.routedMessages().mid(before), QStringList{"message|vorher"});

    // The other connection goes on.
    QVERIFY(server.deliver(*anna, QStringLiteral("message|weiter")));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|weiter|false")));
    QCOMPARE(server.newLogLines(), QStringList{"[Server] Anna hat eine Nachricht an alle Benutzer gesendet"});
}

void tst_ConnectionSlots::peerThatNeverReadsIsDropped()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false},
                          {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    constexpr qint64 Limit = 1024 * 1024;
    // A broadcast below is a little over 200,000 bytes, so about six waiting ones exceed this
    // limit once the system's buffers are full.
    server.core().connections().setSendBacklogLimit(Limit);
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    // Logged in but never reading: every broadcast goes to it, and once the
    // operating system's buffers are full it piles up in the server.
    QTcpSocket lazy;
    // QTcpSocket fetches data whenever the event loop runs, even if nobody calls read(). Without
    // this cap it would drain the connection, and nothing would pile up in the server.
    lazy.setReadBufferSize(4096);
    // Slots are numbered in order of arrival, so the present count is the number the next
    // connection gets. It has to be read before connecting.
    const qint32 lazySlot = server.core().connections().slotCount();
    lazy.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(lazy.waitForConnected(5000));
    // The system completes the connection before the server has accepted it, so the slot may
    // appear only after some turns of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(server.core().connections().isConnected(lazySlot), 5000);
    const int routed = server.routed();
    lazy.write("login|Bernd|b2|||");
    QVERIFY(server.waitRouted(routed + 1));
    QCOMPARE(server.core().users().user(1).wscID, lazySlot);
    QVERIFY(anna->waitFor(QStringLiteral("userlst|Bernd|true")));
    anna->take();
    server.newLogLines();

    const QString big = QStringLiteral("message|") + QString(200000, u'x');
    int sent = 0;
    // The limit of 200 rounds, about 40 MB, ends the loop even if the peer is never dropped. The
    // check after it tells which of the two conditions ended it.
    while (server.core().connections().isConnected(lazySlot) && sent < 200) {
        QVERIFY(server.deliver(*anna, big));
        QVERIFY(anna->waitForMessages(1)); // the reading client keeps up
        anna->take();
        ++sent;
    }
    QVERIFY2(!server.core().connections().isConnected(lazySlot), "200 broadcasts piled up for a peer that never reads");
    // A single broadcast is far below the limit, so the peer has to survive the first one. Being
    // dropped at once would mean that size alone, not backlog, was punished.
    QVERIFY(sent > 1);
    // Every broadcast logs a line of its own, so the errors are filtered out. Exactly one may
    // remain: the drop is reported once, not again for each later message.
    QStringList errors = server.newLogLines().filter(QStringLiteral("[FEHLER]"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("Slot %1").arg(lazySlot)), qPrintable(errors.first()));

    // The reading client goes on unharmed.
    QVERIFY(server.deliver(*anna, QStringLiteral("message|weiter")));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|weiter|false")));
}

void tst_ConnectionSlots::timersDriveTheCore()
{
    // The four timers, wired as in the running server but with short periods.
    ServerFixture server(
        {{QStringLiteral("Anna"), QStringLiteral("a1"), true}, {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && bernd);
    QVERIFY(server.deliver(*anna, QStringLiteral("ban|Bernd")));
    QVERIFY(bernd->waitForDisconnect());
    QSignalSpy status(&server.core().statistics(), &Statistics::statusTextChanged);
    // Empties the log before the timers start, so the lines checked at the end were written while
    // they ran.
    server.newLogLines();
    server.core().setTimerIntervals(5, 20, 20, 20);
    // From here on the test calls neither receiveTick() nor checkConnections(). Whatever happens
    // to the message and to Bernd's entry has to come from the running core.
    anna->send(QStringLiteral("message|ohne Zutun"));
    // The last field follows the third value of the sender's TestUser: true for Anna here, false
    // in the tests that set her up with false.
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|ohne Zutun|true")));
    QTRY_VERIFY_WITH_TIMEOUT(server.core().users().user(1).wscID == -1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(server.core().users().user(1).banTime < 27, 5000);
    // Two signals are required because a timer that fired only once would already produce the
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 2, 5000);
    server.core().setTimerIntervals(0, 0, 0, 0);
    const QStringList lines = server.newLogLines();
    // The timers run independently, so the order of their lines is not fixed. The test looks for
    // single lines instead of comparing the whole list.
    QVERIFY(lines.contains(QStringLiteral("[Server] Anna hat eine Nachricht an alle Benutzer gesendet")));
    QVERIFY(lines.contains(QStringLiteral("[Server] Bernd ist Offline")));
}

// Runs the tests under a QCoreApplication, without a display. Sockets, timers and the QTRY macros
// need the event loop it provides.
QTEST_GUILESS_MAIN(tst_ConnectionSlots)
#include "tst_connectionslots.moc"
