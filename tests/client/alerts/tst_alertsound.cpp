// SPDX-License-Identifier: GPL-3.0-or-later
// Alert sounds through QSoundEffect into the private PulseAudio rig: the sound comes
// out of the default sink (the rig's loudspeaker, recorded on the right channel of
// probe.monitor), and a new sound cuts off the one still playing.
#include "client/alerts/alerts.h"
#include "client/alerts/attention.h"
#include "client/alerts/soundeffectoutput.h"
#include "tests/support/audiorig.h"
#include "tests/support/audiotestmain.h"
#include "tests/support/testwav.h"
#include "tests/support/tonesignal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

class NoAttention : public Attention
{
public:
    bool isAppActive() const override { return false; }
    void flashMainWindow() override {}
};

constexpr int Rate = 48000;
constexpr int Loudspeaker = 1;    // the right channel of probe.monitor
constexpr int Window = Rate / 20; // 50 ms

// Where the 1 kHz tone first dominates, from `from` on; -1 when it never does.
qsizetype onsetOf1kHz(const std::vector<qint16> &s, qsizetype from)
{
    for (qsizetype i = from; i + Window <= qsizetype(s.size()); i += Rate / 200) {
        if (ToneSignal::toneAmplitude(s.data() + i, Window, 1000) > 0.1
            && ToneSignal::toneAmplitude(s.data() + i, Window, 440) < 0.05)
            return i;
    }
    return -1;
}

} // namespace

class tst_AlertSound : public QObject
{
    Q_OBJECT
private slots:
    void soundReachesTheSinkAndANewOneCutsItOff();
};

void tst_AlertSound::soundReachesTheSinkAndANewOneCutsItOff()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("Sounds"))));
    // A long, loud 440 Hz "online" sound and a short 1 kHz "nudge".
    QVERIFY(TestWav::write(folder.filePath(QStringLiteral("Sounds/online.wav")), 5.0, 440, 0.5));
    QVERIFY(TestWav::write(folder.filePath(QStringLiteral("Sounds/nudge.wav")), 0.3, 1000, 0.4));

    RigRecorder recorder;
    QVERIFY(recorder.waitStarted());
    // The null sink starts slowly: only a running recording shows what is played.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes() > 0, 10000);

    Settings settings;
    SoundEffectOutput output;
    NoAttention attention;
    Alerts alerts(settings, folder.path(), output, attention);

    QVERIFY(alerts.playAlertSound(Alerts::OnlineSound));
    qsizetype onsetA = -1;
    QTRY_VERIFY_WITH_TIMEOUT((onsetA = toneOnset(recorder.channel(Loudspeaker))) >= 0, 10000);
    // Half a second of the first sound, then the second one.
    QTRY_VERIFY_WITH_TIMEOUT(qsizetype(recorder.channel(Loudspeaker).size()) > onsetA + Rate / 2, 10000);
    QVERIFY(alerts.playAlertSound(Alerts::NudgeSound));

    qsizetype onsetB = -1;
    QTRY_VERIFY_WITH_TIMEOUT((onsetB = onsetOf1kHz(recorder.channel(Loudspeaker), onsetA)) >= 0, 10000);
    // Until well after the short sound: the first one would still be playing then.
    const qsizetype end = onsetB + Rate * 12 / 10;
    QVERIFY2(end < onsetA + 5 * Rate, "the second sound started too late to tell a cut-off");
    QTRY_VERIFY_WITH_TIMEOUT(qsizetype(recorder.channel(Loudspeaker).size()) > end, 10000);
    recorder.stop();
    const std::vector<qint16> heard = recorder.channel(Loudspeaker);

    // The first sound as it was written: 440 Hz, about 0.5 / sqrt(2) RMS.
    const qint16 *first = heard.data() + onsetA + Window;
    QCOMPARE(ToneSignal::dominantHz(first, Window, 200, 2000), 440.0);
    QVERIFY2(ToneSignal::toneAmplitude(first, Window, 440) > 0.25,
             qPrintable(QString::number(ToneSignal::toneAmplitude(first, Window, 440))));
    // Once the second sound plays, the first is gone ...
    const qint16 *second = heard.data() + onsetB + Window;
    QCOMPARE(ToneSignal::dominantHz(second, Window, 200, 2000), 1000.0);
    QVERIFY(ToneSignal::toneAmplitude(second, Window, 440) < 0.01);
    // ... and does not come back after the second one ended.
    const qint16 *after = heard.data() + onsetB + Rate * 7 / 10;
    QVERIFY2(ToneSignal::rmsDbfs(after, Rate / 2) < -60,
             qPrintable(QString::number(ToneSignal::rmsDbfs(after, Rate / 2))));
}

ZW_AUDIO_TEST_MAIN(tst_AlertSound)
#include "tst_alertsound.moc"
