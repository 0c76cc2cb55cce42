// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/presence.h"
#include "shared/wire.h"

#include <QtTest>

// A user's new login takes over the old connection when it proves the password
// from the same address; and a connection that takes nothing for a minute is closed
// by the offline check.
class tst_Takeover : public QObject
{
    Q_OBJECT
private slots:
    void sameAddressTakesOver();
    void closedButUncheckedConnectionIsTakenOver();
    void refusedTakeovers_data();
    void refusedTakeovers();
    void stalledConnectionGoesOffline();
};

namespace {

const QList<TestUser> Users = {{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false}};

} // namespace

void tst_Takeover::sameAddressTakesOver()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && bernd);
    const qint32 oldSlot = server.core().users().user(1).wscID;
    QVERIFY(server.sync({anna.get(), bernd.get()}));
    anna->take();
    bernd->take();
    server.newLogLines();

    // Bernd's old connection still stands (as a dead one would until the offline
    // check); the new one comes from the same address with the right password.
    auto again = server.connectClient();
    QVERIFY(again);
    QVERIFY(server.deliver(*again, QStringLiteral("login|Bernd|b2")));
    QVERIFY(bernd->waitForDisconnect());
    // The old connection hears why it ends, so a client does not come back by itself.
    QCOMPARE(bernd->take(), QStringList{"login|deny"});
    QVERIFY(!server.core().connections().isConnected(oldSlot));
    QVERIFY(server.sync({anna.get(), again.get()}));
    // Offline as the check would have found it, then online again as usual.
    QCOMPARE(anna->take(), (QStringList{"typing|Bernd|false|false", "userlst|Bernd|false", "userlst|Bernd|true"}));
    QCOMPARE(again->take(), (QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true"}));
    QCOMPARE(server.newLogLines(),
             (QStringList{"[Server] Bernd ist Offline", "[Server] Bernd hat sich erfolgreich angemeldet"}));
    QCOMPARE(server.core().users().user(1).wscID, server.core().connections().slotCount() - 1);

    // The next check finds nothing more to do.
    server.core().checkConnections();
    QVERIFY(server.sync({anna.get(), again.get()}));
    QCOMPARE(anna->take(), QStringList{});
    QCOMPARE(server.newLogLines(), QStringList{});

    // The new connection works: a message reaches Anna.
    QVERIFY(server.deliver(*again, QStringLiteral("message|hallo|false")));
    QVERIFY(server.sync({anna.get()}));
    QCOMPARE(anna->take(), QStringList{"message|Bernd|hallo|false"});
}

void tst_Takeover::closedButUncheckedConnectionIsTakenOver()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && bernd);
    const qint32 oldSlot = server.core().users().user(1).wscID;
    bernd->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(oldSlot), 5000);
    QVERIFY(server.sync({anna.get()}));
    anna->take();
    server.newLogLines();

    // Back within the 5 s before the check: the login proves the password from the
    // address the ended connection had, so it need not wait for the check.
    auto again = server.connectClient();
    QVERIFY(again);
    QVERIFY(server.deliver(*again, QStringLiteral("login|Bernd|b2")));
    QVERIFY(server.sync({anna.get(), again.get()}));
    QCOMPARE(again->take(), (QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true"}));
    QCOMPARE(anna->take(), (QStringList{"typing|Bernd|false|false", "userlst|Bernd|false", "userlst|Bernd|true"}));
    QCOMPARE(server.newLogLines(),
             (QStringList{"[Server] Bernd ist Offline", "[Server] Bernd hat sich erfolgreich angemeldet"}));
}

void tst_Takeover::refusedTakeovers_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("another address, right password")
        << "127.0.0.2"
        << "b2"
        << "[Server] Bernd wurde die Anmeldung verweigert (Grund: Bereits angemeldet)";
    QTest::newRow("same address, wrong password")
        << "127.0.0.1"
        << "b3"
        << "[Server] Bernd wurde die Anmeldung verweigert (Grund: Falsches Passwort)";
}

void tst_Takeover::refusedTakeovers()
{
    QFETCH(QString, from);
    QFETCH(QString, password);
    QFETCH(QString, logLine);
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && bernd);
    const qint32 oldSlot = server.core().users().user(1).wscID;
    QVERIFY(server.sync({anna.get(), bernd.get()}));
    anna->take();
    bernd->take();
    server.newLogLines();

    auto again = server.connectClient(QHostAddress(from));
    QVERIFY(again);
    QVERIFY(server.deliver(*again, QStringLiteral("login|Bernd|") + password));
    QVERIFY(again->waitForMessages(1));
    QCOMPARE(again->take(), QStringList{"login|deny"});
    QCOMPARE(server.newLogLines(), QStringList{logLine});
    // The old connection stays, and nobody is told anything.
    QVERIFY(server.core().connections().isConnected(oldSlot));
    QCOMPARE(server.core().users().user(1).wscID, oldSlot);
    QVERIFY(server.sync({anna.get(), bernd.get()}));
    QCOMPARE(anna->take(), QStringList{});
    QCOMPARE(bernd->take(), QStringList{});
}

void tst_Takeover::stalledConnectionGoesOffline()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    // Bernd logs in on a socket that then reads no more: what the server sends him
    // piles up until his side takes nothing.
    QTcpSocket bernd;
    bernd.setReadBufferSize(4096);
    bernd.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(bernd.waitForConnected(5000));
    const int routed = server.routed();
    bernd.write(Wire::frame(QStringLiteral("login|Bernd|b2")));
    bernd.flush();
    QVERIFY(server.waitRouted(routed + 1));
    const qint32 slot = server.core().users().user(1).wscID;
    QVERIFY(slot >= 0);
    server.newLogLines();

    const QString body = QString(60000, u'x');
    ConnectionSlots &connections = server.core().connections();
    QVERIFY(QTest::qWaitFor(
        [&] {
            anna->send(QStringLiteral("message|") + body + QStringLiteral("|false"));
            server.core().receiveTick();
            anna->take();
            return connections.sendStalledMs(slot) > 3000;
        },
        60000));
    // A short stall is no reason yet.
    server.core().checkConnections();
    QVERIFY(connections.isConnected(slot));
    QCOMPARE(server.core().users().user(1).wscID, slot);

    // After a minute without progress the check closes the connection and Bernd goes offline.
    QVERIFY(QTest::qWaitFor(
        [&] {
            server.core().receiveTick();
            server.core().checkConnections();
            return server.core().users().user(1).wscID == -1;
        },
        Presence::SendStallLimitMs + 20000));
    QVERIFY(!connections.isConnected(slot));
    const QStringList log = server.newLogLines();
    QVERIFY2(log.contains(QStringLiteral("[FEHLER] Slot %1: seit 60 s nimmt die Gegenstelle nichts an, "
                                         "Verbindung getrennt")
                              .arg(slot)),
             qPrintable(log.join(u'\n')));
    QVERIFY(log.contains(QStringLiteral("[Server] Bernd ist Offline")));
    QVERIFY(server.sync({anna.get()}));
    QVERIFY(anna->take().contains(QStringLiteral("userlst|Bernd|false")));
}

QTEST_GUILESS_MAIN(tst_Takeover)
#include "tst_takeover.moc"
