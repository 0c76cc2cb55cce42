// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog on the offscreen platform: its look, the boxes greyed out at
// once, the folder button, the live sliders, and what OK, "Einstellungen verwerfen"
// and the close box each leave behind.
#include "client/options/ui/frmoptions.h"
#include "tests/client/options/fakevoicelevels.h"
#include "tests/support/privatesettingsmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds a control by type and object name. A missing one ends the whole run through qFatal, so the
// result is never null and callers use it unchecked.
template <typename T> T *control(const QWidget *dialog, const QString &name)
{
    T *found = dialog->findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}
// Numbers as in the caption list below: 0 sound, 1 its foreground rule, 2 flashing, 3 its
// background rule, 4 history, 5 desktop notifications, 6 reconnecting.
QCheckBox *chkOption(const QWidget *d, int i)
{
    return control<QCheckBox>(d, QStringLiteral("chkOption%1").arg(i));
}
QSlider *slider(const QWidget *d, const char *name)
{
    return control<QSlider>(d, QLatin1String(name));
}
QLineEdit *txtPath(const QWidget *d)
{
    return control<QLineEdit>(d, QStringLiteral("txtPath"));
}
QPushButton *button(const QWidget *d, const char *name)
{
    return control<QPushButton>(d, QLatin1String(name));
}

// The folder dialog has no parent, so it cannot be found through the options dialog; the top-level
// windows are searched instead. Hidden ones are skipped, because a closed dialog may exist a
// little longer.
QFileDialog *openFolderBrowser()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Sound, flash and history are left at their defaults, which the tests below expect to be ticked.
Settings sampleSettings()
{
    Settings s;
    s.soundLimited = false;
    s.flashLimited = true;
    s.filePath = QStringLiteral("/home/anna/Eingang");
    s.voiceSoundVol = -1500;
    s.voiceQuality = 60;
    s.voiceRecVol = -300;
    s.voiceTrigger = 33;
    return s;
}

} // namespace

class tst_FrmOptions : public QObject
{
    Q_OBJECT
private slots:
    void looksAsDesigned();
    void showsTheSettings();
    void untickingGreysOutAtOnce();
    void folderButton();
    void slidersApplyLive();
    void okCopiesIntoTheSettings();
    void discardRestoresTheVoiceLevels();
    void closeBoxDoesNeither();
};

void tst_FrmOptions::looksAsDesigned()
{
    Settings settings;
    FrmOptions dialog(settings, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Zwatter - Optionen"));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize()); // not resizable
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Headings are recognised by their bold font, so another bold label would show up in this list
    // and fail the comparison.
    QStringList headings;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->font().bold()) {
            headings << label->text();
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x33, 0x5E, 0xA8));
        }
    }
    QCOMPARE(headings, (QStringList{QStringLiteral("Einkommende Nachrichten"), QStringLiteral("Verzeichnisse"),
                                    QStringLiteral("Nachrichten History"), QStringLiteral("Voice-Chat")}));
    // Three lines between the groups and one above the buttons, each across the width.
    const QList<QWidget *> lines = dialog.findChildren<QWidget *>(QStringLiteral("etchedLine"));
    // The lines share one object name, so they are found and counted together.
    QCOMPARE(lines.size(), 4);
    for (QWidget *line : lines)
        QCOMPARE(line->width(), dialog.width());
    // Draws one line into an image to check its etched look: a grey row of pixels on top and a
    // white one below.
    const QImage picture = lines.first()->grab().toImage();
    QCOMPARE(picture.pixelColor(5, 0), QColor(128, 128, 128));
    QCOMPARE(picture.pixelColor(5, 1), QColor(Qt::white));

    const QStringList captions{QStringLiteral("Sound abspielen"),
                               QStringLiteral("Sounds nur abspielen, wenn sich das Fenster im Vordergrund befindet"),
                               QStringLiteral("Blinkende Fenster aktivieren"),
                               QStringLiteral("Fenster nur blinken lassen, wenn es sich nicht im Vordergrund befindet"),
                               QStringLiteral("Nachrichten speichern"),
                               QStringLiteral("Desktop-Benachrichtigungen"),
                               QStringLiteral("Automatisch neu verbinden")};
    // The position in the list is the number in the box's name, so the order of the captions
    // matters.
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(chkOption(&dialog, i)->text(), captions[i]);
    // The path cannot be typed, so the folder button is the user's way to change it.
    QVERIFY(txtPath(&dialog)->isReadOnly());
    QCOMPARE(button(&dialog, "cmdGetPath")->text(), QStringLiteral("..."));
    QCOMPARE(button(&dialog, "cmdCancel")->text(), QStringLiteral("Einstellungen verwerfen"));
    QCOMPARE(button(&dialog, "cmdOk")->text(), QStringLiteral("Einstellungen übernehmen"));
    QVERIFY(button(&dialog, "cmdCancel")->x() < button(&dialog, "cmdOk")->x());

    struct Expected
    {
        const char *name;
        int minimum, maximum;
    };
    // The same limits and steps that the model states, checked here on the real sliders, since a
    // slider left at Qt's defaults would run from 0 to 99.
    for (const Expected &e : {Expected{"sldPlayVolume", -10000, 0}, Expected{"sldRecVolume", -10000, 0},
                              Expected{"sldTrigger", 0, 99}, Expected{"sldQuality", 1, 100}}) {
        QSlider *bar = slider(&dialog, e.name);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), e.minimum);
        QCOMPARE(bar->maximum(), e.maximum);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 5);
    }
    // Two by two: playback and quality above, the volumes on the left.
    QCOMPARE(slider(&dialog, "sldPlayVolume")->y(), slider(&dialog, "sldQuality")->y());
    QCOMPARE(slider(&dialog, "sldRecVolume")->y(), slider(&dialog, "sldTrigger")->y());
    QVERIFY(slider(&dialog, "sldPlayVolume")->y() < slider(&dialog, "sldRecVolume")->y());
    QCOMPARE(slider(&dialog, "sldPlayVolume")->x(), slider(&dialog, "sldRecVolume")->x());
    QVERIFY(slider(&dialog, "sldPlayVolume")->x() < slider(&dialog, "sldQuality")->x());
}

void tst_FrmOptions::showsTheSettings()
{
    Settings settings = sampleSettings();
    // Makes box 1 greyed out from the start, so the rule must be applied when the dialog is built
    // and not just on a click.
    settings.sound = false;
    FakeVoiceLevels voice;
    FrmOptions dialog(settings, &voice);
    QVERIFY(!chkOption(&dialog, 0)->isChecked());
    QVERIFY(!chkOption(&dialog, 1)->isChecked());
    QVERIFY(!chkOption(&dialog, 1)->isEnabled());
    QVERIFY(chkOption(&dialog, 2)->isChecked());
    QVERIFY(chkOption(&dialog, 3)->isChecked());
    QVERIFY(chkOption(&dialog, 3)->isEnabled());
    QVERIFY(chkOption(&dialog, 4)->isChecked());
    QCOMPARE(txtPath(&dialog)->text(), QStringLiteral("/home/anna/Eingang"));
    // The sliders show the settings' levels, not those of the client, whose playback volume is
    // -200 at this point.
    QCOMPARE(slider(&dialog, "sldPlayVolume")->value(), -1500);
    QCOMPARE(slider(&dialog, "sldQuality")->value(), 60);
    QCOMPARE(slider(&dialog, "sldRecVolume")->value(), -300);
    QCOMPARE(slider(&dialog, "sldTrigger")->value(), 33);
    // Showing the levels is no move: the voice client keeps its own.
    QVERIFY(voice.written.isEmpty());
}

void tst_FrmOptions::untickingGreysOutAtOnce()
{
    Settings settings;
    settings.soundLimited = true;
    FrmOptions dialog(settings, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCheckBox *sound = chkOption(&dialog, 0);
    QCheckBox *limited = chkOption(&dialog, 1);
    // Aims at the tick mark near the left edge. A check box reacts on its mark and text, so a
    // click in the middle of a wide box could miss both.
    QTest::mouseClick(sound, Qt::LeftButton, {}, QPoint(5, sound->height() / 2));
    QVERIFY(!sound->isChecked());
    QVERIFY(!limited->isEnabled());
    QVERIFY(limited->isChecked()); // keeps its mark
    QTest::mouseClick(sound, Qt::LeftButton, {}, QPoint(5, sound->height() / 2));
    QVERIFY(limited->isEnabled());
    QVERIFY(limited->isChecked());

    QCheckBox *flash = chkOption(&dialog, 2);
    QCheckBox *flashLimited = chkOption(&dialog, 3);
    // The other order: the dependent box is unticked first, and greying it out afterwards must not
    // tick it again.
    QTest::mouseClick(flashLimited, Qt::LeftButton, {}, QPoint(5, flashLimited->height() / 2));
    QVERIFY(!flashLimited->isChecked());
    QTest::mouseClick(flash, Qt::LeftButton, {}, QPoint(5, flash->height() / 2));
    QVERIFY(!flashLimited->isEnabled());
    QVERIFY(!flashLimited->isChecked());
    QVERIFY(chkOption(&dialog, 1)->isEnabled()); // the other pair is untouched
}

void tst_FrmOptions::folderButton()
{
    Settings settings = sampleSettings();
    // A real folder for the file dialog to select.
    QTemporaryDir chosen;
    {
        // Created with new because the dialog deletes itself when it closes. The guard turns null
        // at that moment and lets the test wait for it.
        auto *dialog = new FrmOptions(settings, nullptr);
        QPointer<FrmOptions> guard = dialog;
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        // Chosen: the folder goes into the field.
        QTest::mouseClick(button(dialog, "cmdGetPath"), Qt::LeftButton);
        // The click returns while the folder dialog is still open, so its appearance is polled.
        QTRY_VERIFY(openFolderBrowser());
        QFileDialog *browser = openFolderBrowser();
        QCOMPARE(browser->windowTitle(), QStringLiteral("Wählen Sie einen Ordner aus"));
        QCOMPARE(browser->parentWidget(), nullptr); // no owner window
        browser->setDirectory(chosen.path());
        browser->selectFile(chosen.path());
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual
        // and still runs the file dialog's own version.
        static_cast<QDialog *>(browser)->accept();
        QTRY_COMPARE(txtPath(dialog)->text(), chosen.path());

        // Cancelled: the field is emptied, and OK keeps the empty folder.
        QTRY_VERIFY(!openFolderBrowser());
        // Pressed after the first browser has gone, so that the lookup below finds the new one.
        QTest::mouseClick(button(dialog, "cmdGetPath"), Qt::LeftButton);
        QTRY_VERIFY(openFolderBrowser());
        openFolderBrowser()->reject();
        QTRY_COMPARE(txtPath(dialog)->text(), QString());
        // An empty field means the download folder, and says so in grey.
        QCOMPARE(txtPath(dialog)->placeholderText(), QDir::home().filePath(QStringLiteral("Downloads")));
        // The emptied field has not reached the settings yet; that takes the OK button.
        QCOMPARE(settings.filePath, QStringLiteral("/home/anna/Eingang"));
        QTest::mouseClick(button(dialog, "cmdOk"), Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }
    // The settings outlive the dialog and can still be checked once it is gone.
    QCOMPARE(settings.filePath, QString());
}

void tst_FrmOptions::slidersApplyLive()
{
    Settings settings = sampleSettings();
    FakeVoiceLevels voice; // rec -100, play -200, trigger 20, quality 50
    FrmOptions dialog(settings, &voice);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QSlider *play = slider(&dialog, "sldPlayVolume");
    play->setFocus();
    // The slider stands at -1500 from the settings, so one small step gives -1501. The client's
    // other three levels stay as they were.
    QTest::keyClick(play, Qt::Key_Left); // small step
    QCOMPARE(voice.config, (VoiceConfig{-100, -1501, 20, 50}));
    QTest::keyClick(play, Qt::Key_PageDown); // large step
    // A large step is 5: from -1501 down to -1506.
    QCOMPARE(voice.config, (VoiceConfig{-100, -1506, 20, 50}));
    QTest::keyClick(play, Qt::Key_End);
    QCOMPARE(voice.config.playbackVolume, 0);

    // Dragging the handle and clicking the track count alike.
    QSlider *trigger = slider(&dialog, "sldTrigger");
    // triggerAction() runs the slider's own step handling without needing mouse coordinates.
    trigger->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(voice.config, (VoiceConfig{-100, 0, 99, 50}));
    QSlider *rec = slider(&dialog, "sldRecVolume");
    rec->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Counted from the -300 that the slider shows, not from the client's -100: a page step up
    // gives -295.
    QCOMPARE(voice.config.recordVolume, -295);
    QSlider *quality = slider(&dialog, "sldQuality");
    quality->triggerAction(QAbstractSlider::SliderToMinimum);
    // Each move changed its own field, so all four moves are now in the client together.
    QCOMPARE(voice.config, (VoiceConfig{-295, 0, 99, 1}));
    QCOMPARE(settings.voiceSoundVol, -1500); // the settings wait for OK

    // Without a voice session the slider only moves.
    voice.inSession = false;
    // Remembers the number of writes, so that the check below can show that a move without a
    // session adds none.
    const int written = voice.written.size();
    QTest::keyClick(play, Qt::Key_Home);
    QCOMPARE(play->value(), -10000);
    QCOMPARE(voice.written.size(), written);
}

void tst_FrmOptions::okCopiesIntoTheSettings()
{
    Settings settings = sampleSettings();
    FakeVoiceLevels voice;
    auto *dialog = new FrmOptions(settings, &voice);
    QPointer<FrmOptions> guard = dialog;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // With sound off its dependent box turns grey, which lets the checks below see whether a
    // disabled box is copied too.
    QTest::mouseClick(chkOption(dialog, 0), Qt::LeftButton, {}, QPoint(5, 9)); // Sound off, SoundLimited grey
    QTest::mouseClick(chkOption(dialog, 4), Qt::LeftButton, {}, QPoint(5, 9));
    slider(dialog, "sldQuality")->triggerAction(QAbstractSlider::SliderToMaximum);
    // One small step from 33, so 34 is expected in the settings.
    slider(dialog, "sldTrigger")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QTest::mouseClick(button(dialog, "cmdOk"), Qt::LeftButton);
    QTRY_VERIFY(!guard);

    QVERIFY(!settings.sound);
    QVERIFY(!settings.soundLimited); // greyed out, taken over as it was
    QVERIFY(settings.flash);
    QVERIFY(settings.flashLimited);
    QVERIFY(!settings.saveHistory);
    QCOMPARE(settings.filePath, QStringLiteral("/home/anna/Eingang"));
    // The upper end of the quality range, reached through the slider.
    QCOMPARE(settings.voiceQuality, 100);
    QCOMPARE(settings.voiceTrigger, 34);
    // The two volume sliders were not moved and keep the settings' values; the client's -200 and
    // -100 must not get in through OK.
    QCOMPARE(settings.voiceSoundVol, -1500);
    QCOMPARE(settings.voiceRecVol, -300);
}

void tst_FrmOptions::discardRestoresTheVoiceLevels()
{
    Settings settings = sampleSettings();
    FakeVoiceLevels voice;
    auto *dialog = new FrmOptions(settings, &voice);
    QPointer<FrmOptions> guard = dialog;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Unticks flashing, so that the check at the end can tell that no box was copied.
    QTest::mouseClick(chkOption(dialog, 2), Qt::LeftButton, {}, QPoint(5, 9));
    slider(dialog, "sldPlayVolume")->triggerAction(QAbstractSlider::SliderToMinimum);
    slider(dialog, "sldRecVolume")->triggerAction(QAbstractSlider::SliderToMinimum);
    // Makes sure the move did reach the client, as otherwise the restoring below would prove
    // little.
    QCOMPARE(voice.config.playbackVolume, -10000);

    QTest::mouseClick(button(dialog, "cmdCancel"), Qt::LeftButton);
    QTRY_VERIFY(!guard);
    // The levels from before the dialog are back in the voice client ...
    QCOMPARE(voice.config, (VoiceConfig{-300, -1500, 33, 60}));
    // ... and nothing was copied.
    QVERIFY(settings.flash);
    // The moved slider stood at -10000 when the dialog was discarded, and that value must not be
    // stored.
    QCOMPARE(settings.voiceSoundVol, -1500);
}

// Closing by the title bar is a third way out that neither copies into the settings nor restores
// the voice levels.
void tst_FrmOptions::closeBoxDoesNeither()
{
    Settings settings = sampleSettings();
    FakeVoiceLevels voice;
    auto *dialog = new FrmOptions(settings, &voice);
    QPointer<FrmOptions> guard = dialog;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(chkOption(dialog, 0), Qt::LeftButton, {}, QPoint(5, 9));
    slider(dialog, "sldPlayVolume")->triggerAction(QAbstractSlider::SliderToMinimum);
    // Taken after the slider move. The same count after closing shows that no old levels were
    // written back.
    const int written = voice.written.size();

    // The dialog has to delete itself on this way out too, which the guard checks next.
    dialog->close(); // the title bar's close box
    QTRY_VERIFY(!guard);
    // The live level stays in the voice session, the settings keep their values.
    QCOMPARE(voice.written.size(), written);
    // Still the level set by the slider: undoing it is left to the discard button.
    QCOMPARE(voice.config.playbackVolume, -10000);
    // The sound box was unticked above, but without OK the setting remains on.
    QVERIFY(settings.sound);
    QCOMPARE(settings.voiceSoundVol, -1500);
}

// The settings (and the download folder's name in user-dirs.dirs) of this run only.
ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_FrmOptions)
#include "tst_frmoptions.moc"
