// SPDX-License-Identifier: GPL-3.0-or-later
// The audio setup dialog on the private PulseAudio rig under Xvfb: the devices by id
// (no monitor as a microphone), the meter following a tone at the microphone with
// the threshold marked, the test tone on the chosen loudspeaker, OK storing the choice.
#include "client/core/settings.h"
#include "client/voice/audiodevicechoice.h"
#include "client/voice/ui/audiosetupdialog.h"
#include "client/voice/ui/audiosetuplauncher.h"
#include "client/voice/ui/levelmeter.h"
#include "tests/support/audiorig.h"
#include "tests/support/audiotestmain.h"
#include "tests/support/tonesignal.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QCheckBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

class tst_AudioSetupDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void meterToneAndChoice();
};

void tst_AudioSetupDialog::initTestCase()
{
    QSettings store = Settings::store();
    store.clear();
}

void tst_AudioSetupDialog::meterToneAndChoice()
{
    RigRecorder recorder;
    QVERIFY(recorder.waitStarted());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes() > 0, 10000);

    AudioSetupLauncher launcher;
    QList<VoicePrompt::SetupOutcome> outcomes;
    launcher.open(nullptr, VoiceConfig{0, 0, 30, 80}, [&](VoicePrompt::SetupOutcome o) { outcomes << o; });
    QPointer<AudioSetupDialog> dialog = launcher.dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Audio Assistent"));
    // A second request finds it open.
    launcher.open(nullptr, VoiceConfig{}, [&](VoicePrompt::SetupOutcome o) { outcomes << o; });
    QCOMPARE(outcomes, QList<VoicePrompt::SetupOutcome>{VoicePrompt::SetupOutcome::AlreadyOpen});

    auto *mics = dialog->findChild<QComboBox *>(QStringLiteral("cboMicrophone"));
    auto *speakers = dialog->findChild<QComboBox *>(QStringLiteral("cboLoudspeaker"));
    QStringList micIds;
    for (int i = 0; i < mics->count(); ++i)
        micIds << mics->itemData(i).toString();
    QVERIFY2(micIds.contains(QStringLiteral("mic_probe")), qPrintable(micIds.join(u' ')));
    for (const QString &id : micIds)
        QVERIFY2(!id.endsWith(QLatin1String(".monitor")), qPrintable(id));
    QCOMPARE(mics->itemData(0).toByteArray(), QByteArray()); // the system default first
    mics->setCurrentIndex(mics->findData(QByteArray("mic_probe")));
    speakers->setCurrentIndex(speakers->findData(QByteArray("spk_probe")));

    // The meter: silence below the mark, a tone at the microphone above it.
    LevelMeter *meter = dialog->findChild<LevelMeter *>(QStringLiteral("meter"));
    QCOMPARE(meter->threshold(), 30);
    RigInjector inject;
    QVERIFY(inject.play(ToneSignal::sine(1000, 0.25, 0, 48000 * 2)));
    QTRY_VERIFY_WITH_TIMEOUT(meter->level() > 60, 5000);
    const QString shots = qEnvironmentVariable("ZW_VOICE_SCREENSHOTS");
    if (!shots.isEmpty())
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/audiosetup-meter.png")));
    QTRY_VERIFY_WITH_TIMEOUT(inject.isFinished(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(meter->level() < 30, 5000);

    // The test tone plays on the chosen loudspeaker (the rig's right channel).
    auto *tone = dialog->findChild<QPushButton *>(QStringLiteral("cmdTestTone"));
    const qsizetype before = recorder.bytes() / 4;
    tone->click();
    QCOMPARE(tone->text(), QStringLiteral("Testton beenden"));
    QTest::qWait(1200);
    tone->click();
    recorder.stop();
    const auto speaker = recorder.channel(1);
    const qsizetype onset = toneOnset(speaker, before);
    QVERIFY(onset > 0);
    QVERIFY(qsizetype(speaker.size()) > onset + 24000);
    QCOMPARE(ToneSignal::dominantHz(speaker.data() + onset + 4800, 9600, 200, 4000), 1000.0);

    // Echo cancelling and noise suppression: on when nothing is stored, kept at OK.
    auto *echo = dialog->findChild<QCheckBox *>(QStringLiteral("chkEcho"));
    auto *noise = dialog->findChild<QCheckBox *>(QStringLiteral("chkNoise"));
    QVERIFY(echo && noise);
    QCOMPARE(echo->text(), QStringLiteral("Echo unterdrücken"));
    QCOMPARE(noise->text(), QStringLiteral("Rauschen unterdrücken"));
    QVERIFY(echo->isChecked() && noise->isChecked());
    noise->setChecked(false);

    // OK stores the choice; the default device is the absence of a key.
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 5000);
    QCOMPARE(outcomes.last(), VoicePrompt::SetupOutcome::Done);
    const AudioDeviceChoice stored = AudioDeviceChoice::load();
    QCOMPARE(stored.microphone, QByteArray("mic_probe"));
    QCOMPARE(stored.loudspeaker, QByteArray("spk_probe"));
    AudioDeviceChoice{}.save();
    QSettings store = Settings::store();
    QVERIFY(!store.contains(QStringLiteral("Voice/Microphone")));
    QCOMPARE(store.value(QStringLiteral("Voice/EchoCancel")).toString(), QStringLiteral("true"));
    QCOMPARE(store.value(QStringLiteral("Voice/NoiseSuppression")).toString(), QStringLiteral("false"));
}

// Our settings in a folder of this run only.
namespace {
const bool s_privateSettings = [] {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return true;
}();
}

ZW_AUDIO_TEST_MAIN_WITH(QApplication, tst_AudioSetupDialog)
#include "tst_audiosetupdialog.moc"
