// SPDX-License-Identifier: GPL-3.0-or-later
// The voice window as the program opens it: beside the main window, "Verbinde..."
// until admitted, the list with its icons and numbers, the swapped bars, height-only
// resizing, leaving, and the options sliders acting live on its voice client.
#include "client/core/settings.h"
#include "client/options/optionsmodel.h"
#include "client/voice/ui/rowlevelbar.h"
#include "client/voice/ui/voicewindow.h"
#include "client/voice/ui/voicewindows.h"
#include "tests/client/voice/voicetesthost.h"
#include "tests/support/privatesettingsmain.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

class tst_VoiceWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensJoinsShowsAndLeaves();
    void slidersActLiveAndDiscardRestores();
    void rowsShowLevelsAndOfferVolumeAndMute();
};

namespace {
// The host admits a join only with a token from its set: Token serves the window under test,
// TokenB the second participant.
const QString Token = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString TokenB = QStringLiteral("fedcba9876543210fedcba9876543210");

// The callbacks in the context capture this and read the members whenever they are called. voice
// is declared last and so destroyed first, while the settings, the main window and the outcomes it
// reaches through them still exist.
struct Rig
{
    Rig()
    {
        host.tokens = {Token, TokenB};
        // The host is started on port 0, so the system picks a free one; port() has the real
        // number only after this call and is copied into the context below.
        host.start();
        main.setGeometry(100, 80, 400, 300);
        main.show();
        VoiceWindows::Context c;
        c.mainWindow = &main;
        // Read at call time, not copied here: a test may still change settings after the Rig is
        // built, as long as the voice client has not started.
        c.levels = [this] {
            return VoiceConfig{settings.voiceRecVol, settings.voiceSoundVol, settings.voiceTrigger,
                               settings.voiceQuality};
        };
        c.ownName = [] { return QStringLiteral("anna"); };
        c.serverAddress = [] { return QStringLiteral("127.0.0.1"); };
        c.port = host.port();
        c.registerWindow = [this](QWidget *w) {
            registered << w;
            return true;
        };
        c.unregisterWindow = [this](QWidget *w) {
            registered.removeAll(w);
            return true;
        };
        // Ownership goes to the caller; the QPointer only watches and turns null when the audio is
        // deleted. outcomes stays empty in these tests, so each start reports success.
        c.audio = [this] {
            auto a = std::make_unique<ScriptedAudio>(&outcomes);
            audio = a.get();
            return std::unique_ptr<VoiceAudio>(std::move(a));
        };
        voice = std::make_unique<VoiceWindows>(c);
    }
    VoiceTestHost host;
    QWidget main;
    Settings settings;
    std::deque<int> outcomes;
    QPointer<ScriptedAudio> audio;
    QList<QWidget *> registered;
    std::unique_ptr<VoiceWindows> voice;
};
} // namespace

void tst_VoiceWindow::opensJoinsShowsAndLeaves()
{
    Rig rig;
    QSignalSpy sent(&rig.voice->request(), &VoiceRequest::sendData);
    rig.voice->request().askForVoice();
    QCOMPARE(sent.count(), 1);
    rig.voice->request().handleVoiceAnswer(true, Token);
    QPointer<VoiceWindow> window = rig.voice->window();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("VoiceChat"));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The window touches the main window's right edge at the same height. With no window frame
    // that is x = 100 + 400 = 500 and y = 80.
    QCOMPARE(window->frameGeometry().topLeft(),
             QPoint(rig.main.frameGeometry().x() + rig.main.frameGeometry().width(), rig.main.frameGeometry().y()));
    QCOMPARE(rig.registered, QList<QWidget *>{window.data()});
    QVERIFY(rig.voice->request().flags().voiceWindowOpen);
    rig.voice->request().askForVoice(); // open: nothing is asked
    QCOMPARE(sent.count(), 1);

    auto *panel = window->findChild<QWidget *>(QStringLiteral("picContainer"));
    QVERIFY(panel && panel->isVisible());
    // The panel could be checked as visible above because admission needs the event loop, which
    // first runs in this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("lvVoice"));
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 5000);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("anna"));
    QCOMPARE(list->topLevelItem(0)->text(1), QString::number(window->session().ownPlayerId()));
    // Kept as the reference for the icon comparison after recordStarted.
    const QImage silent = list->topLevelItem(0)->icon(0).pixmap(16).toImage();

    // The upper bar shows the playback, the lower one the microphone.
    QTRY_VERIFY_WITH_TIMEOUT(rig.audio, 5000);
    // Two different numbers show which signal feeds which bar: the input level 42 lands in
    // pbPlayVol and the output level 17 in PBRecVol, the one with the smaller y.
    emit rig.audio->inputLevelMeasured(42);
    emit rig.audio->outputLevelMeasured(17);
    emit rig.audio->recordStarted();
    QCOMPARE(window->findChild<QProgressBar *>(QStringLiteral("pbPlayVol"))->value(), 42);
    QCOMPARE(window->findChild<QProgressBar *>(QStringLiteral("PBRecVol"))->value(), 17);
    QVERIFY(window->findChild<QProgressBar *>(QStringLiteral("PBRecVol"))->geometry().y()
            < window->findChild<QProgressBar *>(QStringLiteral("pbPlayVol"))->geometry().y());
    QVERIFY(list->topLevelItem(0)->icon(0).pixmap(16).toImage() != silent);

    // Only the height can change, down to 200 pixels; the controls stay at the bottom.
    const int width = window->width();
    QCOMPARE(window->minimumSize(), QSize(width, 200));
    QCOMPARE(window->maximumWidth(), width);
    // Both directions are clamped at once: 100 pixels too wide falls back to the fixed width, and
    // a height of 100 is raised to 200.
    window->resize(width + 100, 100);
    QCOMPARE(window->size(), QSize(width, 200));
    window->resize(width, 500);
    QCOMPARE(window->height(), 500);
    auto *controls = window->findChild<QWidget *>(QStringLiteral("frameControls"));
    // QRect::bottom() is the last row inside the rectangle, so at a height of 500 it is 499.
    QCOMPARE(controls->geometry().bottom(), window->height() - 1);
    QCOMPARE(list->height(), window->height() - controls->height());

    // "Verlassen" unloads: the voice client ends, the window unregisters and goes.
    QPointer<ScriptedAudio> audio = rig.audio;
    window->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    // The local QPointer follows the same audio object, so null here means that it was deleted
    // along with the window.
    QVERIFY(!audio);
    QVERIFY(rig.registered.isEmpty());
    QVERIFY(!rig.voice->request().flags().voiceWindowOpen);
    QVERIFY(!rig.voice->clientConfig());
}

void tst_VoiceWindow::slidersActLiveAndDiscardRestores()
{
    Rig rig;
    rig.settings.voiceSoundVol = -300;
    rig.settings.voiceRecVol = -100;
    OptionsModel idle(rig.settings, rig.voice.get());
    // With no window open there is no client to pass the value to, and it does not reach the
    // settings either: the client started below still gets -300.
    idle.moveSlider(OptionsModel::Slider::PlayVolume, -2000); // no voice client: only the slider moves
    QCOMPARE(idle.sliderValue(OptionsModel::Slider::PlayVolume), -2000);

    rig.voice->request().askForVoice(); // a grant counts only as the answer to an ask
    rig.voice->request().handleVoiceAnswer(true, Token);
    QTRY_VERIFY_WITH_TIMEOUT(rig.audio && rig.voice->clientConfig(), 5000);
    // The order is microphone, playback, trigger, quality. The first two were set above; 10 and 80
    // are what Settings starts with.
    QCOMPARE(rig.audio->config(), (VoiceConfig{-100, -300, 10, 80}));
    OptionsModel options(rig.settings, rig.voice.get());
    options.moveSlider(OptionsModel::Slider::PlayVolume, -2000);
    options.moveSlider(OptionsModel::Slider::Trigger, 40);
    QCOMPARE(rig.audio->config(), (VoiceConfig{-100, -2000, 40, 80}));
    QCOMPARE(rig.settings.voiceSoundVol, -300); // the settings do not change live
    // Both moved sliders go back on the running client, from -2000 to -300 and from 40 to 10.
    options.discard();
    QCOMPARE(rig.audio->config(), (VoiceConfig{-100, -300, 10, 80}));
    // Waiting for the window to go lets it end while rig and its callbacks still exist.
    rig.voice->closeAll();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.voice->window(), 5000);
}

namespace {
// Emits the list's context menu signal at the centre of the row, in place of a right click, then
// looks for the menu among the top-level widgets. This works only if the menu opens without
// blocking. The visibility test passes over a closed menu that may still exist. The row must
// exist, so callers wait for the row count first.
QMenu *openRowMenu(QTreeWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    emit list->customContextMenuRequested(rect.center());
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(w);
            menu && menu->objectName() == QLatin1String("mnuVoiceRow") && menu->isVisible())
            return menu;
    }
    return nullptr;
}
// Finds an entry by object name, so its label can be checked separately; null means the menu has
// no such entry.
QAction *action(QMenu *menu, const char *name)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}
} // namespace

void tst_VoiceWindow::rowsShowLevelsAndOfferVolumeAndMute()
{
    Rig rig;
    rig.voice->request().askForVoice(); // a grant counts only as the answer to an ask
    rig.voice->request().handleVoiceAnswer(true, Token);
    QPointer<VoiceWindow> window = rig.voice->window();
    QTRY_VERIFY_WITH_TIMEOUT(rig.audio && window->session().isAdmitted(), 5000);
    VoicePeer bernd;
    // The spy must exist before the connection starts, or the signal could be missed.
    QSignalSpy joined(&bernd, &VoicePeer::connectFinished);
    bernd.connectToHost(QHostAddress::LocalHost, rig.host.port(), QStringLiteral("bernd"), TokenB);
    QVERIFY(joined.wait(5000));
    // The host answers a hello by telling all players that the list changed, which is what brings
    // bernd's row into the window.
    QVERIFY(bernd.sendAppMessage(0, VoiceSession::VoiceHello));
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("lvVoice"));
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 5000);
    const quint32 own = window->session().ownPlayerId(), other = bernd.ownId();
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("bernd"));

    // Each row's bar: the own one follows the microphone, bernd's his decoded stream.
    auto bar = [&](quint32 player) {
        // Looked up afresh on each call, because a list change replaces the bars and a kept
        // pointer would dangle.
        return window->findChild<RowLevelBar *>(QStringLiteral("barLevel") + QString::number(player));
    };
    QVERIFY(bar(own) && bar(other));
    emit rig.audio->inputLevelMeasured(30);
    emit rig.audio->playerLevelMeasured(other, 65);
    QCOMPARE(bar(own)->level(), 30);
    QCOMPARE(bar(other)->level(), 65);
    emit rig.audio->playerLevelMeasured(other, 0);
    QCOMPARE(bar(other)->level(), 0);

    // bernd's menu: the volume slider and "Stumm", acting at once and remembered.
    QMenu *menu = openRowMenu(list, 1);
    QVERIFY(menu);
    auto *slider = menu->findChild<QSlider *>(QStringLiteral("sldVolume"));
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 200);
    QCOMPARE(slider->value(), 100);
    QVERIFY(!action(menu, "mnuMicrophoneMute"));
    slider->setValue(50);
    QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("lblVolume"))->text(), QStringLiteral("Lautstärke: 50 %"));
    QCOMPARE(rig.audio->volumes[other], (PlayerVolume{50, false}));
    QAction *mute = action(menu, "mnuMute");
    QVERIFY(mute && mute->isCheckable());
    QCOMPARE(mute->text(), QStringLiteral("Stumm"));
    // Muting leaves the volume alone: the audio gets 50 together with the mute flag, so the old
    // loudness is there to return to.
    mute->trigger();
    QCOMPARE(rig.audio->volumes[other], (PlayerVolume{50, true}));
    QVERIFY(bar(other)->isMuted());
    QVERIFY(!bar(own)->isMuted());
    menu->close();
    // Opened again to show that the menu takes its state from what was remembered, not from its
    // defaults of 100 and unmuted.
    menu = openRowMenu(list, 1);
    QVERIFY(menu);
    QCOMPARE(menu->findChild<QSlider *>(QStringLiteral("sldVolume"))->value(), 50);
    QVERIFY(action(menu, "mnuMute")->isChecked());
    menu->close();

    // The own row's menu is the microphone's mute.
    menu = openRowMenu(list, 0);
    QVERIFY(menu);
    QVERIFY(!menu->findChild<QSlider *>());
    QAction *micMute = action(menu, "mnuMicrophoneMute");
    QVERIFY(micMute);
    QCOMPARE(micMute->text(), QStringLiteral("Mikrofon stumm"));
    micMute->trigger();
    // The own mute goes to the microphone switch, not into the volumes per player.
    QVERIFY(rig.audio->microphoneMuted);
    QVERIFY(bar(own)->isMuted());
    menu->close();

    // A list change rebuilds the rows; the bars keep their state.
    emit rig.audio->playerLevelMeasured(other, 44);
    // The level last shown was 0, so 44 after the rebuild can only have been carried over. The
    // null test covers a moment in which the row has no bar.
    emit rig.audio->recordStarted();
    QTRY_VERIFY_WITH_TIMEOUT(bar(other) && bar(other)->level() == 44 && bar(other)->isMuted(), 5000);
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_VoiceWindow)
#include "tst_voicewindow.moc"
