// SPDX-License-Identifier: GPL-3.0-or-later
// Voice datagrams through the VoiceHost: UDP and the TCP tunnel, the binding rule, the
// caps, the refused stranger, and the byte counts of both paths.
#include "tests/support/rawvoiceclient.h"
#include "tests/platform/voice/voicetestfixture.h"

#include <QSignalSpy>
#include <QTest>

// Checks how a running VoiceHost relays voice and answers pings for clients on loopback sockets. A
// new host is started for each test function and each data row, so player ids, tokens and UDP
// bindings do not carry over. Tests use VoicePeer objects, or RawVoiceClient objects where they
// need to choose the token, kind and path of a datagram themselves. Signal spies and the raw
// clients' datagram lists then show what arrived. Where something must not arrive, a valid
// datagram or message is sent after it and awaited, which takes the place of waiting for silence.
class tst_VoiceRelay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void strangerNeitherSpeaksNorHears();
    void udpAndTunnelCarryTheSameDatagrams();
    void listenerHearsByUdpWhileItsPingsAreAnswered();
    void datagramsDropped_data();
    void datagramsDropped();
    void udpRebindsOnNewPort();
    void rateCap();
    void pingDatagramEchoed();
    void leavingIsReportedWithTraffic();

private:
    // May return null, which callers check themselves: a QVERIFY in here would only leave this
    // helper, not the test.
    std::unique_ptr<VoicePeer> joinPeer(const QString &name, bool admitted = true)
    {
        return VoiceTest::joinPeer(*m_host, name, admitted);
    }

    std::unique_ptr<VoiceHost> m_host;
};

void tst_VoiceRelay::init()
{
    m_host = VoiceTest::startHost();
    // A failure here makes Qt Test skip the test function, so the tests can use m_host without
    // checking it.
    QVERIFY(m_host);
}

void tst_VoiceRelay::cleanup()
{
    // Runs after the test function has returned, so its local clients are gone before the host is.
    m_host.reset();
}

void tst_VoiceRelay::strangerNeitherSpeaksNorHears()
{
    auto a = joinPeer(QStringLiteral("A"));
    QVERIFY(a);
    // A spy records only what is emitted after its construction, so all three exist before the
    // stranger connects.
    QSignalSpy heardByA(a.get(), &VoicePeer::voiceReceived);
    QSignalSpy msgAtA(a.get(), &VoicePeer::messageReceived);
    QSignalSpy atHost(m_host.get(), &VoiceHost::messageReceived);
    // Its JOIN is refused and closed (it used to stay a silent player), so it has no
    // UDP token and no control channel left to send on.
    RawVoiceClient stranger(m_host->port());
    // The other raw clients present "ok-" plus their name and are admitted; this second argument
    // gets the JOIN refused.
    stranger.join(QStringLiteral("S"), QStringLiteral("nope"));
    stranger.sendTunnel(stranger.voice(1, "x", 0)); // token 0, right behind the JOIN
    stranger.write(VoiceFrames::appMsg({0, 0, 1}));
    QVERIFY(stranger.closedByHost());
    QCOMPARE(stranger.welcome().udpToken, quint64(0));
    QCOMPARE(stranger.frames.size(), size_t(1));
    QCOMPARE(VoiceFrameType(stranger.frames[0].type), VoiceFrameType::Refused);
    // UDP needs no connection, so the stranger can still send these after its TCP connection has
    // been closed.
    stranger.sendUdp(stranger.voice(2, "y", 0));
    stranger.sendUdp(stranger.voice(3, "z", 0x0123456789abcdefULL)); // a guessed token
    QVERIFY(a->sendVoice(1, false, "from A"));
    // A's own voice to the host and back proves the order: nothing of S's came first.
    auto b = joinPeer(QStringLiteral("B"));
    QVERIFY(b);
    QSignalSpy heardByB(b.get(), &VoicePeer::voiceReceived);
    QVERIFY(a->sendVoice(2, false, "again"));
    QVERIFY(heardByB.wait(5000));
    // Zero also shows that A does not get its own two datagrams back.
    QCOMPARE(heardByA.size(), 0);
    QCOMPARE(msgAtA.size(), 0);
    QCOMPARE(atHost.size(), 0);
    QVERIFY(stranger.datagrams.empty());
}

void tst_VoiceRelay::udpAndTunnelCarryTheSameDatagrams()
{
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    RawVoiceClient talker(m_host->port());
    talker.join(QStringLiteral("Mund"), QStringLiteral("ok-Mund"));
    QVERIFY(talker.waitJoined());
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);

    // Seven bytes: two control bytes, four letters and 0xff. The last is not valid UTF-8, so a
    // conversion to text on the way would change the payload.
    const QByteArray payload("\x01\x02opus\xff", 7);
    talker.sendTunnel(talker.voice(41, payload));
    // TCP and UDP have no order between them. Without this wait 42 could overtake 41 and break the
    // loop below, which expects 41 at index 0 and 42 at index 1.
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
    // Without this wait the voice could be sent before the peer has switched to UDP, and the UDP
    // path would go untested.
    QTRY_VERIFY_WITH_TIMEOUT(speaker->usesUdp(), 5000);
    QVERIFY(speaker->sendVoice(7, true, payload));
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 3, 5000);
    // The true given to sendVoice() comes out as quint8 1 in the third argument, between the
    // sequence and the payload.
    QCOMPARE(heard.at(2), (QVariantList{speaker->ownId(), 7u, quint8(1), payload}));
}

void tst_VoiceRelay::listenerHearsByUdpWhileItsPingsAreAnswered()
{
    // The freshness of the last answered ping, shortened so the fallback is seen soon.
    Voice::Timings timings;
    timings.udpDownstream = 400;
    m_host->setTimings(timings);
    RawVoiceClient talker(m_host->port()), listener(m_host->port());
    talker.join(QStringLiteral("Mund"), QStringLiteral("ok-Mund"));
    listener.join(QStringLiteral("Ohr"), QStringLiteral("ok-Ohr"));
    QVERIFY(talker.waitJoined() && listener.waitJoined());
    // Counts over the whole list, which is never cleared, so the expected numbers below are
    // running totals.
    auto voiceByPath = [&listener](bool viaUdp) {
        return std::count_if(listener.datagrams.begin(), listener.datagrams.end(), [viaUdp](const auto &r) {
            return r.datagram.kind == VoiceDatagramKind::Voice && r.viaUdp == viaUdp;
        });
    };
    auto pings = [&listener] {
        return std::count_if(listener.datagrams.begin(), listener.datagrams.end(),
                             [](const auto &r) { return r.datagram.kind == VoiceDatagramKind::Ping; });
    };

    // No UDP ping answered yet: the tunnel.
    talker.sendUdp(talker.voice(1, "eins"));
    QTRY_COMPARE_WITH_TIMEOUT(voiceByPath(false), 1, 5000);

    // The listener only pings (it never talks); once answered, a whole spurt comes by UDP.
    listener.sendUdp(listener.voice(1, "stamp", 0, VoiceDatagramKind::Ping));
    // The echo shows that the host has handled the ping. Only then may the spurt start, or its
    // first datagrams could still take the tunnel.
    QTRY_COMPARE_WITH_TIMEOUT(pings(), 1, 5000);
    constexpr int Spurt = 20;
    for (int i = 0; i < Spurt; ++i)
        talker.sendUdp(talker.voice(2 + i, "spurt", 0));
    QTRY_COMPARE_WITH_TIMEOUT(voiceByPath(true), Spurt, 5000);
    // Still just the datagram from before the ping: none of the twenty fell back to the tunnel.
    QCOMPARE(voiceByPath(false), 1);

    // Its pings stop getting through: after the freshness window the tunnel again,
    // and the next answered ping brings UDP back.
    quint32 sequence = 30;
    // The send is part of the polled expression, so each poll sends another datagram. Those sent
    // while the last ping is still fresh come by UDP; the loop ends once one has come through the
    // tunnel and raised that count from 1 to 2.
    QTRY_VERIFY_WITH_TIMEOUT((talker.sendUdp(talker.voice(sequence++, "tunnel")), voiceByPath(false) == 2), 5000);
    QCOMPARE(listener.datagrams.back().datagram.payload, QByteArray("tunnel"));
    // The polling may have added any number of UDP deliveries, so the next check counts from here
    // and not from Spurt.
    const auto udpBefore = voiceByPath(true);
    listener.sendUdp(listener.voice(2, "stamp", 0, VoiceDatagramKind::Ping));
    QTRY_COMPARE_WITH_TIMEOUT(pings(), 2, 5000);
    talker.sendUdp(talker.voice(sequence, "udp"));
    QTRY_COMPARE_WITH_TIMEOUT(voiceByPath(true), udpBefore + 1, 5000);
    QCOMPARE(listener.datagrams.back().datagram.sender, talker.welcome().ownId);
}

void tst_VoiceRelay::datagramsDropped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wrong token by UDP") << "udp-token";
    QTest::newRow("wrong token in the tunnel") << "tunnel-token";
    // This token is valid, but for another connection: the tunnel must accept only the token of
    // the player who owns it.
    QTest::newRow("other player's token in the tunnel") << "tunnel-other";
    QTest::newRow("wrong source address") << "address";
    QTest::newRow("1025 bytes by UDP") << "udp-size";
    QTest::newRow("1025 bytes in the tunnel") << "tunnel-size";
    QTest::newRow("unknown kind") << "kind";
}

// Each row sends one bad datagram with sequence 1 and then a valid one with sequence 2. Hearing
// only sequence 2 proves the drop, and also that the drop did not cost the sender its voice.
void tst_VoiceRelay::datagramsDropped()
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

    // The header counts towards the limit, so this payload makes a datagram of MaxSize + 1 bytes,
    // the 1025 of the row names.
    const QByteArray big(VoiceDatagrams::MaxSize + 1 - VoiceDatagrams::PeerHeaderSize, 'x');
    // Flipping the lowest bit gives a value that is certain to differ from the real token.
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
    // The "kind" row also sent its bad datagram through the tunnel, and TCP keeps the two in
    // order.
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
    // Had the bad datagram been relayed, it would have come first and sequence 1 would stand here.
    QCOMPARE(heard.at(0).at(1).toUInt(), 2u);
    QCOMPARE(heard.at(0).at(3).toByteArray().size(), largest.size());
}

void tst_VoiceRelay::udpRebindsOnNewPort()
{
    RawVoiceClient a(m_host->port()), b(m_host->port());
    a.join(QStringLiteral("A"), QStringLiteral("ok-A"));
    b.join(QStringLiteral("B"), QStringLiteral("ok-B"));
    QVERIFY(a.waitJoined() && b.waitJoined());
    // This ping ties b's token to its current UDP port; the echo awaited next shows that the
    // binding is in place.
    b.sendUdp(b.voice(1, "b", 0, VoiceDatagramKind::Ping));
    QTRY_COMPARE_WITH_TIMEOUT(b.datagrams.size(), size_t(1), 5000);
    a.sendTunnel(a.voice(1, "to old"));
    QTRY_COMPARE_WITH_TIMEOUT(b.datagrams.size(), size_t(2), 5000);
    // Sent through the tunnel but delivered by UDP: the path to a listener depends on the
    // listener's binding, not on the talker's path.
    QVERIFY(b.datagrams[1].viaUdp);
    QCOMPARE(b.datagrams[1].datagram.payload, QByteArray("to old"));

    // Same token from a new port: the host now sends there.
    QUdpSocket moved;
    QVERIFY(moved.bind(QHostAddress::LocalHost, 0));
    moved.writeDatagram(b.voice(2, "b", 0, VoiceDatagramKind::Ping), QHostAddress::LocalHost, m_host->port());
    QTRY_VERIFY_WITH_TIMEOUT(moved.hasPendingDatagrams(), 5000);
    // Takes the echo off the socket, so that the next pending datagram can only be the voice sent
    // below.
    QCOMPARE(VoiceDatagrams::parseFromHost(moved.receiveDatagram().data())->kind, VoiceDatagramKind::Ping);
    a.sendTunnel(a.voice(2, "to new"));
    QTRY_VERIFY_WITH_TIMEOUT(moved.hasPendingDatagrams(), 5000);
    QCOMPARE(VoiceDatagrams::parseFromHost(moved.receiveDatagram().data())->payload, QByteArray("to new"));
}

void tst_VoiceRelay::rateCap()
{
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    RawVoiceClient t(m_host->port());
    t.join(QStringLiteral("T"), QStringLiteral("ok-T"));
    QVERIFY(t.waitJoined());
    // Both spies must exist before the burst is written, or early voice would be missing from the
    // count.
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);
    QSignalSpy msg(listener.get(), &VoicePeer::messageReceived);
    // 150 in one burst (well within a second), pings in between do not count.
    QByteArray burst;
    for (quint32 i = 0; i < 150; ++i) {
        burst += VoiceFrames::frame(VoiceFrameType::UdpTunnel, t.voice(i, "v"));
        burst += VoiceFrames::frame(VoiceFrameType::UdpTunnel, t.voice(i, {}, 0, VoiceDatagramKind::Ping));
    }
    // Travels on the same TCP stream as the burst, so the host reads it after all 300 tunnel
    // frames.
    burst += VoiceFrames::appMsg({0, listener->ownId(), 5}); // marks the end of the burst
    t.write(burst);
    QVERIFY(msg.wait(5000));
    QCOMPARE(heard.size(), Voice::MaxVoicePerSecond);
    // Sequences start at 0 and the first ones pass, so the last one heard is the cap minus one: a
    // cap of 100 would end at 99. The surplus is dropped, not delayed.
    QCOMPARE(heard.last().at(1).toUInt(), quint32(Voice::MaxVoicePerSecond - 1));
    QCOMPARE(t.datagrams.size(), size_t(150)); // every ping answered
}

void tst_VoiceRelay::pingDatagramEchoed()
{
    RawVoiceClient t(m_host->port());
    t.join(QStringLiteral("T"), QStringLiteral("ok-T"));
    QVERIFY(t.waitJoined());
    t.sendUdp(t.voice(77, "stamp", 0, VoiceDatagramKind::Ping));
    t.sendTunnel(t.voice(78, "tunnel", 0, VoiceDatagramKind::Ping));
    QTRY_COMPARE_WITH_TIMEOUT(t.datagrams.size(), size_t(2), 5000);
    // The echoes may arrive in either order, so each is matched by its path: 77 and "stamp" by
    // UDP, 78 and "tunnel" by TCP.
    for (const auto &r : t.datagrams) {
        QCOMPARE(r.datagram.kind, VoiceDatagramKind::Ping);
        // An echo carries sender 0, not the id of the player who pinged.
        QCOMPARE(r.datagram.sender, 0u);
        QCOMPARE(r.datagram.payload, r.viaUdp ? QByteArray("stamp") : QByteArray("tunnel"));
        QCOMPARE(r.datagram.sequence, r.viaUdp ? 77u : 78u);
    }
}

void tst_VoiceRelay::leavingIsReportedWithTraffic()
{
    auto listener = joinPeer(QStringLiteral("Ohr"));
    QVERIFY(listener);
    QSignalSpy heard(listener.get(), &VoicePeer::voiceReceived);
    // Held by pointer so that the test can end this client midway with reset().
    auto t = std::make_unique<RawVoiceClient>(m_host->port());
    t->join(QStringLiteral("T"), QStringLiteral("ok-T"));
    QVERIFY(t->waitJoined());
    // Copied now, because the id is still needed after the client is gone.
    const quint32 id = t->welcome().ownId;
    t->sendUdp(t->voice(1, QByteArray(80, 'a')));
    t->sendTunnel(t->voice(2, QByteArray(80, 'b')));
    t->sendUdp(t->voice(3, {}, 0, VoiceDatagramKind::Ping));
    // The waits up to the traffic check let everything in flight arrive. A datagram still on its
    // way would be counted on one side only and the totals would differ.
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(t->datagrams.size(), size_t(1), 5000);
    QVERIFY(listener->sendVoice(1, false, "hin"));
    QTRY_COMPARE_WITH_TIMEOUT(t->datagrams.size(), size_t(2), 5000);

    // Every byte both ways, on both paths, as the client counted them.
    const auto live = m_host->traffic(id);
    QVERIFY(live);
    // The directions cross: what the host received is what the client sent out, TCP and UDP added
    // together.
    QCOMPARE(live->bytesReceived, t->tcpBytesOut + t->udpBytesOut);
    QCOMPARE(live->bytesSent, t->tcpBytesIn + t->udpBytesIn);

    QSignalSpy destroyed(m_host.get(), &VoiceHost::playerDestroyed);
    QSignalSpy listenerSaw(listener.get(), &VoicePeer::playerDestroyed);
    // A copy of the totals from before the client leaves, to compare with the ones reported at the
    // end.
    const Voice::Traffic before = *live;
    t.reset();
    QVERIFY(destroyed.wait(5000));
    QCOMPARE(destroyed.at(0).at(2).value<Voice::LeaveReason>(), Voice::LeaveReason::Left);
    const auto final = destroyed.at(0).at(3).value<Voice::Traffic>();
    // Leaving itself must add no bytes: the final report equals the last live reading.
    QCOMPARE(final.bytesReceived, before.bytesReceived);
    QCOMPARE(final.bytesSent, before.bytesSent);
    // The listener learns of it over its own connection, so this can come later than the host's
    // signal and needs its own wait.
    QTRY_COMPARE_WITH_TIMEOUT(listenerSaw.size(), 1, 5000);
    // Other players get only the id and the reason; the traffic totals stay in the host's signal.
    QCOMPARE(listenerSaw.at(0), (QVariantList{id, QVariant::fromValue(Voice::LeaveReason::Left)}));
}

// Creates a QCoreApplication, which gives the sockets and timed waits their event loop without
// needing a display.
QTEST_GUILESS_MAIN(tst_VoiceRelay)
#include "tst_voicerelay.moc"
