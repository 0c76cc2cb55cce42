// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include <QtTest>

// The status bar's traffic text, the session table, the byte counters and the ban
// countdown. The 30 s and 10 s timers are stopped; the test ticks them.
class tst_Statistics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statusText_data();
    void statusText();
    void sessionTable();
    void countsTwoPerCharacter();
    void banShowsInTheTable();
};

namespace {

const QList<TestUser> Users = {{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false}};

// The order of the fields counts, since the rows fill them by position: {1000, 10, 24, 5} is 1000
// sent, 10 received, 24 voice sent and 5 voice received. Values left out are 0.
struct Traffic
{
    qint32 sent = 0, received = 0, voiceSent = 0, voiceReceived = 0;
};

} // namespace

// Lets the struct travel through QVariant, which the test table's columns and QFETCH depend on.
Q_DECLARE_METATYPE(Traffic)

void tst_Statistics::initTestCase()
{
    // The expected texts use the decimal comma, as in "1,91 MB". The default locale holds for the
    // whole process, so it is set once before the first test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_Statistics::statusText_data()
{
    QTest::addColumn<Traffic>("annaBefore");
    QTest::addColumn<Traffic>("annaAfter");
    QTest::addColumn<Traffic>("berndAfter");
    // A negative value means Bernd has a player id but the voice room has no figures for it.
    QTest::addColumn<qint64>("liveVoiceSent"); // Bernd's voice player, 0: no player
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing yet") << Traffic{} << Traffic{} << Traffic{} << qint64(0)
                                 << "Gesendet: 0 Byte (0 kb/s) Empfangen: 0 Byte (0kb/s)";
    // 61440 bytes are 60 KB, and over 30 s that makes 2 kb/s. 1000 bytes stay in bytes, and 1000 /
    // 1024 / 30 rounds to 0,03.
    QTest::newRow("rates over the fixed 30 s") << Traffic{} << Traffic{61440, 1000} << Traffic{} << qint64(0)
                                               << "Gesendet: 60 KB (2 kb/s) Empfangen: 1000 Byte (0,03kb/s)";
    // The rate comes from the difference to the previous tick, not from the total, so equal
    // figures give 0.
    QTest::newRow("no change, no rate") << Traffic{61440, 1000} << Traffic{61440, 1000} << Traffic{} << qint64(0)
                                        << "Gesendet: 60 KB (0 kb/s) Empfangen: 1000 Byte (0kb/s)";
    QTest::newRow("megabytes") << Traffic{} << Traffic{3145728, 1572864} << Traffic{} << qint64(0)
                               << "Gesendet: 3 MB (102,4 kb/s) Empfangen: 1,5 MB (51,2kb/s)";
    // Sent is 1000 + 24 + 2048 = 3072 bytes, or 3 KB, and 3 / 30 gives 0,1. Received is 10 + 5 + 1
    // = 16 bytes, whose rate rounds to 0.
    QTest::newRow("users and ended voice summed")
        << Traffic{} << Traffic{1000, 10, 24, 5} << Traffic{2048, 0, 0, 1} << qint64(0)
        << "Gesendet: 3 KB (0,1 kb/s) Empfangen: 16 Byte (0kb/s)";
    // 1024 bytes from ended connections plus 1024 from the live player make 2 KB; 2 / 30 rounds to
    // 0,07.
    QTest::newRow("live voice player counted") << Traffic{} << Traffic{} << Traffic{0, 0, 1024, 0} << qint64(1024)
                                               << "Gesendet: 2 KB (0,07 kb/s) Empfangen: 0 Byte (0kb/s)";
    QTest::newRow("player that cannot report counts 0")
        << Traffic{} << Traffic{} << Traffic{0, 0, 1024, 0} << qint64(-1)
        << "Gesendet: 1024 Byte (0,03 kb/s) Empfangen: 0 Byte (0kb/s)";
}

void tst_Statistics::statusText()
{
    QFETCH(Traffic, annaBefore);
    QFETCH(Traffic, annaAfter);
    QFETCH(Traffic, berndAfter);
    QFETCH(qint64, liveVoiceSent);
    QFETCH(QString, text);
    ServerFixture server(Users);
    QVERIFY(server.start());
    const auto apply = [&](int user, const Traffic &t) {
        UserRecord &record = server.core().users().user(user);
        record.bytesSent = t.sent;
        record.bytesReceived = t.received;
        record.voiceBytesSent = t.voiceSent;
        record.voiceBytesReceived = t.voiceReceived;
    };
    apply(0, annaBefore);
    // The first tick sets the figures that the second one measures its rates against.
    server.core().statisticsTick();
    apply(0, annaAfter);
    apply(1, berndAfter);
    if (liveVoiceSent != 0) {
        server.core().users().user(1).voiceID = 9;
        if (liveVoiceSent > 0)
            server.voice().traffic.insert(9, {liveVoiceSent, 0});
    }
    // Created after the first tick, so it counts the second alone. One signal is expected even in
    // the row where all figures stay 0.
    QSignalSpy changed(&server.core().statistics(), &Statistics::statusTextChanged);
    server.core().statisticsTick();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(server.core().statistics().statusText(), text);
}

void tst_Statistics::sessionTable()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    TextTableModel &table = server.tables().sessionTable();
    QCOMPARE(table.columnCount(), 11);
    QStringList headers;
    for (int column = 0; column < table.columnCount(); ++column)
        headers << table.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Benutzername", "Passwort", "Admin", "BanTime", "wscID", "VoiceEnabled", "VoiceID",
                                   "Gesendet", "Empfangen", "Gesendet (VoiceChat)", "Empfangen (VoiceChat)"}));
    const QString digest = QStringLiteral("CRC-32 (veraltet)"); // the method, never the digest
    // Nobody is logged in yet: -1 stands for no chat connection and no voice player.
    QCOMPARE(table.rows().at(1), (QStringList{"Bernd", digest, "false", "0", "-1", "Falsch", "-1", "0 Byte", "0 Byte",
                                              "0 Byte", "0 Byte"}));

    UserRecord &bernd = server.core().users().user(1);
    bernd.voiceEnabled = true;
    bernd.voiceID = 4;
    bernd.voiceBytesSent = 1000;
    bernd.voiceBytesReceived = 2048;
    bernd.bytesSent = 2000000;
    // The live player's figures, sent then received, are added to the record's: 1000 + 24 shows as
    // "1024 Byte", and 2048 + 1024 as "3 KB". The chat's 2000000 bytes divided by 1048576 round to
    // 1,91 MB.
    server.voice().traffic.insert(4, {24, 1024});
    server.tables().refreshSessionTable();
    QCOMPARE(table.rows().at(1),
             (QStringList{"Bernd", digest, "false", "0", "-1", "Wahr", "4", "1,91 MB", "0 Byte", "1024 Byte", "3 KB"}));
    QCOMPARE(table.data(table.index(1, 7)).toString(), QStringLiteral("1,91 MB"));
}

void tst_Statistics::countsTwoPerCharacter()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    // Connected but never logged in. It must not cause bytes to be charged to a user.
    auto watcher = server.connectClient();
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(watcher && anna);
    // A reference and not a copy, so the later checks see the counters move.
    const UserRecord &record = server.core().users().user(0);
    // The login itself came before the binding; its answer and roster after it.
    QCOMPARE(record.bytesReceived, 0);
    // Twice 12 + 17 characters, so 58 bytes. Unlike the received count below, the sent count
    // leaves out the "|||" terminator.
    QCOMPARE(record.bytesSent,
             2 * int(QStringLiteral("login|accept").size() + QStringLiteral("userlst|Anna|true").size()));
    const qint32 sentBefore = record.bytesSent;

    QVERIFY(server.deliver(*anna, QStringLiteral("message|abc")));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|abc|true")));
    // 14 characters with the terminator, so 28 bytes. The relayed line in the next check has 21
    // characters and adds 42.
    QCOMPARE(record.bytesReceived, 2 * int(QByteArray("message|abc|||").size())); // terminator included
    QCOMPARE(record.bytesSent, sentBefore + 2 * int(QStringLiteral("message|Anna|abc|true").size()));
    QCOMPARE(server.core().users().user(1).bytesSent, 0); // the watcher is nobody's slot
}

void tst_Statistics::banShowsInTheTable()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(server.deliver(*anna, QStringLiteral("ban|Bernd")));
    TextTableModel &table = server.tables().sessionTable();
    QCOMPARE(table.cell(1, 3), QStringLiteral("0")); // a snapshot until refreshed
    server.tables().refreshSessionTable();
    // The ban shows as 29 after the refresh, and each banTick takes one off.
    QCOMPARE(table.cell(1, 3), QStringLiteral("29"));
    server.core().banTick();
    server.tables().refreshSessionTable();
    QCOMPARE(table.cell(1, 3), QStringLiteral("28"));
    // Anna, who gave the ban, has none herself.
    QCOMPARE(table.cell(0, 3), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(tst_Statistics)
#include "tst_statistics.moc"
