// SPDX-License-Identifier: GPL-3.0-or-later
// The audio path on real devices: a private PulseAudio (tests/support/run-audio.sh)
// with a tone played into "inject", which the microphone "mic_probe" hears, and
// "probe.monitor" recorded: left = the microphone, right = the loudspeaker "spk_probe".
// Client A talks, client B listens; A's frames reach B in process.
#include "platform/voice/audio/audiodevices.h"
#include "platform/voice/audio/audioerror.h"
#include "platform/voice/audio/voiceaudio.h"
#include "tests/support/audiorig.h"
#include "tests/support/audiotestmain.h"
#include "tests/support/tonesignal.h"

#include <QProcess>
#include <memory>
#include <QSignalSpy>
#include <QtTest>

namespace {
constexpr int Rate = 48000;

QList<QByteArray> ids(const QList<AudioDeviceInfo> &devices)
{
    QList<QByteArray> out;
    for (const auto &d : devices)
        out << d.id;
    return out;
}

} // namespace

class tst_VoiceAudio : public QObject
{
    Q_OBJECT
private slots:
    void devicesById();
    void missingDeviceIsAReportedFailure_data();
    void missingDeviceIsAReportedFailure();
    void toneFromMicrophoneToLoudspeaker_data();
    void toneFromMicrophoneToLoudspeaker();
    void stopsQueuedBackToBack();
};

void tst_VoiceAudio::devicesById()
{
    const QList<QByteArray> mics = ids(AudioDevices::microphones());
    QVERIFY2(mics.contains("mic_probe"), mics.join(' '));
    for (const QByteArray &id : mics)
        QVERIFY2(!id.endsWith(".monitor"), id);
    const QList<QByteArray> speakers = ids(AudioDevices::loudspeakers());
    QVERIFY2(speakers.contains("spk_probe") && speakers.contains("inject"), speakers.join(' '));

    QCOMPARE(AudioDevices::microphone("mic_probe")->id(), QByteArray("mic_probe"));
    QCOMPARE(AudioDevices::microphone({})->id(), QByteArray("mic_probe")); // the rig's default
    QCOMPARE(AudioDevices::loudspeaker({})->id(), QByteArray("spk_probe"));
    QVERIFY(!AudioDevices::microphone("probe.monitor"));
    QVERIFY(!AudioDevices::microphone("no_such_device"));
    QVERIFY(!AudioDevices::loudspeaker("no_such_device"));
}

void tst_VoiceAudio::missingDeviceIsAReportedFailure_data()
{
    QTest::addColumn<QByteArray>("microphone");
    QTest::addColumn<QByteArray>("loudspeaker");
    QTest::addColumn<int>("error");
    QTest::newRow("unknown microphone") << QByteArray("no_such_device") << QByteArray()
                                        << int(AudioError::NoMicrophone);
    QTest::newRow("a monitor as microphone")
        << QByteArray("probe.monitor") << QByteArray() << int(AudioError::NoMicrophone);
    QTest::newRow("unknown loudspeaker") << QByteArray() << QByteArray("no_such_device")
                                         << int(AudioError::NoLoudspeaker);
}

void tst_VoiceAudio::missingDeviceIsAReportedFailure()
{
    QFETCH(QByteArray, microphone);
    QFETCH(QByteArray, loudspeaker);
    QFETCH(int, error);
    VoiceAudio audio;
    QSignalSpy failed(&audio, &VoiceAudio::startFailed);
    QSignalSpy started(&audio, &VoiceAudio::started);
    audio.start(microphone, loudspeaker);
    QCOMPARE(failed.count(), 0); // reported later, not inside the call
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toInt(), error);
    QCOMPARE(failed.at(0).at(1).toString(), audioErrorText(AudioError(error)));
    QCOMPARE(started.count(), 0);
    QVERIFY(!audio.isRunning());
}

void tst_VoiceAudio::toneFromMicrophoneToLoudspeaker_data()
{
    QTest::addColumn<int>("playbackVolume");
    QTest::addColumn<double>("dropDb");
    QTest::newRow("volume 0") << 0 << 0.0;
    QTest::newRow("volume -2000") << -2000 << 20.0;
}

void tst_VoiceAudio::toneFromMicrophoneToLoudspeaker()
{
    QFETCH(int, playbackVolume);
    QFETCH(double, dropDb);
    constexpr quint32 PlayerA = 3;

    RigRecorder recorder;
    QVERIFY(recorder.waitStarted());
    // Null sinks start slowly: only a recording that delivers data shows the rig runs.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes() > 0, 10000);

    VoiceAudio a, b;
    VoiceConfig bc = b.config();
    bc.playbackVolume = playbackVolume;
    b.setConfig(bc);
    QCOMPARE(b.config().playbackVolume, playbackVolume);
    connect(&a, &VoiceAudio::packetReady, &b, [&b](const VoicePacket &p) { b.receivePacket(PlayerA, p); });
    QSignalSpy aStarted(&a, &VoiceAudio::started);
    QSignalSpy bStarted(&b, &VoiceAudio::started);
    QSignalSpy packets(&a, &VoiceAudio::packetReady);
    QSignalSpy recordStart(&a, &VoiceAudio::recordStarted);
    QSignalSpy recordStop(&a, &VoiceAudio::recordStopped);
    QSignalSpy inputLevels(&a, &VoiceAudio::inputLevelMeasured);
    QSignalSpy voiceStart(&b, &VoiceAudio::playerVoiceStarted);
    QSignalSpy voiceStop(&b, &VoiceAudio::playerVoiceStopped);
    a.start("mic_probe", "spk_probe");
    b.start("mic_probe", "spk_probe");
    QTRY_VERIFY_WITH_TIMEOUT(aStarted.count() == 1 && bStarted.count() == 1, 10000);

    // Silence at the microphone: levels arrive, nothing is sent.
    QTRY_VERIFY_WITH_TIMEOUT(inputLevels.count() >= 25, 5000);
    QCOMPARE(packets.count(), 0);
    QCOMPARE(recordStart.count(), 0);

    // 1.5 s of 1 kHz at -15 dBFS into "inject".
    const double amplitude = 0.25;
    const auto tone = ToneSignal::sine(1000, amplitude, 0, Rate * 3 / 2);
    RigInjector inject;
    QVERIFY(inject.play(tone));

    QVERIFY(recordStart.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(voiceStart.count(), 1, 5000);
    QCOMPARE(voiceStart.at(0).at(0).toUInt(), PlayerA);
    QTRY_COMPARE_WITH_TIMEOUT(recordStop.count(), 1, 10000);
    QCOMPARE(recordStart.count(), 1);
    const int sent = int(packets.count());
    QTRY_COMPARE_WITH_TIMEOUT(voiceStop.count(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(inject.isFinished(), 5000);
    QCOMPARE(inject.exitCode(), 0);

    // 1.5 s of tone and the 200 ms hold: about 85 frames, 50 a second.
    QVERIFY2(sent >= 80 && sent <= 92, qPrintable(QString::number(sent)));
    // Silence after the hold sends nothing.
    QVERIFY(!packets.wait(1000));
    QCOMPARE(packets.count(), sent);
    recorder.stop();

    const auto mic = recorder.channel(0);
    const auto speaker = recorder.channel(1);
    const qsizetype micOnset = toneOnset(mic);
    QVERIFY(micOnset >= 0);
    const qsizetype speakerOnset = toneOnset(speaker, micOnset);
    if (dropDb == 0.0) {
        QVERIFY(speakerOnset > micOnset);
    } else {
        // -35 dBFS peaks hide under the onset threshold; the loudest stretch is enough.
        QVERIFY(speaker.size() > std::size_t(micOnset + Rate));
    }
    const qsizetype from = (speakerOnset > 0 ? speakerOnset : micOnset) + Rate / 5; // past the onset
    const int window = Rate / 2;
    QVERIFY(qsizetype(speaker.size()) >= from + window);
    // Judged per 20 ms block: the median says at what level the tone arrives, and a
    // busy machine's occasional underrun cannot move it; most blocks must be near it.
    const auto blocks = [&](const std::vector<qint16> &s, qsizetype start) {
        std::vector<double> db;
        for (qsizetype i = start; i + 960 <= start + window; i += 960)
            db.push_back(20 * std::log10(std::max(ToneSignal::toneAmplitude(s.data() + i, 960, 1000), 1e-9)));
        return db;
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto micBlocks = blocks(mic, micOnset + Rate / 5);
    const auto speakerBlocks = blocks(speaker, from);
    const double micDb = median(micBlocks);
    const double speakerDb = median(speakerBlocks);
    const auto near = std::count_if(speakerBlocks.begin(), speakerBlocks.end(),
                                    [&](double db) { return std::abs(db - speakerDb) < 3.0; });
    qInfo("microphone %.2f dBFS, loudspeaker %.2f dBFS at 1 kHz (%d of %d blocks within 3 dB), onset %.0f ms later",
          micDb, speakerDb, int(near), int(speakerBlocks.size()),
          speakerOnset > 0 ? (speakerOnset - micOnset) * 1000.0 / Rate : -1.0);
    QVERIFY2(std::abs(micDb - 20 * std::log10(amplitude / std::sqrt(2.0))) < 0.5, qPrintable(QString::number(micDb)));
    QCOMPARE(ToneSignal::dominantHz(speaker.data() + from, window, 200, 4000), 1000.0);
    QVERIFY2(std::abs(speakerDb - (micDb - dropDb)) < 1.0,
             qPrintable(QStringLiteral("microphone %1 dBFS, loudspeaker %2 dBFS").arg(micDb).arg(speakerDb)));
    QVERIFY(near >= qsizetype(speakerBlocks.size()) * 8 / 10);
}

void tst_VoiceAudio::stopsQueuedBackToBack()
{
    // Closing a stream gives the audio thread's loop a turn, so the second stop runs
    // inside the first; then the owner goes while the devices may still be closing.
    for (int round = 0; round < 5; ++round) {
        auto audio = std::make_unique<VoiceAudio>();
        QSignalSpy started(audio.get(), &VoiceAudio::started);
        audio->start("mic_probe", "spk_probe");
        QVERIFY(started.wait(5000));
        audio->stop();
        audio->stop();
        if (round % 2)
            audio->start("mic_probe", "spk_probe");
        audio.reset();
    }
    VoiceAudio again;
    QSignalSpy started(&again, &VoiceAudio::started);
    again.start("mic_probe", "spk_probe");
    QVERIFY(started.wait(5000));
}

ZW_AUDIO_TEST_MAIN(tst_VoiceAudio)
#include "tst_voiceaudio.moc"
