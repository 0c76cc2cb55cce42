// SPDX-License-Identifier: GPL-3.0-or-later
// The voice wire codec: frames and datagrams byte for byte, the frame reader fed in
// pieces, malformed input refused, and the fuzzer's findings replayed.
#include "platform/voice/net/voicedatagrams.h"
#include "platform/voice/net/voiceframes.h"
#include "platform/voice/net/voiceratelimit.h"
#include "tests/platform/voice/fuzz/voicefuzzcheck.h"

#include <QDir>
#include <QTest>

// Checks the voice protocol's bytes without any network: messages built by VoiceFrames and
// VoiceDatagrams are compared with literal bytes, then cut, parsed or refused again. Qt Test finds
// the private slots by name, and a slot named after a test with _data at the end fills the table
// from which QFETCH reads by column name, one run of the test per row. The tests share no state,
// since each builds its own reader, limiter or datagram. The last one reads its input from the
// source tree, which therefore has to be present when the test runs.
class tst_VoiceFrames : public QObject
{
    Q_OBJECT

private slots:
    void wireForm_data();
    void wireForm();
    // The reader gets the same frames as the wire form test, so a row added there covers both. The
    // "expected" column goes unread here.
    void readerByteByByte_data() { wireForm_data(); }
    void readerByteByByte();
    void oversizedHeaderFailsAtOnce();
    void malformedPayloads_data();
    void malformedPayloads();
    void datagrams();
    void datagramLimits_data();
    void datagramLimits();
    void longStringCutOnCharacter();
    void rateLimitWindow();
    void fuzzFindings();
};

// Each expected value is a two-byte type and a four-byte payload length, both high byte first, and
// then the payload. The sizes passed to QByteArray are needed because the literals contain zero
// bytes, at which a plain C string would end.
void tst_VoiceFrames::wireForm_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // "ö" takes two bytes in UTF-8, so the name's length prefix is 3 for two characters and the
    // payload has 2 + 3 + 2 + 2 = 9 bytes. The literal is split before "ab" because a hex escape
    // swallows all hex digits that follow it.
    QTest::newRow("JOIN") << VoiceFrames::join({QStringLiteral("Jö"), QStringLiteral("ab")})
                          << QByteArray("\x00\x01\x00\x00\x00\x09\x00\x03J\xc3\xb6\x00\x02"
                                        "ab",
                                        15);
    // Own id, host id and token make 4 + 4 + 8 = 16 bytes (0x10). Differing bytes in the fields
    // let a swapped order show.
    QTest::newRow("WELCOME") << VoiceFrames::welcome({0x01020304, 5, 0x1122334455667788ull})
                             << QByteArray("\x00\x02\x00\x00\x00\x10\x01\x02\x03\x04\x00\x00\x00\x05"
                                           "\x11\x22\x33\x44\x55\x66\x77\x88",
                                           22);
    QTest::newRow("PLAYER_ADD") << VoiceFrames::playerAdd({7, 4, QStringLiteral("H")})
                                << QByteArray("\x00\x03\x00\x00\x00\x0b\x00\x00\x00\x07\x00\x00\x00\x04\x00\x01H", 17);
    QTest::newRow("PLAYER_DEL") << VoiceFrames::playerDel({7, 2})
                                << QByteArray("\x00\x04\x00\x00\x00\x08\x00\x00\x00\x07\x00\x00\x00\x02", 14);
    // Both ids go high byte first but the message low byte first: 0x0a0b0c0d becomes 0d 0c 0b 0a.
    QTest::newRow("APPMSG little-endian message")
        << VoiceFrames::appMsg({1, 0, 0x0a0b0c0d})
        << QByteArray("\x00\x05\x00\x00\x00\x0c\x00\x00\x00\x01\x00\x00\x00\x00"
                      "\x0d\x0c\x0b\x0a",
                      18);
    QTest::newRow("PING") << VoiceFrames::ping(VoiceFrameType::Ping, 258)
                          << QByteArray("\x00\x06\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x01\x02", 14);
    // The text has 23 bytes (0x17), its length prefix brings the payload to 25 (0x19), and the
    // header brings the frame to 31.
    QTest::newRow("REFUSED") << VoiceFrames::refused(QStringLiteral("Der VoiceChat ist voll."))
                             << QByteArray("\x00\x09\x00\x00\x00\x19\x00\x17"
                                           "Der VoiceChat ist voll.",
                                           31);
    QTest::newRow("empty payload") << VoiceFrames::frame(VoiceFrameType(40), {})
                                   << QByteArray("\x00\x28\x00\x00\x00\x00", 6);
}

void tst_VoiceFrames::wireForm()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex, so that a failure prints the bytes legibly.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    QVERIFY(VoiceFuzzCheck::checkFrames(frame));
}

void tst_VoiceFrames::readerByteByByte()
{
    QFETCH(QByteArray, frame);
    // Two copies in a row show that the reader stops at the frame's end and finds the next header
    // right behind it.
    const QByteArray twice = frame + frame;
    VoiceFrameReader reader;
    std::vector<VoiceFrameReader::Frame> cut;
    for (char byte : twice) {
        reader.append(QByteArray(1, byte));
        // Asked after each single byte, the reader has to answer "nothing yet" without failing
        // until the last byte is in. The loop drains it in case more than one frame is ready.
        while (auto f = reader.takeFrame())
            cut.push_back(*f);
    }
    QCOMPARE(cut.size(), size_t(2));
    for (const auto &f : cut) {
        // The casts to quint8 keep a byte of 0x80 or more from being sign-extended where char is
        // signed.
        QCOMPARE(f.type, quint16((quint8(frame[0]) << 8) | quint8(frame[1])));
        QCOMPARE(f.payload, frame.mid(VoiceFrames::HeaderSize));
    }
    QVERIFY(!reader.failed());
}

void tst_VoiceFrames::oversizedHeaderFailsAtOnce()
{
    VoiceFrameReader reader;
    reader.append(VoiceFrames::frame(VoiceFrameType::Ping, QByteArray(VoiceFrames::MaxPayload, 0)));
    QVERIFY(reader.takeFrame());                              // exactly 64 KiB is allowed
    reader.append(QByteArray("\x00\x06\x00\x01\x00\x01", 6)); // 64 KiB + 1, no payload yet
    QVERIFY(!reader.takeFrame());
    // The length field alone, 0x00010001 = 65537, must be enough to fail. A reader that waited for
    // the payload would have to buffer whatever a sender announces.
    QVERIFY(reader.failed());
    reader.append(VoiceFrames::ping(VoiceFrameType::Ping, 1));
    QVERIFY(!reader.takeFrame()); // stays failed
}

// Each payload breaks one length rule: a string prefix that claims more than is there, a field
// missing at the end, or bytes left over.
void tst_VoiceFrames::malformedPayloads_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    // The prefix announces 5 bytes and 4 follow.
    QTest::newRow("JOIN string longer than payload") << 1
                                                     << QByteArray("\x00\x05"
                                                                   "ab\x00\x00",
                                                                   6);
    QTest::newRow("JOIN without token") << 1
                                        << QByteArray("\x00\x01"
                                                      "a",
                                                      3);
    // Name "a" and an empty token are complete after five bytes, so the "!" is surplus. Parsers
    // have to use up the payload exactly.
    QTest::newRow("JOIN with a byte left over") << 1
                                                << QByteArray("\x00\x01"
                                                              "a\x00\x00!",
                                                              6);
    // One byte less than the 16 that two ids and a token need.
    QTest::newRow("WELCOME short") << 2 << QByteArray(15, 0);
    QTest::newRow("PLAYER_ADD without name") << 3 << QByteArray(8, 0);
    QTest::newRow("PLAYER_DEL long") << 4 << QByteArray(9, 0);
    QTest::newRow("APPMSG short") << 5 << QByteArray(11, 0);
    QTest::newRow("PING empty") << 6 << QByteArray();
    QTest::newRow("REFUSED truncated") << 9 << QByteArray("\x00\x02x", 3);
}

void tst_VoiceFrames::malformedPayloads()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    // Starts as true so that a row whose type has no case below fails instead of passing unparsed.
    bool parsed = true;
    switch (type) {
    case 1:
        parsed = bool(VoiceFrames::parseJoin(payload));
        break;
    case 2:
        parsed = bool(VoiceFrames::parseWelcome(payload));
        break;
    case 3:
        parsed = bool(VoiceFrames::parsePlayerAdd(payload));
        break;
    case 4:
        parsed = bool(VoiceFrames::parsePlayerDel(payload));
        break;
    case 5:
        parsed = bool(VoiceFrames::parseAppMsg(payload));
        break;
    case 6:
        parsed = bool(VoiceFrames::parsePing(payload));
        break;
    case 9:
        parsed = bool(VoiceFrames::parseRefused(payload));
        break;
    }
    QVERIFY(!parsed);
}

void tst_VoiceFrames::datagrams()
{
    const QByteArray peer = VoiceDatagrams::fromPeer({VoiceDatagramKind::Voice, 0x0102030405060708ull, 9, 1, "op"});
    // Kind, token, sequence and flags take 1 + 8 + 4 + 1 = 14 bytes. No length field follows: the
    // payload is whatever remains of the datagram.
    QCOMPARE(peer.toHex(' '), QByteArray("\x01\x01\x02\x03\x04\x05\x06\x07\x08\x00\x00\x00\x09\x01op", 16).toHex(' '));
    const auto p = VoiceDatagrams::parseFromPeer(peer);
    QVERIFY(p);
    QCOMPARE(p->token, 0x0102030405060708ull);
    QCOMPARE(p->sequence, 9u);
    QCOMPARE(p->flags, quint8(1));
    QCOMPARE(p->payload, QByteArray("op"));

    const QByteArray host = VoiceDatagrams::fromHost({VoiceDatagramKind::Ping, 3, 4, 0, {}});
    // Towards a peer, a four-byte sender id stands where the token was, which makes the header 10
    // bytes.
    QCOMPARE(host.toHex(' '), QByteArray("\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00", 10).toHex(' '));
    const auto h = VoiceDatagrams::parseFromHost(host);
    QVERIFY(h);
    QCOMPARE(h->kind, VoiceDatagramKind::Ping);
    QCOMPARE(h->sender, 3u);
    QVERIFY(h->payload.isEmpty());
}

void tst_VoiceFrames::datagramLimits_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("fromPeer");
    QTest::addColumn<bool>("valid");
    const QByteArray peerHeader("\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 14);
    const QByteArray hostHeader("\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00", 10);
    QTest::newRow("peer header alone") << peerHeader << true << true;
    QTest::newRow("peer header short") << peerHeader.left(13) << true << false;
    // The limit of 1024 counts the whole datagram, header included: 14 + 1010 passes and 14 + 1011
    // does not. For the host form below, 10 + 1015 is likewise one too many.
    QTest::newRow("peer 1024 bytes") << peerHeader + QByteArray(1010, 'x') << true << true;
    QTest::newRow("peer 1025 bytes") << peerHeader + QByteArray(1011, 'x') << true << false;
    // Swaps just the first byte, so the kind is the sole reason for refusal. Kinds 1 and 2 are the
    // ones accepted.
    QTest::newRow("peer kind 0") << QByteArray(1, 0) + peerHeader.mid(1) << true << false;
    QTest::newRow("peer kind 3") << QByteArray(1, 3) + peerHeader.mid(1) << true << false;
    QTest::newRow("host header alone") << hostHeader << false << true;
    QTest::newRow("host header short") << hostHeader.left(9) << false << false;
    QTest::newRow("host 1025 bytes") << hostHeader + QByteArray(1015, 'x') << false << false;
    QTest::newRow("empty") << QByteArray() << true << false;
}

void tst_VoiceFrames::datagramLimits()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, fromPeer);
    QFETCH(bool, valid);
    const bool parsed =
        fromPeer ? bool(VoiceDatagrams::parseFromPeer(datagram)) : bool(VoiceDatagrams::parseFromHost(datagram));
    QCOMPARE(parsed, valid);
}

void tst_VoiceFrames::longStringCutOnCharacter()
{
    // 40000 two-byte characters: 80000 bytes, cut to the last whole one under 65536.
    const QString name(40000, QChar(0xe4));
    const auto join = VoiceFrames::parseJoin(VoiceFrames::join({name, QStringLiteral("t")}).mid(6));
    QVERIFY(join);
    // The two-byte length prefix holds at most 65535, and 65535 / 2 gives 32767 whole characters,
    // or 65534 bytes. Cutting at 65535 would split the last character. The token after it must
    // still be found in its place.
    QCOMPARE(join->name.size(), 32767);
    QCOMPARE(join->grantToken, QStringLiteral("t"));
}

void tst_VoiceFrames::rateLimitWindow()
{
    // Times are passed in as milliseconds, so the test needs no waiting. At 1000 the entry from 0
    // drops out, leaving 10, 20 and 1000; at 1009 the one from 10 is 999 ms old and still counts.
    // The refused call at 999 took no place, otherwise the one at 1000 would fail.
    VoiceRateLimit<3> limit;
    QVERIFY(limit.accept(0));
    QVERIFY(limit.accept(10));
    QVERIFY(limit.accept(20));
    QVERIFY(!limit.accept(999)); // a fourth within one second of the first
    QVERIFY(limit.accept(1000)); // the first has left the window
    QVERIFY(!limit.accept(1009));
    QVERIFY(limit.accept(1010));
}

void tst_VoiceFrames::fuzzFindings()
{
    const QDir corpus(QStringLiteral(ZW_SOURCE_DIR "/tests/platform/voice/corpus"));
    const QStringList files = corpus.entryList(QDir::Files);
    // A wrong path gives an empty list, and the loop would then pass without checking anything.
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        // Each file goes through both checks, whichever of them it was first found with. A new
        // finding needs just its file in the folder, and the name in the message tells which one
        // failed.
        QVERIFY2(VoiceFuzzCheck::checkFrames(data), qPrintable(name));
        QVERIFY2(VoiceFuzzCheck::checkDatagrams(data), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(tst_VoiceFrames)
#include "tst_voiceframes.moc"
