// VoiceHost against VoicePeers and hand-driven clients on 127.0.0.1.
#include "platform/voice/voicehost.h"
#include "platform/voice/voicepeer.h"
#include "tests/platform/voice/rawvoiceclient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(Voice::LeaveReason)
Q_DECLARE_METATYPE(Voice::Traffic)

namespace {
const QString HostName = QStringLiteral("Zwatter_VoiceServer");

// Admits a JOIN whose token is "ok-" + its name.
bool tokenCheck(const Voice::JoinRequest &r)
{
    return r.grantToken == QStringLiteral("ok-") + r.name;
}
}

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
    void eleventhPlayerRefused();
    void appMessagesRelayedWithoutLoopback();
    void appMessageFromIsTheSender();
    void hostSendsToOneOrAll();
    void silentPlayerNeitherSpeaksNorHears();
    void udpAndTunnelCarryTheSameDatagrams();
    void hostAnswersOnThePathVoiceCameBy();
    void datagramsDropped_data();
    void datagramsDropped();
    void udpRebindsOnNewPort();
    void rateCap();
    void pingDatagramEchoed();
    void removalByHost();
    void leavingIsReportedWithTraffic();
    void silentPeerTimesOut();
    void protocolViolationsClose_data();
    void protocolViolationsClose();
    void unknownFrameIgnored();
    void portTaken();
    void peerSeesTheHostStop();
    void peerTimesOutOnSilentHost();
    void peerConnectFails();

private:
    std::unique_ptr<VoicePeer> joinPeer(const QString &name, bool admitted = true);

    std::unique_ptr<VoiceHost> m_host;
};

void tst_VoiceHost::init()
{
    qRegisterMetaType<Voice::LeaveReason>();
    qRegisterMetaType<Voice::Traffic>();
    m_host = std::make_unique<VoiceHost>();
    m_host->setAdmissionCheck(tokenCheck);
    QVERIFY(m_host->start(QHostAddress::LocalHost, 0, HostName));
    QVERIFY(m_host->port() != 0);
}

void tst_VoiceHost::cleanup()
{
    m_host.reset();
}

std::unique_ptr<VoicePeer> tst_VoiceHost::joinPeer(const QString &name, bool admitted)
{
    auto peer = std::make_unique<VoicePeer>();
    QSignalSpy finished(peer.get(), &VoicePeer::connectFinished);
    peer->connectToHost(QHostAddress::LocalHost, m_host->port(), name,
                        admitted ? QStringLiteral("ok-") + name : QStringLiteral("wrong"));
    if (!finished.wait(5000) || !finished.at(0).at(0).toBool())
        return nullptr;
    // The own PLAYER_ADD closes the join.
    if (!QTest::qWaitFor([&] {
            for (const auto &p : peer->players())
                if (p.flags & Voice::FlagLocal)
                    return true;
            return false;
        }, 5000))
        return nullptr;
    return peer;
}

void tst_VoiceHost::joinOrderAndFlags()
{
    QSignalSpy created(m_host.get(), &VoiceHost::playerCreated);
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

    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 3, 5000);
    QCOMPARE(created.at(2).at(1).toString(), QStringLiteral("Bert"));
    QCOMPARE(created.at(2).at(2).toUInt(), 0u);
    QCOMPARE(m_host->playerIds(), (std::vector<quint32>{m_host->hostPlayerId(), anna->ownId(), welcome.ownId}));
}

void tst_VoiceHost::admissionCheckSeesNameTokenAndAddress()
{
    Voice::JoinRequest seen;
    m_host->setAdmissionCheck([&](const Voice::JoinRequest &r) { seen = r; return true; });
    auto peer = joinPeer(QStringLiteral("Cäcilie"), true);
    QVERIFY(peer);
    QCOMPARE(seen.name, QStringLiteral("Cäcilie"));
    QCOMPARE(seen.grantToken, QStringLiteral("ok-Cäcilie"));
    QCOMPARE(seen.address, QHostAddress(QHostAddress::LocalHost));
}

void tst_VoiceHost::admission_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("right token") << QStringLiteral("ok-Dora") << true;
    QTest::newRow("wrong token") << QStringLiteral("ok-dora") << false;
    QTest::newRow("no token") << QString() << false;
}

void tst_VoiceHost::admission()
{
    QFETCH(QString, token);
    QFETCH(bool, admitted);
    RawVoiceClient dora(m_host->port());
    dora.join(QStringLiteral("Dora"), token);
    QVERIFY(dora.waitJoined());
    QCOMPARE(dora.welcome().udpToken != 0, admitted);
    QCOMPARE(m_host->isAdmitted(dora.welcome().ownId), admitted);

    // A second JOIN under an admitted name is silent even with the right token.
    if (admitted) {
        RawVoiceClient again(m_host->port());
        again.join(QStringLiteral("Dora"), token);
        QVERIFY(again.waitJoined());
        QCOMPARE(again.welcome().udpToken, quint64(0));
        QVERIFY(!m_host->isAdmitted(again.welcome().ownId));
    }
}

void tst_VoiceHost::eleventhPlayerRefused()
{
    std::vector<std::unique_ptr<VoicePeer>> peers;
    for (int i = 0; i < Voice::MaxPlayers - 1; ++i) {
        peers.push_back(joinPeer(QStringLiteral("P%1").arg(i), i % 2 == 0));
        QVERIFY(peers.back());
    }
    VoicePeer eleventh;
    QSignalSpy finished(&eleventh, &VoicePeer::connectFinished);
    eleventh.connectToHost(QHostAddress::LocalHost, m_host->port(), QStringLiteral("Elf"), QStringLiteral("ok-Elf"));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Der VoiceChat ist voll."));
    QCOMPARE(m_host->playerIds().size(), size_t(Voice::MaxPlayers));

    // A place that frees up can be taken again.
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    peers.front()->disconnectFromHost();
    QVERIFY(destroyed.wait(5000));
    QVERIFY(joinPeer(QStringLiteral("Elf")));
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
    QCOMPARE(atHost.at(0), (QVariantList{a->ownId(), Voice::AllPlayers, 1}));

    // To one player: only that one; to the host: only the host.
    QVERIFY(a->sendAppMessage(c->ownId(), -7));
    QVERIFY(a->sendAppMessage(m_host->hostPlayerId(), 0x01020304));
    QTRY_COMPARE_WITH_TIMEOUT(atC.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(atHost.size(), 2, 5000);
    QCOMPARE(atC.at(1), (QVariantList{a->ownId(), -7}));
    QCOMPARE(atHost.at(1), (QVariantList{a->ownId(), m_host->hostPlayerId(), 0x01020304}));

    // A round trip through B proves everything before it has arrived.
    QVERIFY(b->sendAppMessage(a->ownId(), 9));
    QVERIFY(atA.wait(5000));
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
    QVERIFY(!m_host->sendAppMessage(4242, 0));
    QTRY_COMPARE_WITH_TIMEOUT(atB.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(atA.size(), 1, 5000);
    QCOMPARE(atA.at(0), (QVariantList{m_host->hostPlayerId(), 0}));
    QCOMPARE(atB.at(0), (QVariantList{m_host->hostPlayerId(), 2}));
}

void tst_VoiceHost::silentPlayerNeitherSpeaksNorHears()
{
    auto a = joinPeer(QStringLiteral("A"));
    QVERIFY(a);
    RawVoiceClient silent(m_host->port());
    silent.join(QStringLiteral("S"), QStringLiteral("nope"));
    QVERIFY(silent.waitJoined());
    QCOMPARE(silent.welcome().udpToken, quint64(0));
    QSignalSpy heardByA(a.get(), &VoicePeer::voiceReceived);
    QSignalSpy msgAtA(a.get(), &VoicePeer::messageReceived);
    QSignalSpy atHost(m_host.get(), &VoiceHost::messageReceived);

    silent.sendTunnel(silent.voice(1, "x", 0)); // token 0
    silent.write(VoiceFrames::appMsg({0, 0, 1})); // its hello reaches the host only
    QVERIFY(atHost.wait(5000));
    QVERIFY(a->sendVoice(1, false, "from A"));
    // A's own voice to the host and back proves the order: nothing of S's came first.
    auto b = joinPeer(QStringLiteral("B"));
    QVERIFY(b);
    QSignalSpy heardByB(b.get(), &VoicePeer::voiceReceived);
    QVERIFY(a->sendVoice(2, false, "again"));
    QVERIFY(heardByB.wait(5000));
    QCOMPARE(heardByA.size(), 0);
    QCOMPARE(msgAtA.size(), 0);
    QVERIFY(silent.datagrams.empty());
}

void tst_VoiceHost::udpAndTunnelCarryTheSameDatagrams()
{
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    RawVoiceClient talker(m_host->port());
    talker.join(QStringLiteral("Mund"), QStringLiteral("ok-Mund"));
    QVERIFY(talker.waitJoined());
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);

    const QByteArray payload("\x01\x02opus\xff", 7);
    talker.sendTunnel(talker.voice(41, payload));
    QVERIFY(heard.wait(5000));
    talker.sendUdp(talker.voice(42, payload));
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(heard.at(i).at(0).toUInt(), talker.welcome().ownId);
        QCOMPARE(heard.at(i).at(1).toUInt(), 41u + i);
        QCOMPARE(heard.at(i).at(3).toByteArray(), payload);
    }

    // The VoicePeer's own way: UDP once its ping is answered, and the listener hears it.
    auto speaker = joinPeer(QStringLiteral("Sprecher"));
    QVERIFY(speaker);
    QTRY_VERIFY_WITH_TIMEOUT(speaker->usesUdp(), 5000);
    QVERIFY(speaker->sendVoice(7, true, payload));
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 3, 5000);
    QCOMPARE(heard.at(2), (QVariantList{speaker->ownId(), 7u, quint8(1), payload}));
}

void tst_VoiceHost::hostAnswersOnThePathVoiceCameBy()
{
    RawVoiceClient a(m_host->port()), b(m_host->port());
    a.join(QStringLiteral("A"), QStringLiteral("ok-A"));
    b.join(QStringLiteral("B"), QStringLiteral("ok-B"));
    QVERIFY(a.waitJoined() && b.waitJoined());

    // B has not talked yet: it hears through the tunnel.
    a.sendTunnel(a.voice(1, "eins"));
    QTRY_COMPARE_WITH_TIMEOUT(b.datagrams.size(), size_t(1), 5000);
    QVERIFY(!b.datagrams[0].datagram.payload.isEmpty() && !b.datagrams[0].viaUdp);
    // After B's voice came by UDP, B hears by UDP; after its next came tunnelled, by tunnel.
    b.sendUdp(b.voice(1, "b"));
    QTRY_COMPARE_WITH_TIMEOUT(a.datagrams.size(), size_t(1), 5000);
    a.sendTunnel(a.voice(2, "zwei"));
    QTRY_COMPARE_WITH_TIMEOUT(b.datagrams.size(), size_t(2), 5000);
    QVERIFY(b.datagrams[1].viaUdp);
    b.sendTunnel(b.voice(2, "b"));
    QTRY_COMPARE_WITH_TIMEOUT(a.datagrams.size(), size_t(2), 5000);
    a.sendTunnel(a.voice(3, "drei"));
    QTRY_COMPARE_WITH_TIMEOUT(b.datagrams.size(), size_t(3), 5000);
    QVERIFY(!b.datagrams[2].viaUdp);
    QCOMPARE(b.datagrams[2].datagram.payload, QByteArray("drei"));
    QCOMPARE(b.datagrams[2].datagram.sender, a.welcome().ownId);
}

void tst_VoiceHost::datagramsDropped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wrong token by UDP") << "udp-token";
    QTest::newRow("wrong token in the tunnel") << "tunnel-token";
    QTest::newRow("other player's token in the tunnel") << "tunnel-other";
    QTest::newRow("wrong source address") << "address";
    QTest::newRow("1025 bytes by UDP") << "udp-size";
    QTest::newRow("1025 bytes in the tunnel") << "tunnel-size";
    QTest::newRow("unknown kind") << "kind";
}

void tst_VoiceHost::datagramsDropped()
{
    QFETCH(QString, how);
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    // The other sender's UDP socket sits on 127.0.0.2 when the test needs a wrong source.
    RawVoiceClient t(m_host->port(), how == "address" ? QHostAddress("127.0.0.2") : QHostAddress::LocalHost);
    RawVoiceClient other(m_host->port());
    t.join(QStringLiteral("T"), QStringLiteral("ok-T"));
    other.join(QStringLiteral("O"), QStringLiteral("ok-O"));
    QVERIFY(t.waitJoined() && other.waitJoined());
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);

    const QByteArray big(VoiceDatagrams::MaxSize + 1 - VoiceDatagrams::PeerHeaderSize, 'x');
    const quint64 wrong = t.welcome().udpToken ^ 1;
    if (how == "udp-token")
        t.sendUdp(t.voice(1, "bad", wrong));
    else if (how == "tunnel-token")
        t.sendTunnel(t.voice(1, "bad", wrong));
    else if (how == "tunnel-other")
        t.sendTunnel(t.voice(1, "bad", other.welcome().udpToken));
    else if (how == "address")
        t.sendUdp(t.voice(1, "bad"));
    else if (how == "udp-size")
        t.sendUdp(t.voice(1, big));
    else if (how == "tunnel-size")
        t.sendTunnel(t.voice(1, big));
    else if (how == "kind")
        t.sendTunnel(t.voice(1, "bad", 0, VoiceDatagramKind(3)));

    // The largest allowed datagram still passes. It follows the bad one on the same
    // path (UDP from the right socket for the address case), so it is handled after it.
    const QByteArray largest(VoiceDatagrams::MaxSize - VoiceDatagrams::PeerHeaderSize, 'y');
    if (how.startsWith("tunnel") || how == "kind") {
        t.sendTunnel(t.voice(2, largest));
    } else if (how == "address") {
        QUdpSocket right;
        QVERIFY(right.bind(QHostAddress::LocalHost, 0));
        right.writeDatagram(t.voice(2, largest), QHostAddress::LocalHost, m_host->port());
    } else {
        t.sendUdp(t.voice(2, largest));
    }
    QVERIFY(heard.wait(5000));
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.at(0).at(1).toUInt(), 2u);
    QCOMPARE(heard.at(0).at(3).toByteArray().size(), largest.size());
}

void tst_VoiceHost::udpRebindsOnNewPort()
{
    RawVoiceClient a(m_host->port()), b(m_host->port());
    a.join(QStringLiteral("A"), QStringLiteral("ok-A"));
    b.join(QStringLiteral("B"), QStringLiteral("ok-B"));
    QVERIFY(a.waitJoined() && b.waitJoined());
    b.sendUdp(b.voice(1, "b"));
    a.sendTunnel(a.voice(1, "to old"));
    QTRY_COMPARE_WITH_TIMEOUT(b.datagrams.size(), size_t(1), 5000);
    QVERIFY(b.datagrams[0].viaUdp);

    // Same token from a new port: the host now sends there.
    QUdpSocket moved;
    QVERIFY(moved.bind(QHostAddress::LocalHost, 0));
    moved.writeDatagram(b.voice(2, "b"), QHostAddress::LocalHost, m_host->port());
    QTRY_COMPARE_WITH_TIMEOUT(a.datagrams.size(), size_t(2), 5000);
    a.sendTunnel(a.voice(2, "to new"));
    QTRY_VERIFY_WITH_TIMEOUT(moved.hasPendingDatagrams(), 5000);
    QCOMPARE(VoiceDatagrams::parseFromHost(moved.receiveDatagram().data())->payload, QByteArray("to new"));
}

void tst_VoiceHost::rateCap()
{
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    RawVoiceClient t(m_host->port());
    t.join(QStringLiteral("T"), QStringLiteral("ok-T"));
    QVERIFY(t.waitJoined());
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);
    QSignalSpy msg(listener.get(), &VoicePeer::messageReceived);
    // 150 in one burst (well within a second), pings in between do not count.
    QByteArray burst;
    for (quint32 i = 0; i < 150; ++i) {
        burst += VoiceFrames::frame(VoiceFrameType::UdpTunnel, t.voice(i, "v"));
        burst += VoiceFrames::frame(VoiceFrameType::UdpTunnel, t.voice(i, {}, 0, VoiceDatagramKind::Ping));
    }
    burst += VoiceFrames::appMsg({0, listener->ownId(), 5}); // marks the end of the burst
    t.write(burst);
    QVERIFY(msg.wait(5000));
    QCOMPARE(heard.size(), Voice::MaxVoicePerSecond);
    QCOMPARE(heard.last().at(1).toUInt(), quint32(Voice::MaxVoicePerSecond - 1));
    QCOMPARE(t.datagrams.size(), size_t(150)); // every ping answered
}

void tst_VoiceHost::pingDatagramEchoed()
{
    RawVoiceClient t(m_host->port());
    t.join(QStringLiteral("T"), QStringLiteral("ok-T"));
    QVERIFY(t.waitJoined());
    t.sendUdp(t.voice(77, "stamp", 0, VoiceDatagramKind::Ping));
    t.sendTunnel(t.voice(78, "tunnel", 0, VoiceDatagramKind::Ping));
    QTRY_COMPARE_WITH_TIMEOUT(t.datagrams.size(), size_t(2), 5000);
    for (const auto &r : t.datagrams) {
        QCOMPARE(r.datagram.kind, VoiceDatagramKind::Ping);
        QCOMPARE(r.datagram.sender, 0u);
        QCOMPARE(r.datagram.payload, r.viaUdp ? QByteArray("stamp") : QByteArray("tunnel"));
        QCOMPARE(r.datagram.sequence, r.viaUdp ? 77u : 78u);
    }
}

void tst_VoiceHost::removalByHost()
{
    auto a = joinPeer(QStringLiteral("A"));
    auto b = joinPeer(QStringLiteral("B"));
    QVERIFY(a && b);
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    QSignalSpy aEnded(a.get(), &VoicePeer::sessionTerminated);
    QSignalSpy bSaw(b.get(), &VoicePeer::playerDestroyed);
    const quint32 id = a->ownId();

    QVERIFY(m_host->destroyPeer(id));
    QCOMPARE(destroyed.size(), 0); // reported on a later turn, after the caller
    QVERIFY(!m_host->traffic(id));
    QVERIFY(!m_host->destroyPeer(id));
    QVERIFY(!m_host->destroyPeer(m_host->hostPlayerId()));
    QVERIFY(destroyed.wait(5000));
    QCOMPARE(destroyed.at(0).at(0).toUInt(), id);
    QCOMPARE(destroyed.at(0).at(1).toString(), QStringLiteral("A"));
    QCOMPARE(destroyed.at(0).at(2).value<Voice::LeaveReason>(), Voice::LeaveReason::Removed);
    QTRY_COMPARE_WITH_TIMEOUT(aEnded.size(), 1, 5000);
    QCOMPARE(aEnded.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::Removed);
    QTRY_COMPARE_WITH_TIMEOUT(bSaw.size(), 1, 5000);
    QCOMPARE(bSaw.at(0), (QVariantList{id, QVariant::fromValue(Voice::LeaveReason::Removed)}));
}

void tst_VoiceHost::leavingIsReportedWithTraffic()
{
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);
    auto t = std::make_unique<RawVoiceClient>(m_host->port());
    t->join(QStringLiteral("T"), QStringLiteral("ok-T"));
    QVERIFY(t->waitJoined());
    const quint32 id = t->welcome().ownId;
    t->sendUdp(t->voice(1, QByteArray(80, 'a')));
    t->sendTunnel(t->voice(2, QByteArray(80, 'b')));
    t->sendUdp(t->voice(3, {}, 0, VoiceDatagramKind::Ping));
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(t->datagrams.size(), size_t(1), 5000);
    QVERIFY(listener->sendVoice(1, false, "hin"));
    QTRY_COMPARE_WITH_TIMEOUT(t->datagrams.size(), size_t(2), 5000);

    // Every byte both ways, on both paths, as the client counted them.
    const auto live = m_host->traffic(id);
    QVERIFY(live);
    QCOMPARE(live->bytesReceived, t->tcpBytesOut + t->udpBytesOut);
    QCOMPARE(live->bytesSent, t->tcpBytesIn + t->udpBytesIn);

    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    QSignalSpy listenerSaw(listener.get(), &VoicePeer::playerDestroyed);
    const Voice::Traffic before = *live;
    t.reset();
    QVERIFY(destroyed.wait(5000));
    QCOMPARE(destroyed.at(0).at(2).value<Voice::LeaveReason>(), Voice::LeaveReason::Left);
    const auto final = destroyed.at(0).at(3).value<Voice::Traffic>();
    QCOMPARE(final.bytesReceived, before.bytesReceived);
    QCOMPARE(final.bytesSent, before.bytesSent);
    QTRY_COMPARE_WITH_TIMEOUT(listenerSaw.size(), 1, 5000);
    QCOMPARE(listenerSaw.at(0), (QVariantList{id, QVariant::fromValue(Voice::LeaveReason::Left)}));
}

void tst_VoiceHost::silentPeerTimesOut()
{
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
    QTest::qWait(1000);
    QCOMPARE(destroyed.size(), 1);
    QVERIFY(alive->isJoined());
}

void tst_VoiceHost::protocolViolationsClose_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("joinFirst");
    QTest::newRow("second JOIN") << VoiceFrames::join({"X", "ok-X"}) << true;
    QTest::newRow("APPMSG before JOIN") << VoiceFrames::appMsg({0, 0, 1}) << false;
    QTest::newRow("PONG before JOIN") << VoiceFrames::ping(VoiceFrameType::Pong, 1) << false;
    QTest::newRow("payload over 64 KiB") << QByteArray("\x00\x05\x00\x01\x00\x01", 6) << true;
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
    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    c.write(bytes);
    QVERIFY(c.closedByHost());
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
    QTRY_COMPARE_WITH_TIMEOUT(c.frames.size(), size_t(1), 5000);
    QCOMPARE(VoiceFrameType(c.frames[0].type), VoiceFrameType::Pong);
    QCOMPARE(*VoiceFrames::parsePing(c.frames[0].payload), quint64(1234));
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
    QCOMPARE(ended.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::Left);
    QVERIFY(!a->isJoined());
    QVERIFY(m_host->playerIds().empty());
    QCOMPARE(destroyed.size(), 0); // a stopped host reports nothing more
}

void tst_VoiceHost::peerTimesOutOnSilentHost()
{
    // A host that welcomes and then never sends another frame.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = silent.nextPendingConnection();
        s->write(VoiceFrames::welcome({5, 1, 0}));
    });
    VoicePeer peer;
    peer.setTimings({100, 500, 1000, 3000});
    QSignalSpy finished(&peer, &VoicePeer::connectFinished);
    QSignalSpy ended(&peer, &VoicePeer::sessionTerminated);
    peer.connectToHost(QHostAddress::LocalHost, silent.serverPort(), QStringLiteral("A"), QString());
    QVERIFY(finished.wait(5000));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(peer.ownId(), 5u);
    QVERIFY(!peer.isAdmitted());
    QVERIFY(!peer.sendVoice(1, false, "x")); // token 0: nothing to send with
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.at(0).at(0).value<Voice::LeaveReason>(), Voice::LeaveReason::TimedOut);
}

void tst_VoiceHost::peerConnectFails()
{
    const quint16 port = m_host->port();
    m_host->stop();
    VoicePeer peer;
    QSignalSpy finished(&peer, &VoicePeer::connectFinished);
    peer.connectToHost(QHostAddress::LocalHost, port, QStringLiteral("A"), QString());
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0), (QVariantList{false, QString()}));
}

QTEST_GUILESS_MAIN(tst_VoiceHost)
#include "tst_voicehost.moc"
