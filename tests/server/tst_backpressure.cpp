// SPDX-License-Identifier: GPL-3.0-or-later
// Back-pressure: the server takes from a connection per tick only what it can route,
// so a flood waits in the sender's TCP connection; readers that fall behind hold the
// senders back; a peer that never reads holds nobody back and is dropped.
#include "tests/support/serverfixture.h"

#include "server/connectionslots.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

class tst_BackPressure : public QObject
{
    Q_OBJECT
private slots:
    void burstFromOneUserReachesEveryReader();
    void readersBehindHoldSendersBack();
};

namespace {

/// Counts the messages arriving on a logged-in test client's socket without keeping them.
class MessageCounter : public QObject
{
public:
    explicit MessageCounter(TestClient &client) : m_socket(client.socket())
    {
        client.take();
        QObject::disconnect(&m_socket, &QTcpSocket::readyRead, &client, nullptr);
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer.append(m_socket.readAll());
            while (m_buffer.takeMessage())
                ++count;
            if (counted)
                counted();
        });
    }
    int count = 0;
    std::function<void()> counted;

private:
    QTcpSocket &m_socket;
    ReceiveBuffer m_buffer{16 * 1024};
};

} // namespace

// One user's single write of 9000 typing notices of 8000 characters (69 MiB): every
// connection, the sender's included, gets all of them and none is dropped.
void tst_BackPressure::burstFromOneUserReachesEveryReader()
{
    const QStringList names = {"Anna", "Bernd", "Clara", "Dieter", "Erika"};
    QList<TestUser> users;
    for (const QString &name : names)
        users.append({name, QStringLiteral("pw"), false});
    ServerFixture server(users);
    QVERIFY(server.start());
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const QString &name : names) {
        clients.push_back(server.login(name, QStringLiteral("pw")));
        QVERIFY(clients.back());
    }
    QVERIFY(server.sync({clients[0].get(), clients[1].get(), clients[2].get(), clients[3].get(), clients[4].get()}));
    std::vector<std::unique_ptr<MessageCounter>> counters;
    for (auto &client : clients)
        counters.push_back(std::make_unique<MessageCounter>(*client));
    server.newLogLines();

    constexpr int Notices = 9000;
    const QByteArray burst = (QByteArray("typing|") + QByteArray(8000, 'A') + "|||").repeated(Notices);
    QTcpSocket &sender = clients[0]->socket();
    const qint32 senderSlot = server.core().users().user(0).wscID;
    ConnectionSlots &connections = server.core().connections();
    sender.write(burst);
    // Before any tick the server takes only its read-ahead; the rest waits in the
    // sender's socket (a server that took it all would hold it within these 200 ms).
    QTRY_VERIFY(connections.pendingBytes(senderSlot) > ReceiveBuffer::DefaultCapacity);
    QTest::qWait(200);
    QVERIFY(connections.pendingBytes(senderSlot) <= ConnectionSlots::ReadAheadLimit);
    QVERIFY2(sender.bytesToWrite() > burst.size() / 2, qPrintable(QString::number(sender.bytesToWrite())));

    // The receive timer runs, faster than the real one; the event loop runs freely
    // until every reader has every notice.
    server.core().setTimerIntervals(10, 0, 0, 0);
    QEventLoop loop;
    const auto allArrived = [&] {
        return std::all_of(counters.begin(), counters.end(), [](const auto &c) { return c->count >= Notices; });
    };
    for (auto &counter : counters)
        counter->counted = [&] {
            if (allArrived())
                loop.quit();
        };
    qint64 mostPending = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, &loop,
            [&] { mostPending = std::max<qint64>(mostPending, connections.pendingBytes(senderSlot)); });
    sampler.start(5);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    for (const auto &counter : counters)
        QCOMPARE(counter->count, Notices);
    for (const auto &client : clients)
        QCOMPARE(client->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server.newLogLines(), QStringList()); // no connection dropped
    QVERIFY2(mostPending <= ConnectionSlots::ReadAheadLimit, qPrintable(QString::number(mostPending)));
}

void tst_BackPressure::readersBehindHoldSendersBack()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false},
                          {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    ConnectionSlots &connections = server.core().connections();
    // Far above what one broadcast leaves for a moment, so only a reader that stays
    // behind counts.
    connections.setOutputHighWater(1024 * 1024);
    connections.setSendBacklogLimit(16 * 1024 * 1024);
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    QTcpSocket reader; // logged in as Bernd: it gets every broadcast
    reader.setReadBufferSize(4096);
    const qint32 readerSlot = connections.slotCount();
    reader.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(reader.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(connections.isConnected(readerSlot), 5000);
    reader.write("login|Bernd|b2|||");
    QVERIFY(server.waitRouted(server.routed() + 1));
    QCOMPARE(server.core().users().user(1).wscID, readerSlot);
    QVERIFY(anna->waitFor(QStringLiteral("userlst|Bernd|true")));
    anna->take();

    // The reader pauses: once the system's buffers are full its backlog grows in the
    // server, and the next tick takes nobody's messages.
    const QString big = QStringLiteral("message|") + QString(200000, u'x');
    for (int sent = 0; !connections.isHoldingBack() && sent < 200; ++sent) {
        QVERIFY(server.deliver(*anna, big));
        QVERIFY(anna->waitForMessages(1)); // what can leave has left
        anna->take();
        connections.receiveTick();
    }
    QVERIFY(connections.isHoldingBack());
    const int routed = server.routed();
    anna->send(QStringLiteral("message|wartet"));
    for (int tick = 0; tick < 10; ++tick) { // well inside StalledMs
        QTest::qWait(5);
        connections.receiveTick();
    }
    QCOMPARE(server.routed(), routed); // held back, in the socket and the buffer
    QVERIFY(connections.isHoldingBack());

    // It catches up: the message goes on.
    reader.setReadBufferSize(0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            reader.readAll();
            connections.receiveTick();
            return server.routed() > routed;
        },
        10000));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|wartet|false")));

    // It stops reading for good: after StalledMs it holds nobody back, and the
    // backlog limit ends it while the others chat on.
    reader.setReadBufferSize(4096);
    server.newLogLines();
    for (int sent = 0; connections.isConnected(readerSlot) && sent < 400; ++sent) {
        QVERIFY(server.deliver(*anna, big));
        anna->take();
    }
    QVERIFY(!connections.isConnected(readerSlot));
    const QStringList errors = server.newLogLines().filter(QStringLiteral("[FEHLER]"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("Slot %1").arg(readerSlot)), qPrintable(errors.first()));
    QVERIFY(server.deliver(*anna, QStringLiteral("message|weiter")));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|weiter|false")));
}

QTEST_GUILESS_MAIN(tst_BackPressure)
#include "tst_backpressure.moc"
