// SPDX-License-Identifier: GPL-3.0-or-later
// The VoiceHost session on 127.0.0.1: joining, admission and refusal, the limits on
// connections that have not joined, application messages, removal, time-outs and
// protocol errors, and what a VoicePeer sees of a host that stops or falls silent.
#include "tests/support/rawvoiceclient.h"
#include "tests/platform/voice/voicetestfixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using VoiceTest::HostName;

// Runs a real host on the loopback interface and watches it from two sides: VoicePeer objects
// stand for proper clients, while RawVoiceClient sends frames of the test's choosing and keeps the
// ones it gets. A new host is started before each test and each data row, so ids, limits and
// changed timings don't carry over. Host and clients live in this one thread, so nothing moves
// unless the event loop runs; the tests therefore wait on signals. To show that something did not
// happen, several send a later message or join first and wait for that.
class tst_VoiceHost : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void joinOrderAndFlags();
    void admissionCheckSeesNameTokenAndAddress();
    void admission_data();
    void admission();
    void refusedJoinSeesNobodyAndIsSeenByNobody();
    void refusalsReportedOncePerAddress();
    void reportLimitPerAddressAndMinute();
    void eleventhPlayerRefused();
    void joinDeadlineIgnoresPings();
    void pendingConnectionsPerAddress();
    void appMessagesRelayedWithoutLoopback();
    void appMessageFromIsTheSender();
    void hostSendsToOneOrAll();
    void removalByHost();
    void silentPeerTimesOut();
    void protocolViolationsClose_data();
    void protocolViolationsClose();
    void unknownFrameIgnored();
    void portTaken();
    void peerSeesTheHostStop();
    void peerTimesOutOnSilentHost();
    void peerConnectFails();

private:
    // Gives null when the join did not come about, so callers check the pointer before using it.
    // They also hold on to it, as a client that is destroyed no longer takes part.
    std::unique_ptr<VoicePeer> joinPeer(const QString &name, bool admitted = true)
    {
        return VoiceTest::joinPeer(*m_host, name, admitted);
    }

    // The host under test, replaced by init() for each run and gone after cleanup(). Clients are
    // locals of the test functions and have ended by then.
    std::unique_ptr<VoiceHost> m_host;
};

// Qt Test calls this before each test function and each data row. If the check fails, the test
// itself is skipped, so tests may use m_host without looking.
void tst_VoiceHost::init()
{
    m_host = VoiceTest::startHost();
    QVERIFY(m_host);
}

void tst_VoiceHost::cleanup()
{
    m_host.reset();
}

void tst_VoiceHost::joinOrderAndFlags()
{
    QSignalSpy created(m_host.get(), &VoiceHost::playerCreated);
    // The spy is attached after the host has started, yet still sees its own player, because that
    // report comes on a later turn of the event loop.
    QVERIFY(created.wait(5000)); // the host's own player
    QCOMPARE(created.at(0).at(0).toUInt(), m_host->hostPlayerId());
    QCOMPARE(created.at(0).at(1).toString(), HostName);
    QCOMPARE(created.at(0).at(2).toUInt(), Voice::FlagLocal | Voice::FlagHost);

    auto anna = joinPeer(QStringLiteral("Anna"));
    QVERIFY(anna);
    RawVoiceClient bert(m_host->port());
    bert.join(QStringLiteral("Bert"), QStringLiteral("ok-Bert"));
    QVERIFY(bert.waitJoined());

    // WELCOME, then host, Anna, and Bert itself with the local flag.
    QCOMPARE(bert.frames.size(), size_t(4));
    QCOMPARE(VoiceFrameType(bert.frames[0].type), VoiceFrameType::Welcome);
    const auto welcome = bert.welcome();
    QCOMPARE(welcome.hostId, m_host->hostPlayerId());
    QVERIFY(welcome.udpToken != 0);
    const auto host = VoiceFrames::parsePlayerAdd(bert.frames[1].payload);
    const auto first = VoiceFrames::parsePlayerAdd(bert.frames[2].payload);
    const auto self = VoiceFrames::parsePlayerAdd(bert.frames[3].payload);
    QCOMPARE(host->id, m_host->hostPlayerId());
    QCOMPARE(host->flags, Voice::FlagHost);
    QCOMPARE(host->name, HostName);
    QCOMPARE(first->id, anna->ownId());
    QCOMPARE(first->flags, 0u);
    QCOMPARE(first->name, QStringLiteral("Anna"));
    QCOMPARE(self->id, welcome.ownId);
    QCOMPARE(self->flags, Voice::FlagLocal);

    // Anna learns of Bert, without the local flag; ids are distinct and never 0.
    QTRY_COMPARE_WITH_TIMEOUT(anna->players().size(), size_t(3), 5000);
    QCOMPARE(anna->players().back().id, welcome.ownId);
    QCOMPARE(anna->players().back().flags, 0u);
    QVERIFY(welcome.ownId != anna->ownId() && welcome.ownId != 0 && anna->ownId() != 0);

    // Index 0 is the host, 1 Anna and 2 Bert. Seen from the host a remote player has no flags, as
    // the local flag is relative to the one being told.
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 3, 5000);
    QCOMPARE(created.at(2).at(1).toString(), QStringLiteral("Bert"));
    QCOMPARE(created.at(2).at(2).toUInt(), 0u);
    QCOMPARE(m_host->playerIds(), (std::vector<quint32>{m_host->hostPlayerId(), anna->ownId(), welcome.ownId}));
}

void tst_VoiceHost::admissionCheckSeesNameTokenAndAddress()
{
    Voice::JoinRequest seen;
    // Stands in for the check that the fixture's host came with and admits everyone, so the join
    // succeeds whatever was recorded. It goes away with this host.
    m_host->setAdmissionCheck([&](const Voice::JoinRequest &r) {
        seen = r;
        return true;
    });
    auto peer = joinPeer(QStringLiteral("Cäcilie"), true);
    QVERIFY(peer);
    QCOMPARE(seen.name, QStringLiteral("Cäcilie"));
    // The fixture's joinPeer sends "ok-" and the name as the token, which tests with their own
    // clients imitate.
    QCOMPARE(seen.grantToken, QStringLiteral("ok-Cäcilie"));
    QCOMPARE(seen.address, QHostAddress(QHostAddress::LocalHost));
}

void tst_VoiceHost::admission_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("right token") << QStringLiteral("ok-Dora") << true;
    // Differs from the right token just in the case of one letter, so the comparison must be
    // exact.
    QTest::newRow("wrong token") << QStringLiteral("ok-dora") << false;
    QTest::newRow("no token") << QString() << false;
}

namespace {
/// The frames of a refused JOIN: REFUSED with the given text and nothing else.
bool onlyRefused(const RawVoiceClient &c, const QString &reason)
{
    // The size is checked first, since frames[0] must not be read when nothing came. A REFUSED
    // that does not parse compares unequal to any text and counts as a failure too.
    return c.frames.size() == 1 && VoiceFrameType(c.frames[0].type) == VoiceFrameType::Refused
           && VoiceFrames::parseRefused(c.frames[0].payload) == reason;
}
} // namespace

void tst_VoiceHost::admission()
{
    QFETCH(QString, token);
    QFETCH(bool, admitted);
    RawVoiceClient dora(m_host->port());
    dora.join(QStringLiteral("Dora"), token);
    if (admitted) {
        QVERIFY(dora.waitJoined());
        QVERIFY(dora.welcome().udpToken != 0);
        QVERIFY(m_host->isAdmitted(dora.welcome().ownId));
    } else {
        // Not admitted: REFUSED and closed, never a player (it used to stay a silent one).
        QVERIFY(dora.closedByHost());
        QVERIFY(onlyRefused(dora, QStringLiteral("Kein Zugang zum VoiceChat.")));
        // The host's own player is the one left in the list.
        QCOMPARE(m_host->playerIds(), std::vector<quint32>{m_host->hostPlayerId()});
    }

    // A second JOIN under an admitted name is refused even with the right token.
    if (admitted) {
        RawVoiceClient again(m_host->port());
        again.join(QStringLiteral("Dora"), token);
        QVERIFY(again.closedByHost());
        QVERIFY(onlyRefused(again, QStringLiteral("Kein Zugang zum VoiceChat.")));
        // The first Dora stays in place: the refused second JOIN must neither replace nor remove
        // her.
        QCOMPARE(m_host->playerIds(), (std::vector<quint32>{m_host->hostPlayerId(), dora.welcome().ownId}));
    }
}

void tst_VoiceHost::refusedJoinSeesNobodyAndIsSeenByNobody()
{
    auto anna = joinPeer(QStringLiteral("Anna"));
    QVERIFY(anna);
    // The spies start after Anna has joined, so they count what happens from here on.
    QSignalSpy created(m_host.get(), &VoiceHost::playerCreated);
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    QSignalSpy annaSaw(anna.get(), &VoicePeer::playerCreated);
    RawVoiceClient stranger(m_host->port());
    // Uses the name of a player who is present with a wrong token, so the name alone must not get
    // it in.
    stranger.join(QStringLiteral("Anna"), QStringLiteral("geraten"));
    QVERIFY(stranger.closedByHost());
    // Neither the host player nor Anna was shown to it.
    QVERIFY(onlyRefused(stranger, QStringLiteral("Kein Zugang zum VoiceChat.")));

    // A round trip through Anna proves nothing of the stranger reached her before.
    auto bert = joinPeer(QStringLiteral("Bert"));
    QVERIFY(bert);
    QTRY_COMPARE_WITH_TIMEOUT(annaSaw.size(), 1, 5000);
    QCOMPARE(annaSaw.at(0).at(1).toString(), QStringLiteral("Bert"));
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 5000);
    // If the stranger had been reported, it would stand at index 0 ahead of Bert.
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Bert"));
    QCOMPARE(destroyed.size(), 0); // its departure is nobody's news
}

void tst_VoiceHost::refusalsReportedOncePerAddress()
{
    QSignalSpy refused(m_host.get(), &VoiceHost::joinRefused);
    for (const char *source : {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.2"}) {
        RawVoiceClient stranger(m_host->port(), QHostAddress::LocalHost, QHostAddress(QLatin1String(source)));
        QVERIFY(stranger.connected);
        stranger.join(QStringLiteral("Anna"), QStringLiteral("geraten"));
        QVERIFY(stranger.closedByHost());
    }
    // A granted JOIN after them proves every queued report is out.
    QVERIFY(joinPeer(QStringLiteral("Anna")));
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.at(0).at(0).value<QHostAddress>(), QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(refused.at(1).at(0).value<QHostAddress>(), QHostAddress(QStringLiteral("127.0.0.2")));
}

void tst_VoiceHost::reportLimitPerAddressAndMinute()
{
    // The time is an argument, so a minute passes without waiting. For the first address 60999 -
    // 1000 = 59999 is too early and 61000 is just right. The refusal at 60999 does not start the
    // minute anew, or the call at 61000 would fail. At 120999 the second address's entry from
    // 30000 has expired, while the first one's from 61000 is 59999 ms old and must survive.
    VoiceReportLimit limit(60000);
    const QHostAddress a(QStringLiteral("10.0.0.1")), b(QStringLiteral("2001:db8::1"));
    QVERIFY(limit.accept(a, 1000));
    QVERIFY(!limit.accept(a, 1000));
    QVERIFY(limit.accept(b, 30000)); // each address on its own
    QVERIFY(!limit.accept(a, 60999));
    QVERIFY(limit.accept(a, 61000)); // a minute after the last report
    QVERIFY(!limit.accept(b, 89999));
    QVERIFY(!limit.accept(a, 120999)); // forgetting old entries keeps the recent one
    QVERIFY(limit.accept(b, 200000));
}

void tst_VoiceHost::eleventhPlayerRefused()
{
    // Keeps the peers alive, because each one that goes would free its place and the room would
    // not fill up.
    std::vector<std::unique_ptr<VoicePeer>> peers;
    // The host's own player takes one place, so MaxPlayers - 1 peers fill the room.
    for (int i = 0; i < Voice::MaxPlayers - 1; ++i) {
        // Strangers in between take no place: only admitted players count.
        RawVoiceClient stranger(m_host->port());
        stranger.join(QStringLiteral("S%1").arg(i), QStringLiteral("geraten"));
        QVERIFY(stranger.closedByHost());
        QVERIFY(onlyRefused(stranger, QStringLiteral("Kein Zugang zum VoiceChat.")));
        peers.push_back(joinPeer(QStringLiteral("P%1").arg(i)));
        QVERIFY(peers.back());
    }
    // Set up by hand instead of through joinPeer, because the test needs the arguments of
    // connectFinished, where the host's reason arrives.
    VoicePeer eleventh;
    QSignalSpy finished(&eleventh, &VoicePeer::connectFinished);
    eleventh.connectToHost(QHostAddress::LocalHost, m_host->port(), QStringLiteral("Elf"), QStringLiteral("ok-Elf"));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Der VoiceChat ist voll."));
    QCOMPARE(m_host->playerIds().size(), size_t(Voice::MaxPlayers));
    // In a full room a stranger still learns only that it has no access.
    RawVoiceClient stranger(m_host->port());
    // The token is judged before the number of players; the other way round, this client would be
    // told that the room is full.
    stranger.join(QStringLiteral("S"), QStringLiteral("geraten"));
    QVERIFY(stranger.closedByHost());
    QVERIFY(onlyRefused(stranger, QStringLiteral("Kein Zugang zum VoiceChat.")));

    // A place that frees up can be taken again.
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    peers.front()->disconnectFromHost();
    // Wait until the host has noticed the departure, otherwise the next JOIN could still meet a
    // full room.
    QVERIFY(destroyed.wait(5000));
    QVERIFY(joinPeer(QStringLiteral("Elf")));
}

void tst_VoiceHost::joinDeadlineIgnoresPings()
{
    // Changes one value and leaves the other timings at their defaults. At 600 ms the deadline
    // passes soon, and a ping each 100 ms gives it several frames to ignore.
    Voice::Timings timings;
    timings.joinDeadline = 600;
    m_host->setTimings(timings);
    // Connected first, so its deadline has passed by the time the pinger's does.
    RawVoiceClient joiner(m_host->port());
    QVERIFY(joiner.connected);
    joiner.join(QStringLiteral("Anna"), QStringLiteral("ok-Anna"));
    QVERIFY(joiner.waitJoined());
    RawVoiceClient pinger(m_host->port());
    QVERIFY(pinger.connected);
    QTimer pings;
    quint64 stamp = 0;
    // The timer fires while closedByHost() below runs the event loop, so the pings go on during
    // the wait.
    connect(&pings, &QTimer::timeout, this, [&] { pinger.write(VoiceFrames::ping(VoiceFrameType::Ping, ++stamp)); });
    pings.start(100);

    // Its PINGs are answered, yet the connection ends: the deadline counts from
    // connecting (an idle time-out would never come while it pings).
    QVERIFY(pinger.closedByHost());
    // An empty list would let the loop below pass without showing that any PING was answered.
    QVERIFY(!pinger.frames.empty());
    for (const auto &f : pinger.frames)
        QCOMPARE(VoiceFrameType(f.type), VoiceFrameType::Pong);
    // A joined player is not subject to it.
    QCOMPARE(joiner.tcp().state(), QAbstractSocket::ConnectedState);
    // The host and Anna; the pinger never became a player.
    QCOMPARE(m_host->playerIds().size(), size_t(2));
}

void tst_VoiceHost::pendingConnectionsPerAddress()
{
    Voice::Timings timings;
    timings.joinDeadline = 60000; // none of them may go by its deadline here
    m_host->setTimings(timings);
    // Each answers a PING, so the host has taken it before the next one comes.
    const auto pendingFrom = [this](const char *source) {
        auto c = std::make_unique<RawVoiceClient>(m_host->port(), QHostAddress::LocalHost,
                                                  QHostAddress(QLatin1String(source)));
        c->write(VoiceFrames::ping(VoiceFrameType::Ping, 1));
        // Looks for both outcomes, so that a refused connection returns at once instead of using
        // up the five seconds.
        const bool settled = QTest::qWaitFor(
            [&] { return !c->frames.empty() || c->tcp().state() != QAbstractSocket::ConnectedState; }, 5000);
        Q_UNUSED(settled); // the caller checks which of the two it was
        return c;
    };
    // The connections have to stay open, since one that closes would no longer be pending and the
    // limit would not be reached.
    std::vector<std::unique_ptr<RawVoiceClient>> here;
    for (int i = 0; i < Voice::MaxPendingPerAddress; ++i) {
        here.push_back(pendingFrom("127.0.0.1"));
        QCOMPARE(here.back()->frames.size(), size_t(1));
    }
    // The fifth from the same address is closed at once; another address still gets in.
    auto fifth = pendingFrom("127.0.0.1");
    QVERIFY(fifth->closedByHost());
    // Not even its PING was answered, so it was turned away before any frame was handled.
    QVERIFY(fifth->frames.empty());
    auto elsewhere = pendingFrom("127.0.0.2");
    QCOMPARE(elsewhere->frames.size(), size_t(1));

    // A connection that joins is no longer pending and frees its place.
    here.front()->join(QStringLiteral("Anna"), QStringLiteral("ok-Anna"));
    // The place is free once the host has handled the JOIN, so wait for that before connecting
    // again.
    QVERIFY(here.front()->waitJoined());
    auto again = pendingFrom("127.0.0.1");
    QCOMPARE(again->frames.size(), size_t(1));
}

void tst_VoiceHost::appMessagesRelayedWithoutLoopback()
{
    auto a = joinPeer(QStringLiteral("A"));
    auto b = joinPeer(QStringLiteral("B"));
    auto c = joinPeer(QStringLiteral("C"));
    QVERIFY(a && b && c);
    QSignalSpy atHost(m_host.get(), &VoiceHost::messageReceived);
    QSignalSpy atA(a.get(), &VoicePeer::messageReceived);
    QSignalSpy atB(b.get(), &VoicePeer::messageReceived);
    QSignalSpy atC(c.get(), &VoicePeer::messageReceived);

    QVERIFY(a->sendAppMessage(Voice::AllPlayers, 1));
    QVERIFY(atB.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(atC.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(atHost.size(), 1, 5000);
    QCOMPARE(atB.at(0), (QVariantList{a->ownId(), 1}));
    // Peers are told the sender and the message, the host the addressee as well: here AllPlayers,
    // below its own id.
    QCOMPARE(atHost.at(0), (QVariantList{a->ownId(), Voice::AllPlayers, 1}));

    // To one player: only that one; to the host: only the host.
    QVERIFY(a->sendAppMessage(c->ownId(), -7));
    QVERIFY(a->sendAppMessage(m_host->hostPlayerId(), 0x01020304));
    QTRY_COMPARE_WITH_TIMEOUT(atC.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(atHost.size(), 2, 5000);
    QCOMPARE(atC.at(1), (QVariantList{a->ownId(), -7}));
    // The message to C was sent first over the same connection, so if the host had reported it, it
    // would be at index 1 instead.
    QCOMPARE(atHost.at(1), (QVariantList{a->ownId(), m_host->hostPlayerId(), 0x01020304}));

    // A round trip through B proves everything before it has arrived.
    QVERIFY(b->sendAppMessage(a->ownId(), 9));
    QVERIFY(atA.wait(5000));
    // One message, the 9 from B. Had A's message to all come back to its sender, it would have
    // arrived before and made two.
    QCOMPARE(atA.size(), 1);
    QCOMPARE(atB.size(), 1);
}

void tst_VoiceHost::appMessageFromIsTheSender()
{
    auto a = joinPeer(QStringLiteral("A"));
    QVERIFY(a);
    RawVoiceClient liar(m_host->port());
    liar.join(QStringLiteral("L"), QStringLiteral("ok-L"));
    QVERIFY(liar.waitJoined());
    QSignalSpy atA(a.get(), &VoicePeer::messageReceived);
    // The first field names the sender and the second, 0, addresses everyone; no player has that
    // id. The host must put in the id of the connection the frame came on, so A sees L.
    liar.write(VoiceFrames::appMsg({a->ownId(), 0, 2})); // claims to be A
    QVERIFY(atA.wait(5000));
    QCOMPARE(atA.at(0), (QVariantList{liar.welcome().ownId, 2}));
    // The wire form of the message is little-endian.
    QCOMPARE(VoiceFrames::appMsg({1, 0, 2}).right(4), QByteArray("\x02\x00\x00\x00", 4));
}

void tst_VoiceHost::hostSendsToOneOrAll()
{
    auto a = joinPeer(QStringLiteral("A"));
    auto b = joinPeer(QStringLiteral("B"));
    QVERIFY(a && b);
    QSignalSpy atA(a.get(), &VoicePeer::messageReceived);
    QSignalSpy atB(b.get(), &VoicePeer::messageReceived);
    QVERIFY(m_host->sendAppMessage(b->ownId(), 2));
    QVERIFY(m_host->sendAppMessage(Voice::AllPlayers, 0));
    // No player has this id, and the call says so by returning false.
    QVERIFY(!m_host->sendAppMessage(4242, 0));
    QTRY_COMPARE_WITH_TIMEOUT(atB.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(atA.size(), 1, 5000);
    QCOMPARE(atA.at(0), (QVariantList{m_host->hostPlayerId(), 0}));
    // B gets both messages in the order they were sent: the 2 meant for it alone, then the 0 for
    // all.
    QCOMPARE(atB.at(0), (QVariantList{m_host->hostPlayerId(), 2}));
}

void tst_VoiceHost::removalByHost()
{
    auto a = joinPeer(QStringLiteral("A"));
    auto b = joinPeer(QStringLiteral("B"));
    QVERIFY(a && b);
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    QSignalSpy aEnded(a.get(), &VoicePeer::sessionTerminated);
    QSignalSpy bSaw(b.get(), &VoicePeer::playerDestroyed);
    // Taken before the removal, so the checks below don't depend on what ownId() returns once A's
    // session has ended.
    const quint32 id = a->ownId();

    QVERIFY(m_host->destroyPeer(id));
    QCOMPARE(destroyed.size(), 0); // reported on a later turn, after the caller
    // The player is gone from the host's records as soon as destroyPeer returns, even though the
    // signal is still to come. Thus a second removal fails, as it does for the host's own player.
    QVERIFY(!m_host->traffic(id));
    QVERIFY(!m_host->destroyPeer(id));
    QVERIFY(!m_host->destroyPeer(m_host->hostPlayerId()));
    QVERIFY(destroyed.wait(5000));
    QCOMPARE(destroyed.at(0).at(0).toUInt(), id);
    QCOMPARE(destroyed.at(0).at(1).toString(), QStringLiteral("A"));
    QCOMPARE(destroyed.at(0).at(2).value<Voice::LeaveReason>(), Voice::LeaveReason::Removed);
    // The removed peer learns the reason too, so it can tell a removal from a host that went away.
    QTRY_COMPARE_WITH_TIMEOUT(aEnded.size(), 1, 5000);
    QCOMPARE(aEnded.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::Removed);
    QTRY_COMPARE_WITH_TIMEOUT(bSaw.size(), 1, 5000);
    QCOMPARE(bSaw.at(0), (QVariantList{id, QVariant::fromValue(Voice::LeaveReason::Removed)}));
}

void tst_VoiceHost::silentPeerTimesOut()
{
    // Short timings let the silence be noticed within the five seconds waited below. The peer gets
    // the same values, so both ends work at the same pace.
    m_host->setTimings({100, 600, 1000, 3000});
    auto alive = std::make_unique<VoicePeer>();
    alive->setTimings({100, 600, 1000, 3000});
    QSignalSpy finished(alive.get(), &VoicePeer::connectFinished);
    alive->connectToHost(QHostAddress::LocalHost, m_host->port(), QStringLiteral("Wach"), QStringLiteral("ok-Wach"));
    QVERIFY(finished.wait(5000));
    RawVoiceClient frozen(m_host->port());
    frozen.join(QStringLiteral("Stumm"), QStringLiteral("ok-Stumm"));
    QVERIFY(frozen.waitJoined());
    frozen.tcp().readAll();
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    // The raw client never answers a PING; the peer does, so only the raw one goes.
    QVERIFY(destroyed.wait(5000));
    QCOMPARE(destroyed.at(0).at(1).toString(), QStringLiteral("Stumm"));
    QCOMPARE(destroyed.at(0).at(2).value<Voice::LeaveReason>(), Voice::LeaveReason::TimedOut);
    // Another second, longer than the time either client has had to prove itself so far, in which
    // a host that wrongly timed out the answering peer would show it.
    QTest::qWait(1000);
    QCOMPARE(destroyed.size(), 1);
    QVERIFY(alive->isJoined());
}

// The rows without a JOIN first are broken by connections that are not yet players, so closing
// must work in both states. A well-formed PING before the JOIN is allowed, but a PONG or an APPMSG
// is not.
void tst_VoiceHost::protocolViolationsClose_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("joinFirst");
    QTest::newRow("second JOIN") << VoiceFrames::join({"X", "ok-X"}) << true;
    QTest::newRow("APPMSG before JOIN") << VoiceFrames::appMsg({0, 0, 1}) << false;
    QTest::newRow("PONG before JOIN") << VoiceFrames::ping(VoiceFrameType::Pong, 1) << false;
    // Just a header announcing 0x00010001 = 65537 bytes. The host has to close on that, since the
    // payload never comes.
    QTest::newRow("payload over 64 KiB") << QByteArray("\x00\x05\x00\x01\x00\x01", 6) << true;
    // The frame itself is complete; it is the string inside that claims 5 bytes and has 1. The
    // reader passes it on and the JOIN parser refuses it.
    QTest::newRow("JOIN cut short") << VoiceFrames::frame(VoiceFrameType::Join, QByteArray("\x00\x05X", 3)) << false;
    QTest::newRow("PING with 7 bytes") << VoiceFrames::frame(VoiceFrameType::Ping, QByteArray(7, 0)) << false;
}

void tst_VoiceHost::protocolViolationsClose()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, joinFirst);
    RawVoiceClient c(m_host->port());
    if (joinFirst) {
        c.join(QStringLiteral("X"), QStringLiteral("ok-X"));
        QVERIFY(c.waitJoined());
    }
    // Attached after the JOIN, so the spy counts departures during the violation.
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    c.write(bytes);
    QVERIFY(c.closedByHost());
    // A connection that had not joined has no player, so there is no departure to wait for.
    if (joinFirst) {
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.size(), 1, 5000);
        QCOMPARE(destroyed.at(0).at(1).toString(), QStringLiteral("X"));
    }
}

void tst_VoiceHost::unknownFrameIgnored()
{
    RawVoiceClient c(m_host->port());
    c.write(VoiceFrames::frame(VoiceFrameType(77), "egal"));
    c.write(VoiceFrames::ping(VoiceFrameType::Ping, 1234));
    // The one frame that comes back is the PONG, so type 77 got no answer. Its payload must also
    // have been skipped by its length, or the PING behind it would have been misread.
    QTRY_COMPARE_WITH_TIMEOUT(c.frames.size(), size_t(1), 5000);
    QCOMPARE(VoiceFrameType(c.frames[0].type), VoiceFrameType::Pong);
    QCOMPARE(*VoiceFrames::parsePing(c.frames[0].payload), quint64(1234));
    // The connection must still be usable for a JOIN afterwards.
    c.join(QStringLiteral("Y"), QStringLiteral("ok-Y"));
    QVERIFY(c.waitJoined());
}

void tst_VoiceHost::portTaken()
{
    VoiceHost second;
    QVERIFY(!second.start(QHostAddress::LocalHost, m_host->port(), HostName));
    QVERIFY(!second.errorString().isEmpty());
    QCOMPARE(second.error(), QAbstractSocket::AddressInUseError);
    QVERIFY(!second.isRunning());
    // UDP alone taken counts as well.
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    QTcpServer probe;
    // Checks that TCP is free on the number the system chose for UDP; if it isn't, a failure would
    // prove nothing and the check is left out. The probe has to close before the host starts, or
    // TCP would be what fails.
    if (probe.listen(QHostAddress::LocalHost, udp.localPort())) {
        probe.close();
        QVERIFY(!second.start(QHostAddress::LocalHost, udp.localPort(), HostName));
    }
}

void tst_VoiceHost::peerSeesTheHostStop()
{
    auto a = joinPeer(QStringLiteral("A"));
    QVERIFY(a);
    QSignalSpy ended(a.get(), &VoicePeer::sessionTerminated);
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    m_host->stop();
    QVERIFY(ended.wait(5000));
    // The peer sees a stopped host as having left, not as timed out, so it learns of it from the
    // closed connection without waiting for silence.
    QCOMPARE(ended.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::Left);
    QVERIFY(!a->isJoined());
    QVERIFY(m_host->playerIds().empty());
    // The wait above ran the event loop, so a report queued by stop() would have been delivered by
    // now.
    QCOMPARE(destroyed.size(), 0); // a stopped host reports nothing more
}

void tst_VoiceHost::peerTimesOutOnSilentHost()
{
    // A host that welcomes and then never sends another frame.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = silent.nextPendingConnection();
        // Own id 5, host id 1 and token 0. The socket belongs to the server and stays open, so the
        // peer has nothing but the silence to go by.
        s->write(VoiceFrames::welcome({5, 1, 0}));
    });
    VoicePeer peer;
    peer.setTimings({100, 500, 1000, 3000});
    QSignalSpy finished(&peer, &VoicePeer::connectFinished);
    QSignalSpy ended(&peer, &VoicePeer::sessionTerminated);
    peer.connectToHost(QHostAddress::LocalHost, silent.serverPort(), QStringLiteral("A"), QString());
    QVERIFY(finished.wait(5000));
    // The WELCOME alone completes the connection; no PLAYER_ADD follows here. Joined and admitted
    // are separate states, as the checks below show for a token of 0.
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(peer.ownId(), 5u);
    QVERIFY(!peer.isAdmitted());
    QVERIFY(!peer.sendVoice(1, false, "x")); // token 0: nothing to send with
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::TimedOut);
}

void tst_VoiceHost::peerConnectFails()
{
    // Read before stop(), while the host still has it. Afterwards nothing listens on that port and
    // the connection attempt is turned down.
    const quint16 port = m_host->port();
    m_host->stop();
    VoicePeer peer;
    QSignalSpy finished(&peer, &VoicePeer::connectFinished);
    peer.connectToHost(QHostAddress::LocalHost, port, QStringLiteral("A"), QString());
    QVERIFY(finished.wait(5000));
    // The text stays empty because no host answered; a reason arrives in a REFUSED frame, as for
    // the full room above. Callers can thus tell a failed connection from a refusal.
    QCOMPARE(finished.at(0), (QVariantList{false, QString()}));
}

QTEST_GUILESS_MAIN(tst_VoiceHost)
#include "tst_voicehost.moc"
