// SPDX-License-Identifier: GPL-3.0-or-later
// The voice window on real devices (Xvfb and the PulseAudio rig): three participants,
// two of them talking tones through a real VoiceHost; the rows' bars move with what
// each one says, and the one made "Stumm" in its menu is marked and no longer heard.
// ZW_VOICE_SCREENSHOTS=<folder> keeps a picture of the window.
#include "client/voice/ui/rowlevelbar.h"
#include "client/voice/ui/voicewindow.h"
#include "client/voice/ui/voicewindows.h"
#include "platform/voice/audio/opusencoder.h"
#include "tests/client/voice/voicetesthost.h"
#include "tests/support/audiorig.h"
#include "tests/support/audiotestmain.h"
#include "tests/support/tonesignal.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>

namespace {
constexpr int N = VoiceAudioFormat::FrameSamples;
const QString TokenA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString TokenB = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString TokenC = QStringLiteral("00112233445566778899aabbccddeeff");

// A participant without a window: joins, says hello, talks a tone through its peer.
struct Talker
{
    Talker(quint16 port, const QString &name, const QString &token, double hz, double amplitude)
        : hz(hz), amplitude(amplitude)
    {
        QSignalSpy joined(&peer, &VoicePeer::connectFinished);
        peer.connectToHost(QHostAddress::LocalHost, port, name, token);
        ok = joined.wait(5000) && peer.sendAppMessage(0, VoiceSession::VoiceHello);
    }
    void talk()
    {
        peer.sendVoice(sequence, false, encoder.encode(ToneSignal::sine(hz, amplitude, long(sequence) * N, N).data()));
        ++sequence;
    }
    VoicePeer peer;
    OpusVoiceEncoder encoder;
    double hz;
    double amplitude;
    quint32 sequence = 0;
    bool ok = false;
};
} // namespace

class tst_VoiceWindowRig : public QObject
{
    Q_OBJECT
private slots:
    void threeParticipantsBarsAndStumm();
};

void tst_VoiceWindowRig::threeParticipantsBarsAndStumm()
{
    VoiceTestHost host;
    host.tokens = {TokenA, TokenB, TokenC};
    QVERIFY(host.start());
    QWidget main;
    main.setGeometry(40, 40, 300, 300);
    main.show();
    VoiceWindows::Context c;
    c.mainWindow = &main;
    c.levels = [] { return VoiceConfig{}; };
    c.ownName = [] { return QStringLiteral("anna"); };
    c.serverAddress = [] { return QStringLiteral("127.0.0.1"); };
    c.port = host.port();
    VoiceWindows voice(c);         // the real devices: mic_probe and spk_probe
    voice.request().askForVoice(); // a grant counts only as the answer to an ask
    voice.request().handleVoiceAnswer(true, TokenA);
    QPointer<VoiceWindow> window = voice.window();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->session().isAdmitted() && window->session().hasVoiceClient(), 5000);

    Talker bernd(host.port(), QStringLiteral("bernd"), TokenB, 600, 0.4);
    Talker carla(host.port(), QStringLiteral("carla"), TokenC, 1500, 0.08);
    QVERIFY(bernd.ok && carla.ok);
    auto *list = window->findChild<QTreeWidget *>(QStringLiteral("lvVoice"));
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 3, 5000);

    // The rows' bars, by player, and the highest level each showed.
    std::map<quint32, int> highest;
    QObject watch;
    connect(&window->session(), &VoiceSession::playerLevelChanged, &watch,
            [&](quint32 player, int level) { highest[player] = std::max(highest[player], level); });
    auto bar = [&](quint32 player) {
        return window->findChild<RowLevelBar *>(QStringLiteral("barLevel") + QString::number(player));
    };

    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    connect(&pace, &QTimer::timeout, &watch, [&] {
        bernd.talk();
        carla.talk();
    });
    RigInjector own;
    QVERIFY(own.play(ToneSignal::toneSequence({800, 1100}, 300, 0.2, 0, 6 * 48000)));
    pace.start(20);
    const quint32 b = bernd.peer.ownId(), k = carla.peer.ownId(), a = window->session().ownPlayerId();
    // bernd at -8 dBFS is near 87 on the bar, carla at -22 dBFS near 63, anna's own tones near 77.
    QTRY_VERIFY_WITH_TIMEOUT(highest[b] >= 80 && highest[k] >= 55 && highest[a] >= 65, 5000);
    QVERIFY2(highest[k] < highest[b], qPrintable(QString("%1 %2").arg(highest[k]).arg(highest[b])));
    QVERIFY(bar(b)->level() > 0 && bar(k)->level() > 0);

    // carla's menu: "Stumm". Her row is marked; her bar still shows that she talks.
    int carlaRow = -1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QLatin1String("carla"))
            carlaRow = i;
    QVERIFY(carlaRow >= 0);
    emit list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(carlaRow)).center());
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu =
                                  [] {
                                      for (QWidget *w : QApplication::topLevelWidgets())
                                          if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                                              return m;
                                      return static_cast<QMenu *>(nullptr);
                                  }()),
                             5000);
    const QString folder = qEnvironmentVariable("ZW_VOICE_SCREENSHOTS");
    auto screenshot = [&folder](const QString &name) {
        if (folder.isEmpty())
            return;
        QTest::qWait(200); // the bars and the menu repaint with the running tones
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
    };
    screenshot(QStringLiteral("voice-row-menu.png"));
    QAction *mute = nullptr;
    for (QAction *action : menu->actions())
        if (action->objectName() == QLatin1String("mnuMute"))
            mute = action;
    QVERIFY(mute);
    mute->trigger();
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(bar(k) && bar(k)->isMuted(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(bar(b)->level() >= 80 && bar(k)->level() >= 55, 5000);

    // What the loudspeaker plays now: bernd's tone, none of carla's.
    RigRecorder recorder;
    QVERIFY(recorder.waitStarted());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes() > 4 * 48000 * 1, 5000); // a second of stereo
    recorder.stop();
    const std::vector<qint16> speaker = recorder.channel(1);
    const qsizetype from = qsizetype(speaker.size()) - 24000;
    QVERIFY(from >= 0);
    const double berndHeard = ToneSignal::toneAmplitude(speaker.data() + from, 24000, 600);
    const double carlaHeard = ToneSignal::toneAmplitude(speaker.data() + from, 24000, 1500);
    QVERIFY2(berndHeard > 0.1 && carlaHeard < 0.001, qPrintable(QString("%1 %2").arg(berndHeard).arg(carlaHeard)));

    screenshot(QStringLiteral("voice-three-participants.png"));
    pace.stop();
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
}

ZW_AUDIO_TEST_MAIN_WITH(QApplication, tst_VoiceWindowRig)
#include "tst_voicewindowrig.moc"
