// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/logcategories.h"
#include "server/router.h"
#include "server/userfile.h"

#include <QtTest>

// Router rows whose outcome depends on what happened before: voice access, bans,
// rights given and taken back, and messages that arrive one field short.
class tst_Router : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void askVoiceGrantsOnce();
    void askVoiceRefusedWithoutVoiceHost();
    void unusedGrantEndsWithLogout();
    void banOfAUserInVoice();
    void kickOfAUserInVoice();
    void kickVoice();
    void adminCanActOnAnotherAdmin();
    void madeAdminMayUseCommands();
    void loginAdminNeedsFixedRights();
    void banCountsDownAndEnds();
    void emptyLastFieldLeavesLeadingBar_data();
    void emptyLastFieldLeavesLeadingBar();
    void silentDropsLeaveATrace_data();
    void silentDropsLeaveATrace();

private:
    QStringList exchange(TestClient &from, const QString &message);

    // Declared ahead of the clients so that it is destroyed after them: members go in reverse
    // order, and cleanup() keeps that order by hand.
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<TestClient> m_anna;  // fixed administrator
    std::unique_ptr<TestClient> m_bernd; // no rights
    std::unique_ptr<TestClient> m_carla; // fixed administrator
};

// Qt Test calls this before each test function and again before each data row, so every row gets a
// new server and newly logged-in clients. A QVERIFY that fails here keeps the test function from
// running.
void tst_Router::init()
{
    // The order fixes the numbers used below: user(0) is Anna, user(1) Bernd and user(2) Carla.
    // The entries read back from the user file are numbered the same way.
    m_server = std::make_unique<ServerFixture>(QList<TestUser>{{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                                                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false},
                                                               {QStringLiteral("Carla"), QStringLiteral("c3"), true}});
    QVERIFY(m_server->start());
    m_anna = m_server->login(QStringLiteral("Anna"), QStringLiteral("a1"));
    m_bernd = m_server->login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    m_carla = m_server->login(QStringLiteral("Carla"), QStringLiteral("c3"));
    QVERIFY(m_anna && m_bernd && m_carla);
    // A login is broadcast to those already logged in, so userlst messages may still be on their
    // way. Without this wait one could arrive after take() and turn up in a test's first
    // comparison.
    QVERIFY(m_server->sync({m_anna.get(), m_bernd.get(), m_carla.get()}));
    m_anna->take();
    m_bernd->take();
    m_carla->take();
    // Called for its effect: the next call returns just the lines written after this one, so the
    // login lines do not head the expected lists.
    m_server->newLogLines();
}

// Clients go first, while the server still exists. reset() on an empty pointer does nothing, so
// this also works after an init() that stopped halfway.
void tst_Router::cleanup()
{
    m_anna.reset();
    m_bernd.reset();
    m_carla.reset();
    m_server.reset();
}

// Sends and returns what Carla, an onlooker, received because of it.
QStringList tst_Router::exchange(TestClient &from, const QString &message)
{
    // An empty list is a valid result, meaning that Carla heard nothing. A failed delivery
    // therefore returns a text, so that a comparison with QStringList{} fails instead of passing.
    if (!m_server->deliver(from, message) || !m_server->sync({m_carla.get()}))
        return {QStringLiteral("(not delivered)")};
    // Empties Carla's list alone. What Anna and Bernd received stays queued until their own
    // take(), so a later comparison for them can cover several messages.
    return m_carla->take();
}

void tst_Router::askVoiceGrantsOnce()
{
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    QVERIFY(m_server->sync({m_bernd.get()}));
    // A reference into the server's table, so the fields read through it are the current ones.
    const UserRecord &bernd = m_server->core().users().user(1);
    QVERIFY(bernd.voiceEnabled);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(bernd.voiceToken).hasMatch());
    // One grant: while it is unused (its voice connection failed or has not come yet)
    // a further ask gets the same token again, no longer "false".
    QCOMPARE(m_bernd->take(), (QStringList{"askvoice|true|" + bernd.voiceToken, "askvoice|true|" + bernd.voiceToken}));
    // The log does not tell a repeated grant from the first: two asks give two lines but one
    // token.
    QCOMPARE(m_server->newLogLines(),
             (QStringList{"[Server] Bernd hat den VoiceChat betreten.", "[Server] Bernd hat den VoiceChat betreten."}));

    // Refused while Bernd is in the voice room: joined, or admitted and about to say hello.
    m_server->voice().players.insert(QStringLiteral("Bernd"));
    // The name in players must bring this refusal by itself, as voiceID is still untouched. The
    // set is cleared afterwards so that the second refusal rests on voiceID 5 alone.
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    m_server->voice().players.clear();
    m_server->core().users().user(1).voiceID = 5;
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    QVERIFY(m_server->sync({m_bernd.get()}));
    QCOMPARE(m_bernd->take(), (QStringList{"askvoice|false", "askvoice|false"}));
    QCOMPARE(m_server->newLogLines(), (QStringList{"[Server] Bernd wurde der Zugang zum VoiceChat verwehrt.",
                                                   "[Server] Bernd wurde der Zugang zum VoiceChat verwehrt."}));
}

void tst_Router::askVoiceRefusedWithoutVoiceHost()
{
    m_server->voice().running = false; // the voice port was taken at start-up
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    QVERIFY(m_server->sync({m_bernd.get()}));
    QCOMPARE(m_bernd->take(), QStringList{"askvoice|false"});
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Bernd wurde der Zugang zum VoiceChat verwehrt."});
    // A refusal must leave no grant behind in the user record.
    QVERIFY(!m_server->core().users().user(1).voiceEnabled);
}

// Two users log out while holding a grant. Bernd never got a voiceID and loses his; Carla has one
// and keeps hers.
void tst_Router::unusedGrantEndsWithLogout()
{
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    QVERIFY(m_server->deliver(*m_carla, QStringLiteral("askvoice")));
    m_server->core().users().user(2).voiceID = 4; // Carla reached the voice room
    m_bernd->close();
    m_carla->close();
    // The server learns of a closed socket through the event loop, so this polls for up to 5
    // seconds. Run too early, checkConnections() could still find the users connected and leave
    // the grant in place.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->core().connections().isConnected(m_server->core().users().user(1).wscID), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->core().connections().isConnected(m_server->core().users().user(2).wscID), 5000);
    m_server->core().checkConnections();
    const UserRecord &bernd = m_server->core().users().user(1);
    QVERIFY(!bernd.voiceEnabled);
    QVERIFY(bernd.voiceToken.isEmpty());
    QVERIFY(m_server->core().users().user(2).voiceEnabled); // in the room, logout does not touch it

    m_bernd = m_server->login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(m_bernd);
    m_bernd->take();
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    QVERIFY(m_server->sync({m_bernd.get()}));
    // The reference still points at Bernd's record, so this compares with the token of the new
    // grant, not with the empty one checked above.
    QCOMPARE(m_bernd->take(), QStringList{"askvoice|true|" + bernd.voiceToken});
}

void tst_Router::banOfAUserInVoice()
{
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    m_server->core().users().user(1).voiceID = 7; // the voice host gave Bernd player 7
    // Drops the line written for askvoice, so that the next log comparison starts with the ban.
    m_server->newLogLines();
    QCOMPARE(exchange(*m_anna, QStringLiteral("ban|Bernd")), (QStringList{"ban|Anna|Bernd", "kickvoice|Anna|Bernd"}));
    QCOMPARE(m_server->newLogLines(), (QStringList{"[Server] Anna hat einen Ban gegen Bernd ausgesprochen",
                                                   "[Server] Anna hat Bernd aus dem VoiceChat gekicked"}));
    // The voice host is told the player number set above, not the name.
    QCOMPARE(m_server->voice().dropped, QList<qint32>{7});
    QVERIFY(m_bernd->waitForDisconnect());
    // Bernd hears his own ban, and nothing after it.
    QCOMPARE(m_bernd->take(),
             (QStringList{"askvoice|true|" + m_server->core().users().user(1).voiceToken, "ban|Anna|Bernd"}));
    // No tick has run yet, so the full count is still there.
    QCOMPARE(m_server->core().users().user(1).banTime, Router::BanTicks);
}

// No voiceID is set here. The grant alone is enough for kickvoice to follow the kick, and the
// voice host is then asked to drop -1.
void tst_Router::kickOfAUserInVoice()
{
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    m_server->newLogLines();
    QCOMPARE(exchange(*m_anna, QStringLiteral("kick|Bernd")), (QStringList{"kick|Anna|Bernd", "kickvoice|Anna|Bernd"}));
    QCOMPARE(m_server->newLogLines(),
             (QStringList{"[Server] Anna hat Bernd gekicked", "[Server] Anna hat Bernd aus dem VoiceChat gekicked"}));
    QCOMPARE(m_server->voice().dropped, QList<qint32>{-1});
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(0)); // a kick is no ban
}

void tst_Router::kickVoice()
{
    QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
    m_server->core().users().user(1).voiceID = 3;
    m_server->newLogLines();
    QCOMPARE(exchange(*m_anna, QStringLiteral("kickvoice|Bernd")), QStringList{"kickvoice|Anna|Bernd"});
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Anna hat Bernd aus dem VoiceChat gekicked"});
    QCOMPARE(m_server->voice().dropped, QList<qint32>{3});
    // The voice host clears the access when the player has left; until then the
    // connection stays and a second kickvoice is carried out again.
    QVERIFY(m_server->core().connections().isConnected(m_server->core().users().user(1).wscID));
}

// Written without exchange(), which reads through Carla: she is the target here and her connection
// ends.
void tst_Router::adminCanActOnAnotherAdmin()
{
    QVERIFY(m_server->deliver(*m_anna, QStringLiteral("kick|Carla")));
    QVERIFY(m_carla->waitForDisconnect());
    QCOMPARE(m_carla->take(), QStringList{"kick|Anna|Carla"});
    QVERIFY(m_server->sync({m_anna.get(), m_bernd.get()}));
    QCOMPARE(m_anna->take(), QStringList{"kick|Anna|Carla"});
    QCOMPARE(m_bernd->take(), QStringList{"kick|Anna|Carla"});
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Anna hat Carla gekicked"});
}

// The steps build on each other and must stay in this order. Refused commands write no log line,
// so the six messages give three lines.
void tst_Router::madeAdminMayUseCommands()
{
    QCOMPARE(exchange(*m_bernd, QStringLiteral("giveupadmin")), QStringList{}); // no rights yet
    QCOMPARE(exchange(*m_anna, QStringLiteral("makeadmin|Bernd")), QStringList{"makeadmin|Anna|Bernd"});
    // The last field carries the sender's administrator flag, so the new rights already show in an
    // ordinary message.
    QCOMPARE(exchange(*m_bernd, QStringLiteral("message|Hallo")), QStringList{"message|Bernd|Hallo|true"});
    QCOMPARE(exchange(*m_bernd, QStringLiteral("giveupadmin")), QStringList{"giveupadmin|Bernd"});
    QCOMPARE(exchange(*m_bernd, QStringLiteral("kick|Anna")), QStringList{});
    // Rights given at run time are not fixed ones: they cannot be taken back.
    QCOMPARE(exchange(*m_bernd, QStringLiteral("loginadmin|Bernd")), QStringList{});
    QCOMPARE(m_server->newLogLines(), (QStringList{"[Server] Anna hat Bernd Administrator Rechte gegeben.",
                                                   "[Server] Bernd hat eine Nachricht an alle Benutzer gesendet",
                                                   "[Server] Bernd hat seine Administartor-Privilegien aufgegeben."}));
}

void tst_Router::loginAdminNeedsFixedRights()
{
    QCOMPARE(exchange(*m_anna, QStringLiteral("giveupadmin")), QStringList{"giveupadmin|Anna"});
    QCOMPARE(exchange(*m_anna, QStringLiteral("kick|Bernd")), QStringList{}); // rights are gone
    // The field "egal" names nobody, yet the rights come back: what counts is the user logged in
    // on the connection, not the text sent.
    QCOMPARE(exchange(*m_anna, QStringLiteral("loginadmin|egal")), QStringList{"loginadmin|Anna"});
    QVERIFY(m_server->core().users().user(0).admin);
    QCOMPARE(exchange(*m_anna, QStringLiteral("loginadmin")), QStringList{}); // has them already
    QCOMPARE(m_server->newLogLines(),
             (QStringList{"[Server] Anna hat seine Administartor-Privilegien aufgegeben.",
                          "[Server] Anna hat seine Administartor-Privilegien wieder aufgenommen."}));

    // The file is read at the moment: an entry changed to "false" gives nothing back.
    QCOMPARE(exchange(*m_carla, QStringLiteral("giveupadmin")), QStringList{"giveupadmin|Carla"});
    // Changes the file behind the running server; entries[2] is Carla. A server that relied on
    // what it loaded at start-up would give her the rights back.
    auto entries = *UserFile::read(m_server->folder());
    entries[2].admin = QStringLiteral("false");
    QVERIFY(UserFile::write(m_server->folder(), entries));
    QCOMPARE(exchange(*m_carla, QStringLiteral("loginadmin")), QStringList{});
    QVERIFY(!m_server->core().users().user(2).admin);
}

void tst_Router::banCountsDownAndEnds()
{
    QVERIFY(m_server->deliver(*m_anna, QStringLiteral("ban|Bernd")));
    QVERIFY(m_bernd->waitForDisconnect());
    // Lets the server deal with Bernd's ended connection first, so that the refusals below are due
    // to the ban and not to a login still in force.
    m_server->core().checkConnections();
    m_server->newLogLines();
    // One connection serves all attempts, since a denied login leaves it unbound and free to try
    // again.
    auto client = m_server->connectClient();
    // Each pass checks the count before lowering it. With a BanTicks of 3 the passes would see 3,
    // 2 and 1, and the last banTick() would leave 0, where the login is accepted.
    for (int tick = 0; tick < Router::BanTicks; ++tick) {
        QVERIFY(m_server->deliver(*client, QStringLiteral("login|Bernd|b2")));
        QVERIFY(client->waitForMessages(1));
        QCOMPARE(client->take(), QStringList{"login|deny"});
        QCOMPARE(m_server->core().users().user(1).banTime, qint16(Router::BanTicks - tick));
        m_server->core().banTick();
    }
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(0));
    m_server->core().banTick(); // never below 0
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(0));
    QVERIFY(m_server->deliver(*client, QStringLiteral("login|Bernd|b2")));
    QVERIFY(client->waitForMessages(1));
    // The user list follows the acceptance, hence only the first message is compared.
    QCOMPARE(client->take().first(), QStringLiteral("login|accept"));
    const QStringList lines = m_server->newLogLines();
    QCOMPARE(lines.count(QStringLiteral("[Server] Bernd wurde die Anmeldung verweigert (Grund: banned)")),
             int(Router::BanTicks));
    QCOMPARE(lines.last(), QStringLiteral("[Server] Bernd hat sich erfolgreich angemeldet"));
}

void tst_Router::emptyLastFieldLeavesLeadingBar_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("log");
    // The missing target is reported for an administrator. Without rights the same "kick" is
    // dropped before its fields are looked at, so the other row expects one line less.
    QTest::newRow("administrator") << "Anna"
                                   << QStringList{"[FEHLER] Ungültiges Paket: kick",
                                                  "[FEHLER] Ungültiges Paket: |typing|true"};
    QTest::newRow("no rights") << "Bernd" << QStringList{"[FEHLER] Ungültiges Paket: |typing|true"};
}

void tst_Router::emptyLastFieldLeavesLeadingBar()
{
    QFETCH(QString, sender);
    QFETCH(QStringList, log);
    TestClient &client = sender == QLatin1String("Anna") ? *m_anna : *m_bernd;
    // Routed messages are counted from the server's start, logins included, so the test works with
    // the difference.
    const int before = m_server->routed();
    // "kick" with no buddy selected, then a typing notice, as a client frames them.
    client.sendRaw(QByteArray("kick||||typing|true|||"));
    // Messages end at "|||". "kick" with an empty field is framed as "kick||||", and the split
    // takes the first three bars. The fourth is left to open the next message: "kick", then
    // "|typing|true".
    QVERIFY(m_server->waitRouted(before + 2));
    QCOMPARE(m_server->routedMessages().mid(before), (QStringList{"kick", "|typing|true"}));
    QVERIFY(m_server->sync({m_carla.get()}));
    QCOMPARE(m_carla->take(), QStringList{});
    QCOMPARE(m_server->newLogLines(), log);
}

// Makes a main() on QCoreApplication, so no display is needed. The class declaration is enough for
// it, which is why slots can be defined further down.
QTEST_GUILESS_MAIN(tst_Router)
void tst_Router::silentDropsLeaveATrace_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("trace");
    // The slot number is matched as \d+ because it depends on the connections made before. The
    // trace names the word "message" but not the text "hallo".
    QTest::newRow("not logged in") << true << "message|hallo"
                                   << "^slot \\d+ is not logged in: dropped \"message\"$";
    QTest::newRow("no rights") << false << "kick|Anna"
                               << "^\"Bernd\" has no administrator rights: dropped \"kick\"$";
}

void tst_Router::silentDropsLeaveATrace()
{
    QFETCH(bool, anonymous);
    QFETCH(QString, message);
    QFETCH(QString, trace);
    auto stranger = m_server->connectClient();
    QVERIFY(stranger);
    TestClient &sender = anonymous ? *stranger : *m_bernd;
    // Off by default: the drop leaves no trace, in the log or elsewhere.
    QVERIFY(!lcServerRouter().isDebugEnabled());
    QVERIFY(exchange(sender, message).isEmpty());
    QLoggingCategory::setFilterRules(QStringLiteral("zw.server.router.debug=true"));
    // Qt Test fails the row if no such message arrives, so this line is the check that the trace
    // is written.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(trace));
    const QStringList seen = exchange(sender, message);
    // Reset before the next check: a failing QVERIFY returns at once and would leave the category
    // switched on for later rows.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(seen.isEmpty());
    // The trace goes through Qt's logging and must not show up among the server's own log lines.
    QCOMPARE(m_server->newLogLines(), QStringList());
    QVERIFY(!lcServerRouter().isDebugEnabled());
}

#include "tst_router.moc"
