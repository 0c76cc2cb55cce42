// SPDX-License-Identifier: GPL-3.0-or-later
// The server's voice room: the real core with its own ServerVoiceHost on a free port,
// chat clients on the chat port and VoicePeers (or hand-driven voice clients) joining.
#include "tests/support/serverfixture.h"

#include "platform/voice/net/voicepeer.h"
#include "server/servervoicehost.h"
#include "shared/formatsize.h"
#include "tests/support/rawvoiceclient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// Runs a real server with two chat clients, Anna and Bernd, and checks who gets into its voice
// room and what is reported about it. The usual path starts in the chat: askVoice fetches a
// one-time token, join presents it on the voice port under the user's name, and hello completes
// the entry, which fills in the user's voice fields. The tests then compare four views of the same
// event: the user record, the chat lines, the log lines and the voice messages. Reading chat or
// log lines uses them up, so the tests empty both before the step they examine.
Q_DECLARE_METATYPE(Voice::LeaveReason)
Q_DECLARE_METATYPE(Voice::Traffic)

class tst_ServerVoice : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void grantedJoinIsAdmitted();
    void notAdmitted_data();
    void notAdmitted();
    void strangerLeavesNoTrace();
    void strangersNameNeverReachesTheLog();
    void grantKeptAfterAFailedVoiceConnection_data();
    void grantKeptAfterAFailedVoiceConnection();
    void admittedPlayerLeaving();
    void kickVoiceComesFirst();
    void hostPlayerNeverClearsAUser();
    void trafficOfTwoJoinsSummed();
    void peerGoneSilentTimesOut();
    void portTakenLeavesServerWithoutVoice();

private:
    // Empty when the server refused, or when there was not exactly one answer to the ask.
    QString askVoice(TestClient &client);
    // Null when the join was refused or not answered in time. The room keeps the player only as
    // long as the returned peer lives, so callers hold on to it.
    std::unique_ptr<VoicePeer> join(const QString &name, const QString &token);
    /// The reason of a JOIN the host refused, or "(admitted)" / "(no answer)".
    QString refusal(const QString &name, const QString &token);
    /// The log lines that came since the last look, once there are any.
    QStringList awaitLogLines();
    /// VoiceHello sent; true when VoiceGranted came back.
    bool hello(VoicePeer &peer);
    quint16 voicePort() { return m_server->core().voiceHost()->port(); }
    // The index follows the list built in init: 0 is Anna, 1 is Bernd, and the guests come after
    // them.
    UserRecord &user(int i) { return m_server->core().users().user(i); }

    // Declared before the clients so that it is destroyed after them, the same order cleanup uses.
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<TestClient> m_anna;  // administrator
    std::unique_ptr<TestClient> m_bernd; // no rights
};

void tst_ServerVoice::init()
{
    // QSignalSpy keeps signal arguments as QVariant, which needs these types known to the
    // meta-type system.
    qRegisterMetaType<Voice::LeaveReason>();
    qRegisterMetaType<Voice::Traffic>();
    QList<TestUser> users{{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                          {QStringLiteral("Bernd"), QStringLiteral("b2"), false}};
    // The two places left out of the count are the host's own player and Anna. With the last guest
    // being Gast8, the room holds ten: 1 host, 1 Anna, 8 guests. Bernd is then the one too many.
    for (int i = 1; i < Voice::MaxPlayers - 1; ++i) // enough to fill the room, offline unless a test needs them
        users.append({QStringLiteral("Gast%1").arg(i), QStringLiteral("g"), false});
    m_server = std::make_unique<ServerFixture>(users, true, ServerFixture::VoiceRoom::Real);
    QVERIFY(m_server->start());
    QVERIFY(m_server->core().voiceHost()->isRunning());
    m_anna = m_server->login(QStringLiteral("Anna"), QStringLiteral("a1"));
    m_bernd = m_server->login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(m_anna && m_bernd);
    // The round trip brings in what the logins still had under way. Only then are the chat lines
    // and the log emptied, so that a test's exact comparisons don't meet leftovers from here.
    QVERIFY(m_server->sync({m_anna.get(), m_bernd.get()}));
    m_anna->take();
    m_bernd->take();
    m_server->newLogLines();
}

void tst_ServerVoice::cleanup()
{
    // The clients go first, while the server they are connected to still exists.
    m_anna.reset();
    m_bernd.reset();
    m_server.reset();
}

QString tst_ServerVoice::askVoice(TestClient &client)
{
    // The sync makes sure the answer has arrived before the lines are taken. The take below also
    // discards unrelated chat lines, so a test that wants those must read them before asking.
    if (!m_server->deliver(client, QStringLiteral("askvoice")) || !m_server->sync({&client}))
        return {};
    const QStringList answer = client.take().filter(QRegularExpression(QStringLiteral("^askvoice\\|")));
    const QString prefix = QStringLiteral("askvoice|true|");
    // An answer "askvoice|true|3f..." gives "3f...". The refusal "askvoice|false" lacks the prefix
    // and gives an empty string, as do no answer and two answers.
    return answer.size() == 1 && answer.first().startsWith(prefix) ? answer.first().mid(prefix.size()) : QString();
}

std::unique_ptr<VoicePeer> tst_ServerVoice::join(const QString &name, const QString &token)
{
    auto peer = std::make_unique<VoicePeer>();
    // The spy has to be in place before connecting, or the outcome could be missed. Its first
    // argument tells whether the host let the peer in, its second the reason when it did not.
    QSignalSpy finished(peer.get(), &VoicePeer::connectFinished);
    peer->connectToHost(QHostAddress::LocalHost, voicePort(), name, token);
    if (!finished.wait(5000) || !finished.at(0).at(0).toBool())
        return nullptr;
    return peer;
}

QString tst_ServerVoice::refusal(const QString &name, const QString &token)
{
    VoicePeer peer;
    QSignalSpy finished(&peer, &VoicePeer::connectFinished);
    // The peer ends with this call, so even an unexpected "(admitted)" leaves nobody behind in the
    // room.
    peer.connectToHost(QHostAddress::LocalHost, voicePort(), name, token);
    if (!finished.wait(5000))
        return QStringLiteral("(no answer)");
    return finished.at(0).at(0).toBool() ? QStringLiteral("(admitted)") : finished.at(0).at(1).toString();
}

QStringList tst_ServerVoice::awaitLogLines()
{
    QStringList lines;
    // Each look uses up the lines it returns, so they are collected across the polls. The wait
    // ends with the first lines found. After 5 s without any, "(none)" makes the caller's
    // comparison fail with a readable text.
    if (!QTest::qWaitFor([&] { return (lines += m_server->newLogLines(), !lines.isEmpty()); }, 5000))
        return {QStringLiteral("(none)")};
    return lines;
}

namespace {
const QString NoAccess = QStringLiteral("Kein Zugang zum VoiceChat.");
// Takes an address and no name, because the expected line carries nothing the refused client chose
// itself.
QString refusalLine(const char *address)
{
    return QStringLiteral("[Server] VoiceChat: Anmeldung ohne gültigen Zugang von %1 abgelehnt")
        .arg(QLatin1String(address));
}
} // namespace

bool tst_ServerVoice::hello(VoicePeer &peer)
{
    // Watching starts before the hello is sent, so that neither of the two answers can slip by.
    QSignalSpy messages(&peer, &VoicePeer::messageReceived);
    peer.sendAppMessage(Voice::AllPlayers, ServerVoiceHost::VoiceHello);
    // The list refresh follows the grant; a peer that is not admitted gets neither.
    if (!QTest::qWaitFor([&] { return messages.size() >= 2; }, 1000))
        return false;
    const quint32 host = quint32(m_server->core().voiceHost()->hostPlayerId());
    // Each entry is the sender's id followed by the message number. Both must come from the host's
    // own player, and the grant must come before the list refresh.
    return messages.at(0) == QVariantList{host, qint32(ServerVoiceHost::VoiceGranted)}
           && messages.at(1) == QVariantList{host, qint32(ServerVoiceHost::VoiceListChanged)};
}

void tst_ServerVoice::grantedJoinIsAdmitted()
{
    // A token is exactly 32 lowercase hex digits. The tests that make up or alter one keep to this
    // form where the form must not be the reason for the refusal.
    const QString token = askVoice(*m_anna);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch());
    // The log reports the entry when the token is granted, not when the voice connection arrives.
    // That is why the last check of this test expects no further line after join and hello.
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Anna hat den VoiceChat betreten."});
    auto peer = join(QStringLiteral("Anna"), token);
    QVERIFY(peer);
    QVERIFY(peer->isAdmitted());
    QVERIFY(hello(*peer));
    // The hello ties the voice player to the user. From here on the record carries the player's
    // id, which the other tests use to see that the entry is complete.
    QCOMPARE(user(0).voiceID, qint32(peer->ownId()));
    QVERIFY(user(0).voiceEnabled);
    QVERIFY(user(0).voiceToken.isEmpty()); // used up
    // The last field agrees with the administrator flag from init: true for Anna, false for Bernd.
    // Anna gets the news about herself as well.
    QVERIFY(m_bernd->waitFor(QStringLiteral("voice|Anna|enabled|true")));
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Anna|enabled|true")));
    QCOMPARE(m_server->newLogLines(), QStringList{});
}

void tst_ServerVoice::notAdmitted_data()
{
    // The word picks the branch in notAdmitted that spoils one condition of an otherwise proper
    // join.
    QTest::addColumn<QString>("how");
    QTest::newRow("not granted") << "none";
    QTest::newRow("wrong token") << "wrong";
    QTest::newRow("token of another user") << "other";
    QTest::newRow("token reused") << "reused";
    QTest::newRow("wrong source address") << "address";
    QTest::newRow("user not in the chat") << "offline";
}

void tst_ServerVoice::notAdmitted()
{
    QFETCH(QString, how);
    const QString granted = how == "none" ? QString() : askVoice(*m_bernd);
    // Without a grant the token still has the proper form, so the refusal comes from the missing
    // grant and not from a malformed value.
    QString token = how == "none" ? QStringLiteral("0123456789abcdef0123456789abcdef") : granted;
    std::unique_ptr<VoicePeer> first;
    if (how == "reused") {
        // Kept in a variable outside the branch, so the first connection stays in the room while
        // the same token is tried a second time.
        first = join(QStringLiteral("Bernd"), token);
        QVERIFY(first && hello(*first));
    } else if (how == "wrong") {
        // Changes one digit and keeps the form: "3f..." becomes "af...", and "a0..." becomes
        // "b0...". The case for 'a' is needed because writing 'a' over 'a' would leave the token
        // valid.
        token[0] = token[0] == u'a' ? u'b' : u'a';
    } else if (how == "other") {
        // A token that is valid for Anna, presented under Bernd's name. Bernd's own grant stays in
        // `granted` for the last part of the test.
        token = askVoice(*m_anna);
    } else if (how == "offline") {
        user(1).wscID = -1; // as if the chat connection had gone and the grant were left
    }
    // The preparation above has already caused log lines, and a "voice|" line in the reused case.
    // Both are cleared here so that what follows belongs to the refused join.
    m_server->newLogLines();
    QVERIFY(m_server->sync({m_anna.get(), m_bernd.get()}));
    m_anna->take();

    // Refused and closed (it used to stay a silent player); its hello, right behind
    // the JOIN, is never read.
    if (how == "address") {
        // Name and token are right here; the source address alone differs from the granted one.
        RawVoiceClient raw(voicePort(), QHostAddress("127.0.0.2"), QHostAddress("127.0.0.2"));
        raw.join(QStringLiteral("Bernd"), token);
        raw.write(VoiceFrames::appMsg({0, 0, ServerVoiceHost::VoiceHello}));
        QVERIFY(raw.closedByHost());
        // The refusal is the only frame: no welcome before it and no answer to the hello after it.
        QCOMPARE(raw.frames.size(), size_t(1));
        QCOMPARE(VoiceFrames::parseRefused(raw.frames[0].payload), NoAccess);
    } else {
        QCOMPARE(refusal(QStringLiteral("Bernd"), token), NoAccess);
    }
    // Nothing granted, nothing announced, one line for the log.
    QVERIFY(m_server->sync({m_anna.get()}));
    // The sync before this makes the absence meaningful, since a line sent earlier would have
    // arrived by now.
    QCOMPARE(m_anna->take().filter(QStringLiteral("voice|")), QStringList{});
    QCOMPARE(awaitLogLines(), QStringList{refusalLine(how == "address" ? "127.0.0.2" : "127.0.0.1")});
    // In the reused case the first connection is still in the room and keeps its id in Bernd's
    // record.
    if (how != "reused")
        QCOMPARE(user(1).voiceID, -1);

    // A failed join leaves the grant to the rightful client.
    if (how == "wrong" || how == "address" || how == "other") {
        // The other cases have no grant left to try: it was never given, was used up, or belongs
        // to a user who is not in the chat.
        auto rightful = join(QStringLiteral("Bernd"), granted);
        QVERIFY(rightful && hello(*rightful));
        QCOMPARE(user(1).voiceID, qint32(rightful->ownId()));
    }
}

void tst_ServerVoice::strangerLeavesNoTrace()
{
    // Anna sits in the room as a witness, both through her chat client and through her voice peer.
    auto other = join(QStringLiteral("Anna"), askVoice(*m_anna));
    QVERIFY(other && hello(*other));
    QVERIFY(m_bernd->waitFor(QStringLiteral("voice|Anna|enabled|true")));
    m_server->newLogLines();
    m_anna->take();
    m_bernd->take();
    // The spies start after Anna's own entry is complete, so they hold only what happens during
    // the strangers' attempts and Bernd's join.
    QSignalSpy otherMessages(other.get(), &VoicePeer::messageReceived);
    QSignalSpy otherSaw(other.get(), &VoicePeer::playerCreated);
    // A stranger under Bernd's name: refused, and its going is nobody's news (it used
    // to bring every chat client "voice|Bernd|disabled" and every player a refresh).
    QCOMPARE(refusal(QStringLiteral("Bernd"), QStringLiteral("geraten")), NoAccess);
    QCOMPARE(refusal(QStringLiteral("Bernd"), QStringLiteral("geraten")), NoAccess);
    // Bernd's own join afterwards is the first news of anybody.
    auto bernd = join(QStringLiteral("Bernd"), askVoice(*m_bernd));
    QVERIFY(bernd && hello(*bernd));
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Bernd|enabled|false")));
    // waitFor leaves the line in place, so the take returns all "voice|" lines since the last
    // emptying. A line caused by the strangers would show up here as an extra entry.
    QCOMPARE(m_anna->take().filter(QStringLiteral("voice|")), QStringList{"voice|Bernd|enabled|false"});
    // Anna hears Bernd's hello and the refresh, nothing of the strangers.
    QTRY_COMPARE_WITH_TIMEOUT(otherMessages.size(), 2, 5000);
    // Bernd's hello goes to all players, so Anna hears it with his id as sender. The VoiceGranted
    // that answers it is not among her messages, as it goes to Bernd.
    QCOMPARE(otherMessages.at(0), (QVariantList{bernd->ownId(), qint32(ServerVoiceHost::VoiceHello)}));
    QCOMPARE(otherMessages.at(1), (QVariantList{quint32(m_server->core().voiceHost()->hostPlayerId()),
                                                qint32(ServerVoiceHost::VoiceListChanged)}));
    // One new player was announced although three joins were tried, so the refused ones were never
    // made known to the room.
    QCOMPARE(otherSaw.size(), 1);
    QCOMPARE(otherSaw.at(0).at(1).toString(), QStringLiteral("Bernd"));
    // Two refusals, yet one line: the second from the same address shortly afterwards is not
    // logged again.
    QCOMPARE(m_server->newLogLines(),
             (QStringList{refusalLine("127.0.0.1"), "[Server] Bernd hat den VoiceChat betreten."}));
    QVERIFY(user(0).voiceEnabled); // Anna stays in
}

void tst_ServerVoice::strangersNameNeverReachesTheLog()
{
    // Anyone who reaches the voice port picks its name; the log names its address only.
    const QString name = QStringLiteral("N") + QString(4999, u'x');
    // The name is 5000 characters long. A log line containing any of it would differ from the one
    // expected below.
    QCOMPARE(refusal(name, QStringLiteral("geraten")), NoAccess);
    QCOMPARE(awaitLogLines(), QStringList{refusalLine("127.0.0.1")});
}

void tst_ServerVoice::grantKeptAfterAFailedVoiceConnection_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("never got through") << "none";
    QTest::newRow("ended before its hello") << "ended";
    QTest::newRow("refused: room full") << "full";
}

void tst_ServerVoice::grantKeptAfterAFailedVoiceConnection()
{
    QFETCH(QString, failure);
    const QString granted = askVoice(*m_bernd);
    QVERIFY(!granted.isEmpty());
    std::vector<std::unique_ptr<TestClient>> guests;
    std::vector<std::unique_ptr<VoicePeer>> fillers;
    if (failure == "ended") {
        // Joins without sending the hello, which leaves the player in the room while the token is
        // not yet used up.
        RawVoiceClient early(voicePort());
        early.join(QStringLiteral("Bernd"), granted);
        QVERIFY(early.waitJoined());
        // Joining, not yet in: a further ask is refused.
        QVERIFY(m_server->deliver(*m_bernd, QStringLiteral("askvoice")));
        QVERIFY(m_server->sync({m_bernd.get()}));
        QCOMPARE(m_bernd->take(), QStringList{"askvoice|false"});
        early.tcp().abort();
        // The host notices the broken connection later. Asking before the player is gone would get
        // the same refusal as above.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->core().voiceHost()->hasPlayer(QStringLiteral("Bernd")), 5000);
    } else if (failure == "full") {
        // Anna and eight guests fill the room with the host's own player.
        fillers.push_back(join(QStringLiteral("Anna"), askVoice(*m_anna)));
        // The fillers never send a hello; being admitted is enough to take up a place.
        for (int i = 1; i < Voice::MaxPlayers - 1; ++i) {
            const QString name = QStringLiteral("Gast%1").arg(i);
            guests.push_back(m_server->login(name, QStringLiteral("g")));
            QVERIFY(guests.back());
            fillers.push_back(join(name, askVoice(*guests.back())));
            QVERIFY(fillers.back());
        }
        // A different reason than for a bad token, because the grant itself is in order.
        QCOMPARE(refusal(QStringLiteral("Bernd"), granted), QStringLiteral("Der VoiceChat ist voll."));
        fillers.back()->disconnectFromHost();
        // Gast8 was the last to join and makes room for Bernd. Without this wait his next join
        // could still find the room full.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->core().voiceHost()->hasPlayer(QStringLiteral("Gast8")), 5000);
    }
    // The next ask gets the same grant again (it used to be refused until the next
    // chat login), and the grant still lets Bernd in.
    QCOMPARE(askVoice(*m_bernd), granted);
    // The same token as before the failure, so a client that kept it needs no new one.
    auto peer = join(QStringLiteral("Bernd"), granted);
    QVERIFY(peer && hello(*peer));
    QCOMPARE(user(1).voiceID, qint32(peer->ownId()));
    QVERIFY(askVoice(*m_bernd).isEmpty()); // in the room: refused
}

void tst_ServerVoice::admittedPlayerLeaving()
{
    auto peer = join(QStringLiteral("Bernd"), askVoice(*m_bernd));
    QVERIFY(peer && hello(*peer));
    m_server->newLogLines();
    // The entry's chat line must be in before the take, or it could arrive later and spoil the
    // exact comparison after leaving.
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Bernd|enabled|false")));
    m_anna->take();
    peer->disconnectFromHost();
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Bernd|disabled|false")));
    QVERIFY(m_server->sync({m_anna.get()}));
    QCOMPARE(m_anna->take(), QStringList{"voice|Bernd|disabled|false"}); // once
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Bernd hat den VoiceChat verlassen"});
    QVERIFY(!user(1).voiceEnabled);
    // -1 stands for no voice player.
    QCOMPARE(user(1).voiceID, -1);
    QVERIFY(!askVoice(*m_bernd).isEmpty()); // granted again
}

void tst_ServerVoice::kickVoiceComesFirst()
{
    auto peer = join(QStringLiteral("Bernd"), askVoice(*m_bernd));
    QVERIFY(peer && hello(*peer));
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Bernd|enabled|false")));
    m_anna->take();
    m_server->newLogLines();
    QSignalSpy ended(peer.get(), &VoicePeer::sessionTerminated);
    QVERIFY(m_server->deliver(*m_anna, QStringLiteral("kickvoice|Bernd")));
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Bernd|disabled|false")));
    // The order matters: chat clients learn who kicked whom before they see the voice state
    // change. The log keeps the same order.
    QCOMPARE(m_anna->take(), (QStringList{"kickvoice|Anna|Bernd", "voice|Bernd|disabled|false"}));
    QCOMPARE(m_server->newLogLines(), (QStringList{"[Server] Anna hat Bernd aus dem VoiceChat gekicked",
                                                   "[Server] Bernd hat den VoiceChat verlassen"}));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    // The kicked player is told it was removed, which sets this apart from a lost connection.
    QCOMPARE(ended.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::Removed);
    QCOMPARE(user(1).voiceID, -1);
}

void tst_ServerVoice::hostPlayerNeverClearsAUser()
{
    ServerVoiceHost &host = *m_server->core().voiceHost();
    QVERIFY(host.hostPlayerId() > 0);
    // No voice client takes part. The record is set by hand to hold the host's own id, so that a
    // mix-up would show.
    user(0).voiceEnabled = true;
    user(0).voiceID = host.hostPlayerId(); // the only way a user could carry that number
    host.destroyPlayer(quint32(host.hostPlayerId()), QStringLiteral("Zwatter_VoiceServer"), {});
    QVERIFY(user(0).voiceEnabled);
    QCOMPARE(user(0).voiceID, host.hostPlayerId());
    // Any other number clears exactly its users.
    host.destroyPlayer(quint32(host.hostPlayerId()) + 1000, QStringLiteral("Anna"), {});
    QVERIFY(user(0).voiceEnabled);
    // Anna's name changes nothing either: with the host's id, destroyPlayer leaves the records
    // alone whatever name it is given.
    host.destroyPlayer(quint32(host.hostPlayerId()), QStringLiteral("Anna"), {});
    QVERIFY(user(0).voiceEnabled);
    // Called directly, the clearing does work for this id. So the exception is made on the way
    // through destroyPlayer, and the checks above did not pass merely because nothing matched.
    host.clearVoicePlayer(host.hostPlayerId());
    QVERIFY(!user(0).voiceEnabled);
}

void tst_ServerVoice::trafficOfTwoJoinsSummed()
{
    // No pings during the test, so both ends can count every byte.
    m_server->core().voiceHost()->setTimings({600000, 1200000, 1000, 3000});
    // Totals of the connections already ended, seen from the server: its sent bytes are the
    // talker's incoming ones.
    qint64 sent = 0, received = 0;
    for (int round = 1; round <= 2; ++round) {
        auto talker = std::make_unique<RawVoiceClient>(voicePort());
        const QString token = askVoice(*m_anna);
        QVERIFY(!token.isEmpty());
        talker->join(QStringLiteral("Anna"), token);
        QVERIFY(talker->waitJoined());
        QVERIFY(talker->welcome().udpToken != 0);
        talker->write(VoiceFrames::appMsg({0, 0, ServerVoiceHost::VoiceHello}));
        QTRY_COMPARE_WITH_TIMEOUT(user(0).voiceID, qint32(talker->welcome().ownId), 5000);
        // Every frame goes out twice, once by UDP and once through the TCP tunnel, so both routes
        // must be counted. The second round sends ten of each instead of five.
        for (quint32 i = 0; i < quint32(5 * round); ++i) {
            talker->sendUdp(talker->voice(i, QByteArray(80, 'u')));
            talker->sendTunnel(talker->voice(i, QByteArray(80, 't')));
        }
        const qint32 id = user(0).voiceID;
        ServerVoiceHost &host = *m_server->core().voiceHost();
        // Both directions must have settled before the table is refreshed, as it is a snapshot and
        // would keep figures still on the move.
        QTRY_COMPARE_WITH_TIMEOUT(host.playerTraffic(id)->bytesReceived, talker->tcpBytesOut + talker->udpBytesOut,
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(talker->tcpBytesIn + talker->udpBytesIn, host.playerTraffic(id)->bytesSent, 5000);

        // The session table adds the live figures to the ended connections'.
        m_server->tables().refreshSessionTable();
        // Row 0 is Anna; columns 9 and 10 are the voice bytes sent and received. In round two,
        // `sent` holds round one's bytes and the talker's counters the live ones.
        QCOMPARE(m_server->tables().sessionTable().cell(0, 9),
                 formatSize(qint32(sent + talker->tcpBytesIn + talker->udpBytesIn)));
        QCOMPARE(m_server->tables().sessionTable().cell(0, 10),
                 formatSize(qint32(received + talker->tcpBytesOut + talker->udpBytesOut)));

        // Added only after the table check, which would otherwise count this round twice.
        sent += talker->tcpBytesIn + talker->udpBytesIn;
        received += talker->tcpBytesOut + talker->udpBytesOut;
        talker.reset();
        // The id turns to -1 once the server has dropped the player. Its bytes are then part of
        // the user's record, which the next two checks read.
        QTRY_COMPARE_WITH_TIMEOUT(user(0).voiceID, -1, 5000);
        QCOMPARE(qint64(user(0).voiceBytesSent), sent);
        QCOMPARE(qint64(user(0).voiceBytesReceived), received);
    }
    // 5 + 10 frames on two routes with 80 bytes each make 2400 bytes of payload. Headers and the
    // other messages must bring the total above that.
    QVERIFY(received > 15 * 2 * 80);
}

void tst_ServerVoice::peerGoneSilentTimesOut()
{
    // Set before the client joins, and short enough for the time-out to fall within the test.
    m_server->core().voiceHost()->setTimings({100, 600, 1000, 3000});
    const QString token = askVoice(*m_bernd);
    RawVoiceClient frozen(voicePort());
    frozen.join(QStringLiteral("Bernd"), token);
    QVERIFY(frozen.waitJoined());
    frozen.write(VoiceFrames::appMsg({0, 0, ServerVoiceHost::VoiceHello}));
    QTRY_COMPARE_WITH_TIMEOUT(user(1).voiceID, qint32(frozen.welcome().ownId), 5000);
    m_server->newLogLines();
    // It never answers a PING: gone after the time-out, without a TCP close.
    QVERIFY(m_anna->waitFor(QStringLiteral("voice|Bernd|disabled|false")));
    // A time-out is logged in the same words as an ordinary leaving.
    QCOMPARE(m_server->newLogLines(), QStringList{"[Server] Bernd hat den VoiceChat verlassen"});
    QCOMPARE(user(1).voiceID, -1);
    QVERIFY(!user(1).voiceEnabled);
}

void tst_ServerVoice::portTakenLeavesServerWithoutVoice()
{
    QTcpServer occupant;
    // Port 0 lets the system pick a free port, which the occupant then holds until the test ends.
    QVERIFY(occupant.listen(QHostAddress::Any, 0));
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), true}}, true, ServerFixture::VoiceRoom::Real);
    // Must come before start, which is when the voice host tries to open the port.
    server.core().setVoicePort(occupant.serverPort());
    QVERIFY(server.start());
    const QStringList startLines = server.newLogLines();
    QVERIFY(startLines.contains(
        QStringLiteral("[FEHLER] VoiceChat nicht verfügbar: Port %1 ist belegt").arg(occupant.serverPort())));
    QVERIFY(!startLines.contains(QStringLiteral("[Information] DirectX8 Voice Server geladen")));
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    anna->take();
    // Asked twice to show that the first refusal leaves no state behind that would change the
    // second answer.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(server.deliver(*anna, QStringLiteral("askvoice")));
        QVERIFY(server.sync({anna.get()}));
        QCOMPARE(anna->take(), QStringList{"askvoice|false"});
    }
    QVERIFY(!server.core().users().user(0).voiceEnabled);
}

QTEST_GUILESS_MAIN(tst_ServerVoice)
#include "tst_servervoice.moc"
