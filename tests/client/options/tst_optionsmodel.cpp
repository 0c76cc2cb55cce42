// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog's rules without widgets: what it loads, which boxes it greys
// out, what OK copies, and how the sliders reach the running voice client.
#include "client/options/optionsmodel.h"
#include "tests/client/options/fakevoicelevels.h"

#include <QTest>

using Check = OptionsModel::Check;
using Slider = OptionsModel::Slider;
// Needed to use the type as a column in the test tables below; the same goes for VoiceConfig.
Q_DECLARE_METATYPE(OptionsModel::Slider)
Q_DECLARE_METATYPE(VoiceConfig)

namespace {

// The voice levels differ from those the fake client starts with (-100, -200, 20, 50), so a wrong
// value shows which side it was taken from.
Settings sampleSettings()
{
    Settings s;
    s.sound = true;
    s.soundLimited = false;
    s.flash = false;
    s.flashLimited = true;
    s.saveHistory = false;
    s.autoReconnect = false;
    s.filePath = QStringLiteral("/home/anna/Eingang");
    s.voiceSoundVol = -1500;
    s.voiceQuality = 60;
    s.voiceRecVol = -300;
    s.voiceTrigger = 33;
    return s;
}

} // namespace

class tst_OptionsModel : public QObject
{
    Q_OBJECT
private slots:
    void loadsTheSettingsInMemory();
    void enablingRule_data();
    void enablingRule();
    void okCopiesEverythingAndDisabledBoxesToo();
    void ranges_data();
    void ranges();
    void sliderGoesLiveIntoOneField_data();
    void sliderGoesLiveIntoOneField();
    void sliderWithoutVoiceSessionOnlyMoves();
    void discardRestoresTheVoiceLevels();
};

void tst_OptionsModel::loadsTheSettingsInMemory()
{
    Settings settings = sampleSettings();
    FakeVoiceLevels voice;
    // The model keeps working on this settings object: load() reads later changes from it and
    // accept() writes into it, so it must outlive the model.
    OptionsModel model(settings, &voice);
    QVERIFY(model.isChecked(Check::Sound));
    QVERIFY(!model.isChecked(Check::SoundLimited));
    QVERIFY(!model.isChecked(Check::Flash));
    QVERIFY(model.isChecked(Check::FlashLimited));
    QVERIFY(!model.isChecked(Check::SaveHistory));
    QVERIFY(!model.isChecked(Check::AutoReconnect));
    QCOMPARE(model.path(), QStringLiteral("/home/anna/Eingang"));
    QCOMPARE(model.sliderValue(Slider::PlayVolume), -1500);
    QCOMPARE(model.sliderValue(Slider::Quality), 60);
    QCOMPARE(model.sliderValue(Slider::RecVolume), -300);
    QCOMPARE(model.sliderValue(Slider::Trigger), 33);
    // Loading is no move: the voice client is not touched.
    QVERIFY(voice.written.isEmpty());

    // A stored level outside a slider's range shows at the nearest end.
    settings.voiceRecVol = -20000;
    // Quality starts at 1, not at 0, so 0 is moved up to 1, just as -20000 is moved up to -10000.
    settings.voiceQuality = 0;
    // Reads the changed settings again; the model did not follow them by itself.
    model.load();
    QCOMPARE(model.sliderValue(Slider::RecVolume), -10000);
    QCOMPARE(model.sliderValue(Slider::Quality), 1);
}

// Each dependent box follows its own main box and no other: with sound off and flash on, just
// SoundLimited is greyed out.
void tst_OptionsModel::enablingRule_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("soundLimitedEnabled");
    QTest::addColumn<bool>("flashLimitedEnabled");
    QTest::newRow("both ticked") << true << true << true << true;
    QTest::newRow("sound unticked") << false << true << false << true;
    QTest::newRow("flash unticked") << true << false << true << false;
    QTest::newRow("both unticked") << false << false << false << false;
}

void tst_OptionsModel::enablingRule()
{
    QFETCH(bool, sound);
    QFETCH(bool, flash);
    QFETCH(bool, soundLimitedEnabled);
    QFETCH(bool, flashLimitedEnabled);
    Settings settings;
    // A null voice client is allowed and stands for a program without voice chat.
    OptionsModel model(settings, nullptr);
    model.setChecked(Check::Sound, sound);
    model.setChecked(Check::Flash, flash);
    QCOMPARE(model.isEnabled(Check::SoundLimited), soundLimitedEnabled);
    QCOMPARE(model.isEnabled(Check::FlashLimited), flashLimitedEnabled);
    // The main boxes and the history box do not depend on any other box, so they stay enabled in
    // all four rows.
    QVERIFY(model.isEnabled(Check::Sound));
    QVERIFY(model.isEnabled(Check::Flash));
    QVERIFY(model.isEnabled(Check::SaveHistory));
    // The dependent boxes keep their marks either way.
    QVERIFY(model.isChecked(Check::SoundLimited));
    QVERIFY(model.isChecked(Check::FlashLimited));
}

void tst_OptionsModel::okCopiesEverythingAndDisabledBoxesToo()
{
    Settings settings; // all defaults
    FakeVoiceLevels voice;
    OptionsModel model(settings, &voice);
    model.setChecked(Check::Sound, false); // greys out SoundLimited, still ticked
    model.setChecked(Check::Flash, false);
    // The model takes the change although the box is disabled. Greying out concerns the display
    // and does not lock the value.
    model.setChecked(Check::FlashLimited, false); // changed while greyed out
    model.setChecked(Check::SaveHistory, false);
    model.setChecked(Check::AutoReconnect, false);
    model.setPath(QStringLiteral("/tmp/eingang"));
    model.moveSlider(Slider::PlayVolume, -2500);
    model.moveSlider(Slider::Quality, 99);
    // The lower end of the recording range, and 0 below is the lower end of the trigger's: both
    // have to be stored as they are.
    model.moveSlider(Slider::RecVolume, -10000);
    model.moveSlider(Slider::Trigger, 0);
    // Before OK nothing of it is in the settings.
    QVERIFY(settings.sound);
    QCOMPARE(settings.voiceSoundVol, 0);

    // The one step that copies into the settings; the checks before it show that the changes were
    // held in the model until now.
    model.accept();
    QVERIFY(!settings.sound);
    // Still true because its mark was never changed, while flashLimited below takes the change
    // made when its box was grey.
    QVERIFY(settings.soundLimited);
    QVERIFY(!settings.flash);
    QVERIFY(!settings.flashLimited);
    QVERIFY(!settings.saveHistory);
    QVERIFY(!settings.autoReconnect);
    QCOMPARE(settings.filePath, QStringLiteral("/tmp/eingang"));
    QCOMPARE(settings.voiceSoundVol, -2500);
    QCOMPARE(settings.voiceQuality, 99);
    QCOMPARE(settings.voiceRecVol, -10000);
    QCOMPARE(settings.voiceTrigger, 0);
    // The font is not the dialog's.
    QCOMPARE(settings.fontName, QStringLiteral("Arial"));

    // An empty folder field stays empty.
    model.setPath(QString());
    // accept() can be called again on the same model and copies what has changed since.
    model.accept();
    QCOMPARE(settings.filePath, QString());
}

// The volumes end at 0 and go down from there. Quality starts at 1 while the trigger starts at 0,
// so the two ranges are not interchangeable.
void tst_OptionsModel::ranges_data()
{
    QTest::addColumn<Slider>("slider");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("playback volume") << Slider::PlayVolume << -10000 << 0;
    QTest::newRow("recording volume") << Slider::RecVolume << -10000 << 0;
    QTest::newRow("sensitivity") << Slider::Trigger << 0 << 99;
    QTest::newRow("quality") << Slider::Quality << 1 << 100;
}

void tst_OptionsModel::ranges()
{
    QFETCH(Slider, slider);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    // Static, so a dialog can set up its sliders without asking a model object.
    QCOMPARE(OptionsModel::range(slider).minimum, minimum);
    QCOMPARE(OptionsModel::range(slider).maximum, maximum);
    QCOMPARE(OptionsModel::SmallStep, 1);
    QCOMPARE(OptionsModel::LargeStep, 5);
}

// In each row one field has the new value and the other three keep the client's own levels, not
// those in the settings. A recording move to -700 has to give -700, -200, 20, 50.
void tst_OptionsModel::sliderGoesLiveIntoOneField_data()
{
    QTest::addColumn<Slider>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<VoiceConfig>("expected");
    // The fake starts at rec -100, play -200, trigger 20, quality 50.
    QTest::newRow("playback volume") << Slider::PlayVolume << -4000 << VoiceConfig{-100, -4000, 20, 50};
    QTest::newRow("recording volume") << Slider::RecVolume << -700 << VoiceConfig{-700, -200, 20, 50};
    QTest::newRow("sensitivity") << Slider::Trigger << 99 << VoiceConfig{-100, -200, 99, 50};
    QTest::newRow("quality") << Slider::Quality << 1 << VoiceConfig{-100, -200, 20, 1};
}

void tst_OptionsModel::sliderGoesLiveIntoOneField()
{
    QFETCH(Slider, slider);
    QFETCH(int, value);
    QFETCH(VoiceConfig, expected);
    Settings settings = sampleSettings();
    const Settings before = settings;
    FakeVoiceLevels voice;
    OptionsModel model(settings, &voice);
    model.moveSlider(slider, value);
    QCOMPARE(model.sliderValue(slider), value);
    // One move makes one write. The model has to read the client's configuration, replace a single
    // field and write the whole back.
    QCOMPARE(voice.written.size(), 1);
    QCOMPARE(voice.config, expected);
    // The settings in memory do not follow the live change.
    QCOMPARE(settings.voiceSoundVol, before.voiceSoundVol);
    QCOMPARE(settings.voiceRecVol, before.voiceRecVol);
    QCOMPARE(settings.voiceTrigger, before.voiceTrigger);
    QCOMPARE(settings.voiceQuality, before.voiceQuality);
}

void tst_OptionsModel::sliderWithoutVoiceSessionOnlyMoves()
{
    Settings settings;
    OptionsModel noClient(settings, nullptr);
    noClient.moveSlider(Slider::PlayVolume, -3000);
    QCOMPARE(noClient.sliderValue(Slider::PlayVolume), -3000);

    FakeVoiceLevels voice;
    voice.inSession = false;
    OptionsModel noSession(settings, &voice);
    noSession.moveSlider(Slider::Trigger, 70);
    QCOMPARE(noSession.sliderValue(Slider::Trigger), 70);
    // The model asked once, got no configuration and so wrote nothing. The count also shows that
    // building the model does not read from the client.
    QCOMPARE(voice.reads, 1);
    QVERIFY(voice.written.isEmpty());

    // A refusal is ignored: the slider keeps its place, the next move tries again.
    voice.inSession = true;
    voice.refuses = true;
    noSession.moveSlider(Slider::Trigger, 71);
    noSession.moveSlider(Slider::Trigger, 72);
    QCOMPARE(noSession.sliderValue(Slider::Trigger), 72);
    // The fake records a configuration before refusing it, so both attempts are counted although
    // its own levels did not change.
    QCOMPARE(voice.written.size(), 2);
    // Still the default: a slider move alone does not reach the settings.
    QCOMPARE(settings.voiceTrigger, 10);
}

void tst_OptionsModel::discardRestoresTheVoiceLevels()
{
    Settings settings = sampleSettings();
    FakeVoiceLevels voice;
    OptionsModel model(settings, &voice);
    model.setChecked(Check::Flash, true);
    model.setPath(QStringLiteral("/anderswo"));
    model.moveSlider(Slider::PlayVolume, -9000);
    model.moveSlider(Slider::RecVolume, -9000);
    model.moveSlider(Slider::Trigger, 90);
    model.moveSlider(Slider::Quality, 90);
    // The fields stand in the order recording, playback, trigger, quality.
    QCOMPARE(voice.config, (VoiceConfig{-9000, -9000, 90, 90}));

    // Writes all four levels from the settings into the client. They are the settings' values
    // (-300, -1500, 33, 60), not the -100, -200, 20, 50 that the client held when the model was
    // built.
    model.discard();
    // The levels of before the dialog, from the settings in memory ...
    QCOMPARE(voice.config, (VoiceConfig{-300, -1500, 33, 60}));
    // ... and nothing copied.
    QVERIFY(!settings.flash);
    QCOMPARE(settings.filePath, QStringLiteral("/home/anna/Eingang"));
    QCOMPARE(settings.voiceSoundVol, -1500);

    // Without a voice session there is nothing to restore, and nothing breaks.
    voice.inSession = false;
    // A second discard without a session is allowed and leaves the client's levels as they were.
    model.discard();
    QCOMPARE(voice.config, (VoiceConfig{-300, -1500, 33, 60}));
}

// Runs without a GUI application, which is enough because the model uses no widgets.
QTEST_GUILESS_MAIN(tst_OptionsModel)
#include "tst_optionsmodel.moc"
