// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "shared/wire.h"

#include <QtTest>

// Logins, the online list, and users going offline when their connection ends.
class tst_Login : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with refusals() by the _data suffix and runs refusals() once for
    // each row added here.
    void refusals_data();
    void refusals();
    void argon2idEntries();
    void rosterHoldsEveryoneOnline();
    void reloginBeforeAndAfterTheCheck();
    void offlineCheckAnnouncesAndRestoresRights();
    void runtimeRightsSurviveTheCheck();
    void umlautsTravelAsWindows1252();
    void emptyPasswordGetsNoAnswer();
    void refusedConnectionStaysOpen();
    void strangerHearsNothing();
};

namespace {

// Table order matters: Anna is user(0) and an administrator, Bernd is user(1) and is not. The
// tests index the server's user table by these positions, and the roster sent after a login lists
// the names in the same order.
const QList<TestUser> Users = {{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false}};

} // namespace

void tst_Login::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("banned");
    QTest::addColumn<QString>("logLine");

    // The reason has a lower-case "bereits" here and in the next row, while a registered user who
    // still holds a slot is refused with "Bereits angemeldet" (see reloginBeforeAndAfterTheCheck).
    // The lines are compared exactly, so the two spellings tell the cases apart.
    QTest::newRow("unknown name") << "Zora"
                                  << "x" << false
                                  << "[Server] Zora wurde die Anmeldung verweigert (Grund: bereits angemeldet)";
    QTest::newRow("registered name in other case")
        << "bernd"
        << "b2" << false << "[Server] bernd wurde die Anmeldung verweigert (Grund: bereits angemeldet)";
    // Differs from the right password "b2" by case alone, so the comparison must be
    // case-sensitive.
    QTest::newRow("wrong password") << "Bernd"
                                    << "B2" << false
                                    << "[Server] Bernd wurde die Anmeldung verweigert (Grund: Falsches Passwort)";
    // This row and the next pin the order of the checks: with a ban in place the reason is
    // "banned" whether the password is right or wrong, so the ban is decided before the password.
    QTest::newRow("banned, right password")
        << "Bernd"
        << "b2" << true << "[Server] Bernd wurde die Anmeldung verweigert (Grund: banned)";
    QTest::newRow("banned, wrong password")
        << "Bernd"
        << "falsch" << true << "[Server] Bernd wurde die Anmeldung verweigert (Grund: banned)";
}

void tst_Login::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, banned);
    QFETCH(QString, logLine);
    ServerFixture server(Users);
    QVERIFY(server.start());
    // Anna is the witness: she is logged in and would receive a broadcast if the refusal caused
    // one.
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    if (banned)
        server.core().users().user(1).banTime = 3;
    // Called for its side effect: it drops the log lines written so far, Anna's login among them,
    // so that the next call returns what the refusal alone wrote.
    server.newLogLines();
    auto client = server.connectClient();
    QVERIFY(client);
    QVERIFY(server.deliver(*client, Wire::join({QStringLiteral("login"), name, password})));
    // Syncing both clients before reading them makes an empty take() mean that nothing was sent,
    // not that something is still on its way.
    QVERIFY(server.sync({client.get(), anna.get()}));
    QCOMPARE(client->take(), QStringList{"login|deny"});
    QCOMPARE(anna->take(), QStringList{}); // nobody else hears of a refusal
    const QStringList lines = server.newLogLines();
    QCOMPARE(lines, QStringList{logLine});
    QVERIFY(!server.core().log().lines().last().contains(password)); // never the password
    // A wscID of -1 marks a user who is not online; a refusal must not tie Bernd's entry to the
    // connection that tried.
    QCOMPARE(server.core().users().user(1).wscID, -1);
}

void tst_Login::argon2idEntries()
{
    // With the fixture's default the entries are legacy ones, whose login also logs a CRC-32
    // notice and an upgrade (see rosterHoldsEveryoneOnline); false asks for the other kind.
    ServerFixture server(Users, false);
    QVERIFY(server.start());
    auto wrong = server.connectClient();
    QVERIFY(server.deliver(*wrong, QStringLiteral("login|Anna|a2")));
    QVERIFY(wrong->waitForMessages(1));
    QCOMPARE(wrong->take(), QStringList{"login|deny"});
    QVERIFY(server.login(QStringLiteral("Anna"), QStringLiteral("a1")));
    QCOMPARE(server.newLogLines().last(), QStringLiteral("[Server] Anna hat sich erfolgreich angemeldet"));
}

void tst_Login::rosterHoldsEveryoneOnline()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto watcher = server.connectClient(); // not logged in: told nothing
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(watcher && bernd);
    // Bernd's empty queue below also shows that server.login() has already taken the answers to
    // its own login, so later comparisons start from nothing.
    QVERIFY(server.sync({watcher.get(), bernd.get()}));
    QCOMPARE(watcher->take(), QStringList{});
    QCOMPARE(bernd->take(), QStringList{});
    server.newLogLines();

    auto anna = server.connectClient();
    QVERIFY(server.deliver(*anna, QStringLiteral("login|Anna|a1")));
    QVERIFY(server.sync({anna.get(), bernd.get(), watcher.get()}));
    // Table order, the new user's own name included; the others hear of the new one.
    QCOMPARE(anna->take(), (QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true"}));
    QCOMPARE(bernd->take(), QStringList{"userlst|Anna|true"});
    QCOMPARE(watcher->take(), QStringList{});
    // A legacy entry's login is on record, and so is its upgrade.
    QCOMPARE(server.newLogLines(),
             (QStringList{"[Information] Anna hat sich mit einem veralteten CRC-32-Passwort angemeldet",
                          "[Information] Der Passwort-Eintrag von Anna wurde auf Argon2id umgestellt",
                          "[Server] Anna hat sich erfolgreich angemeldet"}));
    // Slots count from 0 in the order of connecting: the watcher has 0, Bernd 1 and Anna 2. The
    // wscID is therefore the connection's slot and not the position in the user table, which is 0
    // for Anna.
    QCOMPARE(server.core().users().user(0).wscID, 2);
}

// A closed connection leaves its user marked as online until checkConnections() runs. The test
// walks through that gap: the close is silent, a login from elsewhere is refused, the check
// announces the user as offline, and then the same login succeeds.
void tst_Login::reloginBeforeAndAfterTheCheck()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && bernd);
    // Kept because the check resets wscID to -1; it is needed to wait for the close and later to
    // show that the new login has a higher slot.
    const qint32 oldSlot = server.core().users().user(1).wscID;
    QVERIFY(server.sync({anna.get()}));
    QCOMPARE(anna->take(), QStringList{"userlst|Bernd|true"});
    bernd->close();
    // The close reaches the server through the event loop, so the test polls for it. Going on at
    // once could test a connection the server still believes to be open.
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(oldSlot), 5000);
    QVERIFY(server.sync({anna.get()}));
    QCOMPARE(anna->take(), QStringList{}); // a remote close alone tells nobody
    server.newLogLines();

    // From another address (from the same one the login takes over: tst_takeover).
    auto again = server.connectClient(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(again);
    QVERIFY(server.deliver(*again, QStringLiteral("login|Bernd|b2")));
    QVERIFY(again->waitForMessages(1));
    QCOMPARE(again->take(), QStringList{"login|deny"});
    QCOMPARE(server.newLogLines(),
             QStringList{"[Server] Bernd wurde die Anmeldung verweigert (Grund: Bereits angemeldet)"});

    server.core().checkConnections();
    QVERIFY(server.sync({anna.get(), again.get()}));
    // The order is part of the expectation: first the user stops typing, then leaves the list. The
    // last field of the typing notice is the user's administrator right, false for Bernd here.
    QCOMPARE(anna->take(), (QStringList{"typing|Bernd|false|false", "userlst|Bernd|false"}));
    QCOMPARE(again->take(), QStringList{}); // refused, so not told either
    QCOMPARE(server.newLogLines(), QStringList{"[Server] Bernd ist Offline"});

    // Sent on the connection that was refused a moment ago, so a denial does not spoil it for a
    // later attempt.
    QVERIFY(server.deliver(*again, QStringLiteral("login|Bernd|b2")));
    QVERIFY(again->waitForMessages(3));
    QCOMPARE(again->take(), (QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true"}));
    QVERIFY(server.core().users().user(1).wscID > oldSlot);
    // A second check finds nobody new offline.
    server.core().checkConnections();
    // One line covers two things: the second check logged nothing, and no CRC-32 notice came back,
    // since Bernd's first login had already upgraded his entry.
    QCOMPARE(server.newLogLines(), QStringList{"[Server] Bernd hat sich erfolgreich angemeldet"});
}

void tst_Login::offlineCheckAnnouncesAndRestoresRights()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(anna && bernd);
    // Anna is an administrator in the table, so giving the right up makes her current state differ
    // from the stored one. The check must then show both: false in the typing notice, true in her
    // entry afterwards.
    QVERIFY(server.deliver(*anna, QStringLiteral("giveupadmin")));
    QVERIFY(!server.core().users().user(0).admin);
    QVERIFY(server.sync({bernd.get()}));
    // Throws away what Bernd heard about the earlier steps, so the comparison after the check sees
    // its two messages alone.
    bernd->take();
    const qint32 slot = server.core().users().user(0).wscID;
    anna->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(slot), 5000);
    server.newLogLines();
    server.core().checkConnections();
    QVERIFY(server.sync({bernd.get()}));
    // The typing notice carries the rights of the moment; the file's come back after.
    QCOMPARE(bernd->take(), (QStringList{"typing|Anna|false|false", "userlst|Anna|false"}));
    QVERIFY(server.core().users().user(0).admin);
    QCOMPARE(server.core().users().user(0).wscID, -1);
    QCOMPARE(server.newLogLines(), QStringList{"[Server] Anna ist Offline"});
}

// Counterpart of the previous test: there the check gives back a right that was given up, here it
// must not take away one that was granted, although Bernd has none in the table.
void tst_Login::runtimeRightsSurviveTheCheck()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(server.deliver(*anna, QStringLiteral("makeadmin|Bernd")));
    const qint32 slot = server.core().users().user(1).wscID;
    bernd->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(slot), 5000);
    QVERIFY(server.sync({anna.get()}));
    anna->take();
    server.core().checkConnections();
    QVERIFY(server.sync({anna.get()}));
    QCOMPARE(anna->take(), (QStringList{"typing|Bernd|false|true", "userlst|Bernd|false"}));
    QVERIFY(server.core().users().user(1).admin); // given at run time, kept until restart
}

void tst_Login::umlautsTravelAsWindows1252()
{
    ServerFixture server({{QStringLiteral("Jürgen"), QStringLiteral("Käse"), false},
                          {QStringLiteral("Anna"), QStringLiteral("a1"), false}});
    QVERIFY(server.start());
    // Anna on a raw socket sees the broadcast's bytes as they are.
    QTcpSocket anna;
    QByteArray bytes;
    connect(&anna, &QTcpSocket::readyRead, this, [&] { bytes += anna.readAll(); });
    // connectToHost() returns before the connection stands, so the slot count is noted first and
    // the test waits for it to grow by one before it writes.
    const qint32 accepted = server.core().connections().slotCount();
    anna.connectToHost(QHostAddress::LocalHost, server.port());
    QTRY_COMPARE_WITH_TIMEOUT(server.core().connections().slotCount(), accepted + 1, 5000);
    // Baseline for the waits below: Anna's login makes it before + 1, Jürgen's login before + 2
    // and his message before + 3.
    const int before = server.routed();
    // Raw writes must carry the ||| that ends each message themselves; deliver() is given its
    // messages without it.
    anna.write("login|Anna|a1|||");
    QVERIFY(server.waitRouted(before + 1));
    QTRY_VERIFY_WITH_TIMEOUT(bytes.startsWith("login|accept|||"), 5000);

    auto juergen = server.connectClient();
    QVERIFY(juergen);
    // In Windows-1252 ü is the single byte FC and ä is E4; UTF-8 would need two bytes for each.
    juergen->sendRaw(QByteArray("login|J\xFCrgen|K\xE4se|||"));
    QVERIFY(server.waitRouted(before + 2));
    QVERIFY(juergen->waitForMessages(1));
    QCOMPARE(juergen->take().first(), QStringLiteral("login|accept"));
    // Must be seen before bytes is cleared, or the late roster entry would mix with the message
    // compared further down.
    QTRY_VERIFY_WITH_TIMEOUT(bytes.endsWith("userlst|J\xFCrgen|true|||"), 5000);

    bytes.clear();
    // The literal is split because a hex escape takes in every hex digit that follows: \xDFe would
    // be read as one escape, too large for a char.
    juergen->sendRaw(QByteArray("message|Gr\xFC\xDF"
                                "e|||"));
    QVERIFY(server.waitRouted(before + 3));
    QTRY_COMPARE_WITH_TIMEOUT(bytes,
                              QByteArray("message|J\xFCrgen|Gr\xFC\xDF"
                                         "e|false|||"),
                              5000);
    QCOMPARE(ServerFixture::strip(server.core().log().lines().last()),
             QStringLiteral("[Server] Jürgen hat eine Nachricht an alle Benutzer gesendet"));
}

void tst_Login::emptyPasswordGetsNoAnswer()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false}});
    QVERIFY(server.start());
    server.newLogLines();
    auto client = server.connectClient();
    const int before = server.routed();
    // What a client sends for an empty password: the terminator takes the last bar.
    client->sendRaw(QByteArray("login|Anna||||login|Anna|a1|||"));
    QVERIFY(server.waitRouted(before + 2));
    // Cutting at the first ||| turns login|Anna||||login|Anna|a1||| into login|Anna, which lacks
    // the password field, and leaves the fourth bar at the front of the next message. That one
    // then begins with an empty field instead of login, so its correct password does not help.
    QCOMPARE(server.routedMessages().mid(before), (QStringList{"login|Anna", "|login|Anna|a1"}));
    QVERIFY(server.sync({client.get()}));
    QCOMPARE(client->take(), QStringList{}); // neither is answered
    // The short login is logged as an invalid packet; the one with the leading bar leaves no line
    // at all.
    QCOMPARE(server.newLogLines(), QStringList{"[FEHLER] Ungültiges Paket: login|Anna"});
}

void tst_Login::refusedConnectionStaysOpen()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto client = server.connectClient();
    // LoginThrottle begins to delay after five failures (see tst_loginthrottle.cpp), so three stay
    // below that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QVERIFY(server.deliver(*client, QStringLiteral("login|Anna|falsch")));
        QVERIFY(client->waitForMessages(1));
        QCOMPARE(client->take(), QStringList{"login|deny"});
    }
    QVERIFY(server.deliver(*client, QStringLiteral("login|Anna|a1")));
    // Two messages are due: login|accept and the roster, which holds Anna alone.
    QVERIFY(client->waitForMessages(2));
    QCOMPARE(client->take().first(), QStringLiteral("login|accept"));
}

void tst_Login::strangerHearsNothing()
{
    // Everything two users and an administrator make the server broadcast, while a
    // connection that never logged in listens; it hears only its own refusal.
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto stranger = server.connectClient();
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(stranger && anna && bernd);
    for (const QString &message :
         {QStringLiteral("typing|true"), QStringLiteral("message|geheim"), QStringLiteral("typing|false"),
          QStringLiteral("makeadmin|Bernd"), QStringLiteral("giveupadmin"), QStringLiteral("loginadmin")})
        QVERIFY(server.deliver(*anna, message));
    QVERIFY(server.deliver(*bernd, QStringLiteral("message|auch geheim")));
    QVERIFY(server.deliver(*anna, QStringLiteral("kick|Bernd")));
    // The kick must have ended Bernd's connection before the check runs, since it is the check
    // that announces users whose connection is gone.
    QVERIFY(bernd->waitForDisconnect());
    server.core().checkConnections();
    // The refusal doubles as proof that the stranger's connection still works, so its silence
    // until then is not that of a dead socket.
    QVERIFY(server.deliver(*stranger, QStringLiteral("login|Anna|falsch")));
    QVERIFY(server.sync({stranger.get(), anna.get()}));
    QCOMPARE(stranger->take(), QStringList{"login|deny"});
    // The same traffic did reach the logged-in user.
    const QStringList heard = anna->take();
    // The trailing true is the right Bernd got from makeadmin. On failure the whole list of
    // messages is printed.
    QVERIFY2(heard.contains(QStringLiteral("message|Bernd|auch geheim|true")), qPrintable(heard.join(u' ')));
    QVERIFY(heard.contains(QStringLiteral("userlst|Bernd|false")));
}

// Runs the tests under a QCoreApplication, which gives the sockets an event loop without needing a
// display.
QTEST_GUILESS_MAIN(tst_Login)
#include "tst_login.moc"
