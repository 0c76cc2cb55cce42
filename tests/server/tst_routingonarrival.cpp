// SPDX-License-Identifier: GPL-3.0-or-later
// Input is routed as it arrives: no receive timer runs in these tests (the fixture
// stops it) and none of them sweeps the slots by hand after the logins.
#include "tests/support/serverfixture.h"

#include "server/connectionslots.h"
#include "shared/wire.h"

#include <QtTest>

class tst_RoutingOnArrival : public QObject
{
    Q_OBJECT
private slots:
    void routedWithoutATick();
    void orderUnderBursts_data();
    void orderUnderBursts();
    void heldLoginKeepsOrder();
};

namespace {

QList<TestUser> usersNamed(const QStringList &names)
{
    QList<TestUser> users;
    for (const QString &name : names)
        users.append({name, QStringLiteral("pw"), false});
    return users;
}

} // namespace

void tst_RoutingOnArrival::routedWithoutATick()
{
    ServerFixture server(usersNamed({QStringLiteral("Anna"), QStringLiteral("Bernd")}));
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("pw"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("pw"));
    QVERIFY(anna && bernd);
    QVERIFY(anna->waitFor(QStringLiteral("userlst|Bernd|true")));
    anna->take();

    // A typing notice, a nudge and a chat message each reach the other side with
    // nobody ticking the server.
    anna->send(QStringLiteral("typing|true"));
    QVERIFY(bernd->waitFor(QStringLiteral("typing|Anna|true|false")));
    anna->send(QStringLiteral("nudge|Bernd"));
    QVERIFY(bernd->waitFor(QStringLiteral("nudge|Anna|false")));
    QVERIFY(anna->waitFor(QStringLiteral("nudgeb|Bernd|false")));
    bernd->send(QStringLiteral("message|sofort"));
    QVERIFY(anna->waitFor(QStringLiteral("message|Bernd|sofort|false")));
    QVERIFY(bernd->waitFor(QStringLiteral("message|Bernd|sofort|false")));
    QVERIFY(!server.core().connections().isHoldingBack());
}

void tst_RoutingOnArrival::orderUnderBursts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("bodySize");
    // Each sender's messages in one write, beyond the budget of one period, so part
    // of them waits its turn.
    QTest::newRow("one big write") << "big" << 150 << 2000;
    QTest::newRow("byte by byte") << "bytes" << 40 << 10;
    QTest::newRow("many small writes") << "small" << 300 << 10;
}

// Six users send at once, their writes interleaved; every connection, the senders'
// included, gets every message, and each sender's in the order it sent them.
void tst_RoutingOnArrival::orderUnderBursts()
{
    QFETCH(QString, how);
    QFETCH(int, messages);
    QFETCH(int, bodySize);
    const QStringList names = {"Anna", "Bernd", "Clara", "Dieter", "Erika", "Franz"};
    ServerFixture server(usersNamed(names + QStringList{QStringLiteral("Leser")}));
    QVERIFY(server.start());
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const QString &name : names + QStringList{QStringLiteral("Leser")}) {
        clients.push_back(server.login(name, QStringLiteral("pw")));
        QVERIFY(clients.back());
    }
    QList<TestClient *> all;
    for (auto &client : clients)
        all << client.get();
    QVERIFY(server.sync(all));
    for (auto &client : clients)
        client->take();

    const auto body = [&](int index) { return QString::number(index) + u':' + QString(bodySize, u'x'); };
    QByteArrayList frames; // the same for every sender: the relay names who sent it
    for (int i = 0; i < messages; ++i)
        frames << Wire::frame(QStringLiteral("message|") + body(i));
    const QByteArray wire = frames.join();
    if (how == QLatin1String("big")) {
        for (qsizetype sender = 0; sender < names.size(); ++sender)
            clients[size_t(sender)]->sendRaw(wire);
    } else if (how == QLatin1String("bytes")) {
        for (qsizetype at = 0; at < wire.size(); ++at) {
            for (qsizetype sender = 0; sender < names.size(); ++sender)
                clients[size_t(sender)]->sendRaw(wire.mid(at, 1));
            if (at % 64 == 0)
                QCoreApplication::processEvents(); // the server reads between the bytes
        }
    } else {
        for (const QByteArray &frame : std::as_const(frames)) {
            for (qsizetype sender = 0; sender < names.size(); ++sender)
                clients[size_t(sender)]->sendRaw(frame);
        }
    }

    const int total = int(names.size()) * messages;
    for (auto &client : clients)
        QVERIFY2(client->waitForMessages(total, 30000), qPrintable(QString::number(client->messages().size())));
    for (auto &client : clients) {
        QHash<QString, int> next; // per sender: the index expected next
        for (const QString &message : client->take()) {
            const QStringList fields = message.split(u'|');
            QCOMPARE(fields.size(), 4);
            QCOMPARE(fields.at(0), QStringLiteral("message"));
            const int index = fields.at(2).section(u':', 0, 0).toInt();
            QCOMPARE(fields.at(2), body(index));
            QCOMPARE(index, next.value(fields.at(1)));
            next[fields.at(1)] = index + 1;
        }
        for (const QString &name : names)
            QCOMPARE(next.value(name), messages);
    }
}

// A login's password check takes its time (Argon2id on a worker thread); what the
// connection sends meanwhile, in the same write and in later ones, waits and then
// follows the answer in the order it came.
void tst_RoutingOnArrival::heldLoginKeepsOrder()
{
    ServerFixture server(usersNamed({QStringLiteral("Anna"), QStringLiteral("Bernd")}), false);
    QVERIFY(server.start());
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("pw"));
    auto anna = server.connectClient();
    QVERIFY(bernd && anna);
    anna->sendRaw("login|Anna|pw|||message|eins|||");
    anna->send(QStringLiteral("typing|true"));
    anna->send(QStringLiteral("message|zwei"));
    QVERIFY(bernd->waitFor(QStringLiteral("message|Anna|zwei|false")));
    QVERIFY(server.sync({anna.get(), bernd.get()}));
    QCOMPARE(anna->take(),
             (QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true", "message|Anna|eins|false",
                          "typing|Anna|true|false", "message|Anna|zwei|false"}));
    QCOMPARE(bernd->take(), (QStringList{"userlst|Anna|true", "message|Anna|eins|false", "typing|Anna|true|false",
                                         "message|Anna|zwei|false"}));
}

QTEST_GUILESS_MAIN(tst_RoutingOnArrival)
#include "tst_routingonarrival.moc"
