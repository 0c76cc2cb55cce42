// SPDX-License-Identifier: GPL-3.0-or-later
// The per-player jitter buffer: its settings across the quality range, order, late and
// duplicate frames, the cap on buffered audio, and the look-ahead that FEC needs.
#include "platform/voice/audio/jitterbuffer.h"

#include <QtTest>

namespace {
// Feeds numbered packets into a VoiceJitterBuffer with put() and checks what each take() hands
// back: a frame, a missing one, or idle before anything has arrived. This helper fills the 20
// payload bytes with a letter chosen by the sequence number, so 7 gives 'h' and a test can tell
// whether the payload stayed with its number. Each packet counts as 20 ms in bufferedMs(). The
// buffer remembers its playing position between calls, so the order of put(), take(), restart()
// and reset() within a test is part of what is tested.
VoicePacket frame(quint32 sequence, quint8 flags = 0)
{
    return VoicePacket{sequence, flags, QByteArray(20, char('a' + sequence % 26))};
}
} // namespace

class tst_JitterBuffer : public QObject
{
    Q_OBJECT
private slots:
    void settingsAcrossQuality_data();
    void settingsAcrossQuality();
    void idleUntilTheFirstFrame();
    void reordersWithinTheBuffer();
    void missingFrameOffersTheNextForFec();
    void lateAndDuplicateFramesAreNotPlayed();
    void capDropsTheOldest_data();
    void capDropsTheOldest();
    void restartKeepsTheNextSpurt();
};

void tst_JitterBuffer::settingsAcrossQuality_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("lateRate");
    QTest::addColumn<int>("capMs");
    QTest::newRow("1: no margin, 10 % late") << 1 << 0 << 10 << 104;
    // The cap is 100 + 4 * quality milliseconds, here 200. Margin and late rate fit straight lines
    // between the two ends, rounded to whole numbers.
    QTest::newRow("25") << 25 << 1 << 8 << 200;
    QTest::newRow("50") << 50 << 1 << 6 << 300;
    QTest::newRow("80 (default)") << 80 << 2 << 3 << 420;
    QTest::newRow("100: 3 frames, 1 % late") << 100 << 3 << 1 << 500;
    QTest::newRow("below the range is 1") << -5 << 0 << 10 << 104;
    QTest::newRow("above the range is 100") << 250 << 3 << 1 << 500;
}

void tst_JitterBuffer::settingsAcrossQuality()
{
    QFETCH(int, quality);
    QFETCH(int, margin);
    QFETCH(int, lateRate);
    QFETCH(int, capMs);
    // Both a new buffer and one changed live carry the settings into speexdsp.
    VoiceJitterBuffer fresh(quality);
    // Starts from a quality other than the one under test; otherwise the row for 80 would pass
    // even if setQuality() did nothing.
    VoiceJitterBuffer changed(quality == 80 ? 1 : 80);
    changed.setQuality(quality);
    for (const VoiceJitterBuffer *b : {&fresh, &changed}) {
        const JitterSettings s = b->appliedSettings();
        QCOMPARE(s.marginFrames, margin);
        QCOMPARE(s.maxLateRatePercent, lateRate);
        QCOMPARE(s.maxBufferedMs, capMs);
    }
}

void tst_JitterBuffer::idleUntilTheFirstFrame()
{
    VoiceJitterBuffer b;
    // Before the first frame there is no position to miss a frame at, so the result is Idle and
    // not Missing.
    QCOMPARE(b.take().result, VoiceJitterBuffer::Result::Idle);
    b.put(frame(7));
    const auto t = b.take();
    QCOMPARE(t.result, VoiceJitterBuffer::Result::Frame);
    QCOMPARE(t.packet.sequence, 7u);
    QCOMPARE(t.packet.payload, frame(7).payload);
}

void tst_JitterBuffer::reordersWithinTheBuffer()
{
    // Quality 1 has no margin, so playback starts without extra delay, and its 104 ms cap just
    // holds the five frames of 20 ms.
    VoiceJitterBuffer b(1);
    for (quint32 s : {100u, 102u, 101u, 104u, 103u})
        b.put(frame(s));
    QCOMPARE(b.bufferedMs(), 100);
    QList<quint32> played;
    for (int i = 0; i < 5; ++i) {
        const auto t = b.take();
        QCOMPARE(t.result, VoiceJitterBuffer::Result::Frame);
        played << t.packet.sequence;
    }
    QCOMPARE(played, (QList<quint32>{100, 101, 102, 103, 104}));
    QCOMPARE(b.bufferedMs(), 0);
}

void tst_JitterBuffer::missingFrameOffersTheNextForFec()
{
    VoiceJitterBuffer b(1);
    b.put(frame(10));
    b.put(frame(12));
    QCOMPARE(b.take().packet.sequence, 10u);
    const auto gap = b.take();
    QCOMPARE(gap.result, VoiceJitterBuffer::Result::Missing);
    // Frame 11 never came, so the result carries frame 12, whose FEC data can be used to rebuild
    // it.
    QVERIFY(gap.next);
    QCOMPARE(gap.next->sequence, 12u);
    // The look-ahead did not consume frame 12: it is still delivered as a normal frame in its own
    // turn.
    const auto after = b.take();
    QCOMPARE(after.result, VoiceJitterBuffer::Result::Frame);
    QCOMPARE(after.packet.sequence, 12u);
    // Nothing after it yet: a missing frame without a look-ahead.
    const auto empty = b.take();
    QCOMPARE(empty.result, VoiceJitterBuffer::Result::Missing);
    QVERIFY(!empty.next);
}

void tst_JitterBuffer::lateAndDuplicateFramesAreNotPlayed()
{
    VoiceJitterBuffer b(1);
    b.put(frame(1));
    b.put(frame(2));
    b.put(frame(2));
    // Three packets went in but only two count, as the second copy of frame 2 adds no playing
    // time.
    QCOMPARE(b.bufferedMs(), 40);
    QCOMPARE(b.take().packet.sequence, 1u);
    QCOMPARE(b.take().packet.sequence, 2u);
    b.put(frame(1)); // arrives after its time
    // Frame 1 is already behind the playing position, so it is dropped on arrival and not kept for
    // later.
    QCOMPARE(b.bufferedMs(), 0);
    b.put(frame(3));
    // The late frame did not move the position back either: playback continues with 3.
    const auto t = b.take();
    QCOMPARE(t.result, VoiceJitterBuffer::Result::Frame);
    QCOMPARE(t.packet.sequence, 3u);
}

void tst_JitterBuffer::capDropsTheOldest_data()
{
    QTest::addColumn<int>("quality");
    QTest::newRow("quality 1: 104 ms") << 1;
    QTest::newRow("quality 80: 420 ms") << 80;
    QTest::newRow("quality 100: 500 ms") << 100;
}

void tst_JitterBuffer::capDropsTheOldest()
{
    QFETCH(int, quality);
    const int capMs = 100 + 4 * quality;
    const quint32 burst = 60; // 1.2 s arriving at once, after a stall
    VoiceJitterBuffer b(quality);
    for (quint32 s = 0; s < burst; ++s) {
        b.put(frame(1000 + s));
        QVERIFY2(b.bufferedMs() <= capMs, qPrintable(QString::number(b.bufferedMs())));
    }
    // Whole frames only: 104 / 20 gives 5, 420 / 20 gives 21 and 500 / 20 gives 25.
    const quint32 kept = quint32(capMs / 20);
    QCOMPARE(b.bufferedMs(), int(kept) * 20);
    // Playback goes on with the newest frames that fit, the oldest are gone.
    const auto t = b.take();
    QCOMPARE(t.result, VoiceJitterBuffer::Result::Frame);
    // At quality 1 the burst ends at 1059 and five frames are kept, so the first one played is
    // 1000 + 60 - 5 = 1055.
    QCOMPARE(t.packet.sequence, 1000 + burst - kept);

    // Lowering the quality live applies the smaller cap at once.
    b.setQuality(1);
    QVERIFY(b.bufferedMs() <= 104);
}

void tst_JitterBuffer::restartKeepsTheNextSpurt()
{
    VoiceJitterBuffer b(100);
    b.put(frame(50, VoiceFlagLastFrame));
    b.put(frame(60)); // the next spurt, already here
    QCOMPARE(b.take().packet.sequence, 50u);
    // Moves on to the next spurt without emptying the buffer, so the numbers 51 to 59 are not
    // reported as missing and 60 comes next.
    b.restart();
    const auto t = b.take();
    QCOMPARE(t.result, VoiceJitterBuffer::Result::Frame);
    QCOMPARE(t.packet.sequence, 60u);
    b.reset();
    b.put(frame(70));
    // Unlike restart(), this also discards what is waiting: frame 70 is gone and the buffer is
    // idle as if new.
    b.reset();
    QCOMPARE(b.take().result, VoiceJitterBuffer::Result::Idle);
}

QTEST_GUILESS_MAIN(tst_JitterBuffer)
#include "tst_jitterbuffer.moc"
