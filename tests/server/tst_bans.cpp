// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/banfile.h"
#include "shared/cp1252.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The ban list on the real server core: who banned whom until when, lifting a ban
// ("unban"), asking for the list ("bans"), and bans.txt across a restart. The ban
// timer is stopped; the test ticks it and sets the clock.
class tst_Bans : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this pair around each test function, and around each data row of the _data
    // driven ones, so a ban from one row cannot reach the next.
    void init();
    void cleanup();
    void banIsListedAndWritten();
    void ticksEndTheBan();
    void renewalKeepsTheFirstIssuer();
    void unbanLetsInAtOnceAndReachesEveryone();
    void unbanWithoutRightsDoesNothing();
    void bansAnswersOnlyTheAsker();
    void restartKeepsBansThatHaveNotEnded();
    void endIsTheTickThatEndsIt_data();
    void endIsTheTickThatEndsIt();
    void damagedFileIsLoggedAndIgnored_data();
    void damagedFileIsLoggedAndIgnored();

private:
    /// Anna bans Bernd; Bernd's connection has ended when it returns.
    bool annaBansBernd();
    // Content of bans.txt, or "(missing)" when it cannot be opened, so that an absent file does
    // not compare equal to an empty one.
    QByteArray banFile() const;
    static QString iso(const QDateTime &time) { return time.toUTC().toString(Qt::ISODate); }

    // Declared before the clients: members are destroyed in reverse order, so the clients go first
    // here too.
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<TestClient> m_anna;  // fixed administrator
    std::unique_ptr<TestClient> m_bernd; // no rights, the one banned
    std::unique_ptr<TestClient> m_carla; // fixed administrator
    std::unique_ptr<TestClient> m_dora;  // no rights
    // What the server's ban clock reads. Assigning it moves the time but ticks nothing; a test
    // that wants a tick calls banTick() itself.
    QDateTime m_now;
};

namespace {

// The order matters: the tests address accounts by position, so user(1) is Bernd and user(2) is
// Carla.
const QList<TestUser> Users = {{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false},
                               {QStringLiteral("Carla"), QStringLiteral("c3"), true},
                               {QStringLiteral("Dora"), QStringLiteral("d4"), false}};

// A whole second in UTC, because bans.txt stores ends without milliseconds; the expected file
// contents can then be written out exactly.
const QDateTime Start(QDate(2027, 1, 2), QTime(10, 0, 0), Qt::UTC);

} // namespace

void tst_Bans::init()
{
    // Reset for every test, since several of them move the clock forward.
    m_now = Start;
    m_server = std::make_unique<ServerFixture>(Users);
    // Set before start(), which already reads bans.txt and works out the ends of restored bans.
    // The lambda reads m_now at each call, so later assignments take effect at once.
    m_server->core().bans().setClock([this] { return m_now; });
    QVERIFY(m_server->start());
    m_anna = m_server->login(QStringLiteral("Anna"), QStringLiteral("a1"));
    m_bernd = m_server->login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    m_carla = m_server->login(QStringLiteral("Carla"), QStringLiteral("c3"));
    m_dora = m_server->login(QStringLiteral("Dora"), QStringLiteral("d4"));
    QVERIFY(m_anna && m_bernd && m_carla && m_dora);
    QVERIFY(m_server->sync({m_anna.get(), m_bernd.get(), m_carla.get(), m_dora.get()}));
    // Drops what the four logins sent around. The sync before it makes sure those messages have
    // arrived; otherwise they could turn up in a later take() and break an exact comparison.
    for (TestClient *client : {m_anna.get(), m_bernd.get(), m_carla.get(), m_dora.get()})
        client->take();
    m_server->newLogLines();
}

void tst_Bans::cleanup()
{
    // Clients go before the server they are connected to. Some tests call this themselves to run a
    // server of their own; the second call by Qt Test then only resets null pointers.
    m_anna.reset();
    m_bernd.reset();
    m_carla.reset();
    m_dora.reset();
    m_server.reset();
}

// Returns a bool because QVERIFY leaves with a plain return and so cannot be used here; callers
// wrap the call in QVERIFY. Anna, Carla and Dora must still be connected. Their messages and the
// log lines of the ban are discarded, so that afterwards a test sees only what it causes itself.
bool tst_Bans::annaBansBernd()
{
    if (!m_server->deliver(*m_anna, QStringLiteral("ban|Bernd")) || !m_bernd->waitForDisconnect())
        return false;
    // Until this check runs, Bernd's record still counts as online although his socket is closed.
    m_server->core().checkConnections();
    const bool synced = m_server->sync({m_anna.get(), m_carla.get(), m_dora.get()});
    for (TestClient *client : {m_anna.get(), m_carla.get(), m_dora.get()})
        client->take();
    m_server->newLogLines();
    return synced;
}

QByteArray tst_Bans::banFile() const
{
    QFile file(BanFile::banFilePath(m_server->folder()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void tst_Bans::banIsListedAndWritten()
{
    QVERIFY(annaBansBernd());
    const QVector<BanList::Ban> &bans = m_server->core().bans().bans();
    QCOMPARE(bans.size(), 1);
    QCOMPARE(bans.first().name, QStringLiteral("Bernd"));
    QCOMPARE(bans.first().issuer, QStringLiteral("Anna"));
    // Now plus 10 s to the next tick plus 28 further periods of 10 s: 290 s, which is 10:04:50 in
    // the file below.
    QCOMPARE(bans.first().since, Start);
    // With the timer stopped its next tick counts as a whole period away: 29 ticks.
    QCOMPARE(bans.first().end, Start.addSecs(290));
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(29)); // the session table's column as before

    QCOMPARE(banFile(), QByteArray("Bernd\tAnna\t2027-01-02T10:04:50Z\r\n"));
    // Qt reports the owner's and the current user's rights as separate flags, hence both pairs. A
    // read or write right for group or others would make the comparison fail.
    QCOMPARE(QFile::permissions(BanFile::banFilePath(m_server->folder())),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // A finished write leaves no backup file behind.
    QVERIFY(!QFile::exists(BanFile::backupFilePath(m_server->folder())));
}

void tst_Bans::ticksEndTheBan()
{
    QVERIFY(annaBansBernd());
    // Stops one tick short: after 28 of 29 ticks the clock is at 280 s, the ban still stands and
    // 10 s are left.
    for (int tick = 1; tick < BanList::Ticks; ++tick) {
        m_now = Start.addSecs(10 * tick);
        m_server->core().banTick();
    }
    QCOMPARE(m_server->core().bans().bans().size(), 1);
    QCOMPARE(m_server->core().bans().secondsLeft(m_server->core().bans().bans().first()), qint64(10));
    m_now = Start.addSecs(290);
    m_server->core().banTick();
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(0));
    QVERIFY(m_server->core().bans().bans().isEmpty());
    // The file stays, but empty; a deleted one would read "(missing)".
    QCOMPARE(banFile(), QByteArray());
    QCOMPARE(m_server->newLogLines(), QStringList()); // a ban that runs out is no event
}

void tst_Bans::renewalKeepsTheFirstIssuer()
{
    // Not annaBansBernd(): that runs the connection check, which would take Bernd offline, and it
    // discards the log line compared below.
    QVERIFY(m_server->deliver(*m_anna, QStringLiteral("ban|Bernd")));
    QVERIFY(m_bernd->waitForDisconnect());
    m_now = Start.addSecs(3);
    // Takes the count from 29 to 28, so the 29 expected at the end shows that the second ban
    // started it afresh.
    m_server->core().banTick();
    // Until the 5 s check Bernd still counts as online, so Carla can ban him again.
    QVERIFY(m_server->deliver(*m_carla, QStringLiteral("ban|Bernd")));
    QCOMPARE(m_server->newLogLines(), (QStringList{"[Server] Anna hat einen Ban gegen Bernd ausgesprochen",
                                                   "[Server] Carla hat einen Ban gegen Bernd ausgesprochen"}));
    // Still one entry: the renewal moves since and end by the 3 s (293 s after Start, 10:04:53)
    // but leaves Anna as the issuer, in memory and in the file.
    const QVector<BanList::Ban> &bans = m_server->core().bans().bans();
    QCOMPARE(bans.size(), 1);
    QCOMPARE(bans.first().issuer, QStringLiteral("Anna"));
    QCOMPARE(bans.first().since, Start.addSecs(3));
    QCOMPARE(bans.first().end, Start.addSecs(293));
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(29));
    QCOMPARE(banFile(), QByteArray("Bernd\tAnna\t2027-01-02T10:04:53Z\r\n"));
}

void tst_Bans::unbanLetsInAtOnceAndReachesEveryone()
{
    QVERIFY(annaBansBernd());
    auto stranger = m_server->connectClient(); // not logged in: hears no broadcast
    QVERIFY(stranger);
    QVERIFY(m_server->deliver(*m_carla, QStringLiteral("unban|Bernd")));
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Carla hat die Sperre von Bernd aufgehoben"});
    // The stranger is synced as well, so that its empty list below means nothing was sent, not
    // that something is still on its way.
    QVERIFY(m_server->sync({m_anna.get(), m_carla.get(), m_dora.get(), stranger.get()}));
    for (TestClient *client : {m_anna.get(), m_carla.get(), m_dora.get()})
        QCOMPARE(client->take(), QStringList{"unban|Carla|Bernd"});
    QCOMPARE(stranger->take(), QStringList());
    QVERIFY(m_server->core().bans().bans().isEmpty());
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(0));
    QCOMPARE(banFile(), QByteArray());

    m_bernd = m_server->login(QStringLiteral("Bernd"), QStringLiteral("b2")); // no tick in between
    QVERIFY(m_bernd);
    QVERIFY(m_server->sync({m_anna.get(), m_dora.get()}));
    QCOMPARE(m_anna->take(), QStringList{"userlst|Bernd|true"});
    m_dora->take();

    // A second unban finds nothing to lift: nothing sent, nothing logged.
    m_server->newLogLines();
    QVERIFY(m_server->deliver(*m_anna, QStringLiteral("unban|Bernd")));
    QVERIFY(m_server->sync({m_anna.get(), m_dora.get()}));
    QCOMPARE(m_anna->take(), QStringList());
    QCOMPARE(m_dora->take(), QStringList());
    QCOMPARE(m_server->newLogLines(), QStringList());
}

void tst_Bans::unbanWithoutRightsDoesNothing()
{
    QVERIFY(annaBansBernd());
    // Dora is logged in but no administrator. Her message is routed, yet there is no answer, no
    // broadcast and no log line, and the ban keeps its full count.
    QVERIFY(m_server->deliver(*m_dora, QStringLiteral("unban|Bernd")));
    QVERIFY(m_server->sync({m_anna.get(), m_dora.get()}));
    QCOMPARE(m_anna->take(), QStringList());
    QCOMPARE(m_dora->take(), QStringList());
    QCOMPARE(m_server->newLogLines(), QStringList());
    QCOMPARE(m_server->core().bans().bans().size(), 1);
    QCOMPARE(m_server->core().users().user(1).banTime, qint16(29));
    auto client = m_server->connectClient();
    // The password is the right one, so the refusal comes from the ban.
    QVERIFY(m_server->deliver(*client, QStringLiteral("login|Bernd|b2")));
    QVERIFY(client->waitForMessages(1));
    QCOMPARE(client->take(), QStringList{"login|deny"});
}

void tst_Bans::bansAnswersOnlyTheAsker()
{
    // What the asker got; the others online are synced too, so their share is known.
    const auto ask = [this](TestClient &asker, const QList<TestClient *> &online) {
        // QVERIFY cannot be used in a lambda that returns a value; this text matches no expected
        // answer, so a failed delivery shows up in the caller's QCOMPARE.
        if (!m_server->deliver(asker, QStringLiteral("bans")) || !m_server->sync(online))
            return QStringList{QStringLiteral("(not delivered)")};
        return asker.take();
    };
    // With no bans the answer is a bare "bans"; otherwise there is one message per ban, as below.
    QCOMPARE(ask(*m_anna, {m_anna.get(), m_carla.get(), m_dora.get()}), QStringList{"bans"}); // none yet
    QCOMPARE(m_carla->take(), QStringList());
    QCOMPARE(m_dora->take(), QStringList());

    QVERIFY(annaBansBernd());
    m_now = Start.addSecs(2);
    QVERIFY(m_server->deliver(*m_carla, QStringLiteral("ban|Dora")));
    QVERIFY(m_dora->waitForDisconnect());
    m_server->core().checkConnections();
    QVERIFY(m_server->sync({m_anna.get(), m_carla.get()}));
    m_anna->take();
    m_carla->take();
    m_server->newLogLines();
    // Bernd's ban ends at 290 s, Dora's at 2 + 290 = 292 s. At 75.5 s that leaves 214.5 and 216.5
    // s, reported as 215 and 217.
    m_now = Start.addMSecs(75500);
    QCOMPARE(ask(*m_carla, {m_anna.get(), m_carla.get()}), (QStringList{"bans|Bernd|Anna|215", "bans|Dora|Carla|217"}));
    QCOMPARE(m_anna->take(), QStringList());
    QCOMPARE(m_server->newLogLines(), QStringList()); // a question, no event
}

void tst_Bans::restartKeepsBansThatHaveNotEnded()
{
    // The first run bans Bernd on the real clock and writes its file.
    m_server->core().bans().setClock([] { return QDateTime::currentDateTimeUtc(); });
    QVERIFY(annaBansBernd());
    const QDateTime end = m_server->core().bans().bans().first().end;
    QByteArray file = banFile();
    QVERIFY(file.startsWith("Bernd\tAnna\t"));
    // Lines of a ban that has ended and of a name no longer registered.
    file += Cp1252::encode(QStringLiteral("Carla\tAnna\t") + iso(QDateTime::currentDateTimeUtc().addSecs(-1))
                           + QStringLiteral("\r\nJörg\tAnna\t") + iso(end) + QStringLiteral("\r\n"));
    // The first server's folder is not used again: its file has been read into memory and is
    // copied to the second one.
    cleanup();

    ServerFixture second(Users);
    QFile copy(BanFile::banFilePath(second.folder()));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    QCOMPARE(copy.write(file), file.size());
    // Closing flushes the data, so start() finds the complete file.
    copy.close();
    QVERIFY(second.start());
    const QStringList start = second.newLogLines();
    QVERIFY2(start.contains(QStringLiteral("[Information] 1 Sperre aus bans.txt übernommen")),
             qPrintable(start.join('\n')));

    const QVector<BanList::Ban> &bans = second.core().bans().bans();
    QCOMPARE(bans.size(), 1);
    QCOMPARE(bans.first().name, QStringLiteral("Bernd"));
    QCOMPARE(bans.first().issuer, QStringLiteral("Anna"));
    QVERIFY(qAbs(bans.first().end.msecsTo(end)) <= 10000); // at the tick nearest the old end
    QCOMPARE(second.core().users().user(1).banTime, qint16(29));
    QCOMPARE(second.core().users().user(2).banTime, qint16(0));
    // The ended and the unknown line are gone from the file.
    QFile rewritten(BanFile::banFilePath(second.folder()));
    QVERIFY(rewritten.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = rewritten.readAll().split('\n');
    // One ban line and the empty piece after its line break.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.first().startsWith("Bernd\tAnna\t"));

    auto bernd = second.connectClient();
    QVERIFY(second.deliver(*bernd, QStringLiteral("login|Bernd|b2")));
    QVERIFY(bernd->waitForMessages(1));
    QCOMPARE(bernd->take(), QStringList{"login|deny"});
    // Carla's line had run out, so it must not keep her out.
    QVERIFY(second.login(QStringLiteral("Carla"), QStringLiteral("c3")));
}

void tst_Bans::endIsTheTickThatEndsIt_data()
{
    QTest::addColumn<qint64>("nextTickMs"); // when the ban timer ticks next
    QTest::addColumn<qint64>("leftMs");     // what the file's end leaves at start, -1: a new ban
    QTest::addColumn<int>("ticks");
    QTest::addColumn<qint64>("endMs"); // from now
    // The first tick comes after nextTickMs and the others 10 s apart, so the end is nextTickMs +
    // (ticks - 1) * 10 s: here 3 + 28 * 10 = 283 s.
    QTest::newRow("new ban, tick in 3 s") << qint64(3000) << qint64(-1) << 29 << qint64(283000);
    QTest::newRow("new ban, tick now") << qint64(0) << qint64(-1) << 29 << qint64(280000);
    // Ticks fall at 3, 13, ... 93 and 103 s. The stored end at 100 s lies between the last two and
    // moves to 103 s, the 11th tick.
    QTest::newRow("restored, between two ticks") << qint64(3000) << qint64(100000) << 11 << qint64(103000);
    QTest::newRow("restored, on a tick") << qint64(3000) << qint64(93000) << 10 << qint64(93000);
    QTest::newRow("restored, before the next tick") << qint64(8000) << qint64(5000) << 1 << qint64(8000);
    // An hour in the file is cut to the 29 ticks of a new ban.
    QTest::newRow("restored, longer than a ban") << qint64(3000) << qint64(3600000) << 29 << qint64(283000);
}

void tst_Bans::endIsTheTickThatEndsIt()
{
    QFETCH(qint64, nextTickMs);
    QFETCH(qint64, leftMs);
    QFETCH(int, ticks);
    QFETCH(qint64, endMs);
    cleanup();
    ServerFixture server(Users);
    // Clock and next tick have to be in place before start(), because restoring a ban counts its
    // ticks from them.
    server.core().bans().setClock([] { return Start; });
    server.core().bans().setNextTick([nextTickMs] { return nextTickMs; });
    if (leftMs >= 0) {
        QFile file(BanFile::banFilePath(server.folder()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Bernd\tAnna\t" + iso(Start.addMSecs(leftMs)).toLatin1() + "\r\n");
    }
    QVERIFY(server.start());
    if (leftMs < 0)
        server.core().bans().ban(UserIndex{1}, QStringLiteral("Anna"));
    QCOMPARE(server.core().users().user(1).banTime, qint16(ticks));
    QCOMPARE(server.core().bans().bans().size(), 1);
    QCOMPARE(Start.msecsTo(server.core().bans().bans().first().end), endMs);
}

void tst_Bans::damagedFileIsLoggedAndIgnored_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder in the file's place
    QTest::addColumn<QString>("problem");
    const QString badLine2 = QStringLiteral("Zeile 2 ist keine Sperre (Name, Administrator und Ende in UTC nach "
                                            "ISO 8601, durch Tabulatoren getrennt)");
    // A valid first line, so the rows show that one bad line discards the whole file and not just
    // itself.
    const QByteArray good("Bernd\tAnna\t2099-01-01T00:00:00Z\r\n");
    QTest::newRow("two fields") << good + "Dora\tAnna\r\n" << badLine2;
    QTest::newRow("four fields") << good + "Dora\tAnna\t2099-01-01T00:00:00Z\tx\r\n" << badLine2;
    QTest::newRow("no time") << good + "Dora\tAnna\tmorgen\r\n" << badLine2;
    QTest::newRow("no name") << good + "\tAnna\t2099-01-01T00:00:00Z\r\n" << badLine2;
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end.
    QTest::newRow("binary") << good + QByteArray("\x00\x01\xff\tx", 5) << badLine2;
    QTest::newRow("unreadable") << QByteArray() << "die Datei kann nicht gelesen werden";
}

void tst_Bans::damagedFileIsLoggedAndIgnored()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    cleanup();
    ServerFixture server(Users);
    const QString path = BanFile::banFilePath(server.folder());
    if (content.isEmpty()) {
        // A folder of that name exists but cannot be opened as a file.
        QVERIFY(QDir(server.folder()).mkdir(QStringLiteral("bans.txt")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(server.start());
    QVERIFY(!server.core().isEnding());
    QVERIFY(server.newLogLines().contains("[FEHLER] bans.txt wird nicht verwendet: " + problem));
    QVERIFY(server.core().bans().bans().isEmpty());
    QCOMPARE(server.core().users().user(1).banTime, qint16(0)); // not half believed
    // The valid first line bans Bernd until 2099, yet he gets in: nothing of the damaged file was
    // applied.
    QVERIFY(server.login(QStringLiteral("Bernd"), QStringLiteral("b2")));
    if (!content.isEmpty()) { // left as it was until the next ban is written
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

QTEST_GUILESS_MAIN(tst_Bans)
#include "tst_bans.moc"
