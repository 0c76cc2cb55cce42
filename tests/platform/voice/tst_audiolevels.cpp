// SPDX-License-Identifier: GPL-3.0-or-later
// The level scale, the volume law and the voice activation with its hold time.
#include "platform/voice/audio/audiolevels.h"
#include "platform/voice/audio/voiceactivity.h"
#include "platform/voice/audio/voiceconfig.h"
#include "tests/support/tonesignal.h"

#include <QtTest>

// Pins the numbers that the level, volume and voice activation code must produce. Each _data()
// method fills a table, and Qt Test runs the method of the same name once per row, so column names
// and types must agree between addColumn and QFETCH. Peaks become a level from 0 to 100, a volume
// becomes a gain that is then applied to a real tone, and a run of levels goes through one
// VoiceActivity, whose state carries over from frame to frame.
class tst_AudioLevels : public QObject
{
    Q_OBJECT
private slots:
    void levelFromPeak_data();
    void levelFromPeak();
    void peakOfNegativeFullScale();
    void volumeLaw_data();
    void volumeLaw();
    void voiceActivation_data();
    void voiceActivation();
    void configClamped();
};

void tst_AudioLevels::levelFromPeak_data()
{
    QTest::addColumn<int>("peak");
    QTest::addColumn<int>("level");
    QTest::newRow("digital silence") << 0 << 0;
    QTest::newRow("below -60 dBFS") << 10 << 0;
    QTest::newRow("-60 dBFS") << 33 << 0;
    // The rows fit a scale that is linear in decibels from -60 to 0: 328 / 32768 is -40 dB, and
    // (60 - 40) / 60 * 100 = 33.3 gives 33.
    QTest::newRow("-40 dBFS") << 328 << 33;
    QTest::newRow("-30 dBFS") << 1036 << 50;
    QTest::newRow("-20 dBFS") << 3277 << 67;
    QTest::newRow("-6 dBFS") << 16384 << 90;
    QTest::newRow("full scale") << 32767 << 100;
}

void tst_AudioLevels::levelFromPeak()
{
    QFETCH(int, peak);
    QFETCH(int, level);
    QCOMPARE(AudioLevels::levelFromPeak(peak), level);
}

void tst_AudioLevels::peakOfNegativeFullScale()
{
    // The magnitude of -32768 does not fit in 16 bits, so the peak has to be worked out and
    // returned in a wider type.
    const qint16 frame[] = {0, 120, -32768, 4000};
    QCOMPARE(AudioLevels::peakOf(frame, 4), 32768);
    QCOMPARE(AudioLevels::levelFromPeak(32768), 100);
}

void tst_AudioLevels::volumeLaw_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("dropDb"); // how far a -6 dBFS tone falls
    QTest::newRow("0 is unity") << 0 << 1.0 << 0.0;
    // Volumes count hundredths of a decibel: -1000 is -10 dB, and 10^(-10 / 20) = 0.316228.
    QTest::newRow("-1000 is -10 dB") << -1000 << 0.316228 << 10.0;
    QTest::newRow("-2000 is -20 dB") << -2000 << 0.1 << 20.0;
    // The 200.0 is never compared: with a gain of 0 the test checks for silence instead of a drop
    // in level.
    QTest::newRow("-10000 mutes") << -10000 << 0.0 << 200.0;
    QTest::newRow("above 0 counts as 0") << 500 << 1.0 << 0.0;
}

void tst_AudioLevels::volumeLaw()
{
    QFETCH(int, volume);
    QFETCH(double, gain);
    QFETCH(double, dropDb);
    QVERIFY2(std::abs(AudioLevels::gainFromVolume(volume) - gain) < 1e-5,
             qPrintable(QString::number(AudioLevels::gainFromVolume(volume))));

    auto tone = ToneSignal::sine(1000, 0.5, 0, 960);
    const double before = ToneSignal::rmsDbfs(tone.data(), 960);
    // The gain changes the samples in place, so the level before it has to be measured first.
    AudioLevels::applyGain(tone.data(), 960, AudioLevels::gainFromVolume(volume));
    if (gain == 0.0) {
        QCOMPARE(AudioLevels::peakOf(tone.data(), 960), 0);
    } else {
        const double after = ToneSignal::rmsDbfs(tone.data(), 960);
        QVERIFY2(std::abs(before - after - dropDb) < 0.05, qPrintable(QString::number(before - after)));
    }
}

void tst_AudioLevels::voiceActivation_data()
{
    // Levels of consecutive frames (threshold 10) and what must happen: 'S' the first
    // frame of a spurt, 's' sent, 'L' the flagged last frame, '.' nothing sent.
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("expected");
    const QList<int> quiet10(10, 3);
    // The hold spans ten 20 ms frames. The tenth quiet frame in a row carries the end flag, and
    // silence follows from the eleventh on.
    QTest::newRow("three loud frames and the 200 ms hold") << (QList<int>{50, 50, 50} + quiet10 + QList<int>{3, 3})
                                                           << QStringLiteral("Ssssssssssss"
                                                                             "L..");
    QTest::newRow("level equal to the threshold is quiet") << QList<int>{10, 10, 10} << QStringLiteral("...");
    // Nine quiet frames are one short of the hold, so the second 40 continues the spurt, without a
    // new 'S', and the count of ten starts afresh.
    QTest::newRow("a short dip keeps the spurt") << (QList<int>{40} + QList<int>(9, 0) + QList<int>{40} + quiet10)
                                                 << QStringLiteral("S"
                                                                   "sssssssss"
                                                                   "s"
                                                                   "sssssssssL");
    QTest::newRow("a new spurt after the hold") << (QList<int>{40} + quiet10 + QList<int>{40} + quiet10)
                                                << QStringLiteral("SsssssssssL"
                                                                  "SsssssssssL");
}

void tst_AudioLevels::voiceActivation()
{
    QFETCH(QList<int>, levels);
    QFETCH(QString, expected);
    VoiceActivity activity;
    QString got;
    for (int level : levels) {
        const VoiceActivity::Decision d = activity.feed(level, 10);
        // The order matters when a decision has several flags set: started outranks last, and last
        // outranks send.
        got += d.started ? QLatin1Char('S') : d.last ? QLatin1Char('L') : d.send ? QLatin1Char('s') : QLatin1Char('.');
        QVERIFY(!(d.started && d.last));
    }
    QCOMPARE(got, expected);
    QCOMPARE(VoiceActivity::HoldMs, 200);
}

void tst_AudioLevels::configClamped()
{
    // Each field is out of range. The threshold stops at 99 because a level must exceed it to
    // count as voice, and levels end at 100.
    const VoiceConfig c = VoiceConfig{-20000, 300, 150, 0}.clamped();
    QCOMPARE(c.recordVolume, -10000);
    QCOMPARE(c.playbackVolume, 0);
    QCOMPARE(c.threshold, 99);
    QCOMPARE(c.quality, 1);
}

QTEST_GUILESS_MAIN(tst_AudioLevels)
#include "tst_audiolevels.moc"
