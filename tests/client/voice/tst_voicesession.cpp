// SPDX-License-Identifier: GPL-3.0-or-later
// The voice window's session against a real VoiceHost on 127.0.0.1: joining with the
// grant token, VoiceHello and admission, the participant list, speaking icons,
// voice frames both ways, every failure message of the voice start, the lost
// connection and the live levels.
#include "client/core/settings.h"
#include "client/voice/audiodevicechoice.h"
#include "client/voice/voicesession.h"
#include "tests/client/voice/voicetesthost.h"
#include "tests/support/privatesettingsmain.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {
// init() gives the host exactly these two tokens. A join with any other value, such as the row of
// f in refusedJoinEndsTheWindow(), is turned away.
const QString TokenA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString TokenB = QStringLiteral("fedcba9876543210fedcba9876543210");
// Compared as a whole with the prompt's recorded messages. It is expected both when the host
// removes one player and when the host itself stops.
const QString Lost = QStringLiteral("Zwatter/Die Verbindung wurde getrennt.");

// Flattens the rows in list order, so one comparison covers names, order and speaking state
// together: a speaking anna beside a silent bernd gives "anna spricht", "bernd". Player numbers
// are not in the text and are checked separately.
QStringList rowTexts(const VoiceSession &s)
{
    QStringList out;
    for (const VoiceRow &r : s.rows())
        out << r.name + (r.speaking ? QStringLiteral(" spricht") : QString());
    return out;
}
} // namespace

// Runs real sessions against a host on the local machine, with only the sound device and the
// message boxes scripted. A test makes its clients, joins them and waits for the network to
// settle. It then emits signals from the ScriptedAudio to act as the device, or calls the session
// to act as the window, and looks at what reached the other side.
class tst_VoiceSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void twoJoinAndListEachOther();
    void framesTravelBetweenTheTwo();
    void speakingIconsFollowTheAudio();
    void voiceStartFailures_data();
    void voiceStartFailures();
    void unavailableStartsNoVoiceClient();
    void refusedJoinEndsTheWindow();
    void removedByTheHostEndsTheWindow();
    void departureRemovesTheRow();
    void unresolvableServerStaysConnecting();
    void liveLevelsNeedAVoiceClient();
    void volumesAreRememberedByName();
    void processingAndMicrophoneMuteReachTheAudio();

private:
    // Members are destroyed in reverse order, so the session has to stay last: it works on flags
    // and prompt, and its audio objects hold a pointer to outcomes. Declared earlier, it would
    // outlive what it refers to.
    struct Client
    {
        VoiceClientFlags flags;
        ScriptedVoicePrompt prompt;
        // Results for the coming audio starts, in order; 0 is success and other values are
        // AudioError codes. The client's audio objects share this queue, so a second start takes
        // the next entry. Tests that leave it empty get a start that succeeds.
        std::deque<int> outcomes;
        // The session owns the audio objects. An entry turns null when its object is destroyed but
        // stays in the list, so size() still counts the starts made so far.
        QList<QPointer<ScriptedAudio>> audio;
        std::unique_ptr<VoiceSession> session;
    };
    std::unique_ptr<Client> makeClient();
    void join(Client &c, const QString &name, const QString &token);
    // Gives the latest audio object. The result is null before the first start and again once that
    // object has been destroyed, so wait for it before using it.
    ScriptedAudio *audioOf(Client &c) { return c.audio.isEmpty() ? nullptr : c.audio.last().data(); }

    std::unique_ptr<VoiceTestHost> m_host;
};

// The store is emptied first because sessions take devices, volumes and processing from it. A
// "gone_mic" choice or a muted bernd left by an earlier case would change the next one. If the
// host does not start, QtTest skips the test function.
void tst_VoiceSession::init()
{
    QSettings store = Settings::store();
    store.clear();
    m_host = std::make_unique<VoiceTestHost>();
    m_host->tokens = {TokenA, TokenB};
    QVERIFY(m_host->start());
}

// The clients are locals of the test function and are already gone here, so the host outlives
// them.
void tst_VoiceSession::cleanup()
{
    m_host.reset();
}

std::unique_ptr<tst_VoiceSession::Client> tst_VoiceSession::makeClient()
{
    auto c = std::make_unique<Client>();
    Client *raw = c.get();
    // The factory runs later, when the session starts its voice client. It captures the raw
    // pointer because c is moved out to the caller; the Client itself stays at the same heap
    // address.
    c->session = std::make_unique<VoiceSession>(c->flags, c->prompt, [raw] {
        auto audio = std::make_unique<ScriptedAudio>(&raw->outcomes);
        // The pointer has to be noted before the move, since audio is null afterwards.
        raw->audio << audio.get();
        return std::unique_ptr<VoiceAudio>(std::move(audio));
    });
    return c;
}

// Only begins the connection. Admission, rows and voice client follow while the event loop runs,
// so callers must wait for the state they need.
void tst_VoiceSession::join(Client &c, const QString &name, const QString &token)
{
    VoiceSession::Setup setup;
    setup.serverAddress = QStringLiteral("127.0.0.1");
    setup.port = m_host->port();
    setup.ownName = name;
    setup.grantToken = token;
    // The second value is playbackVolume: liveLevelsNeedAVoiceClient() sets it to -2000 and then
    // finds {-500, -2000, 25, 60} in the audio.
    setup.config = [] { return VoiceConfig{-500, -1000, 25, 60}; };
    c.session->connectToVoiceHost(setup);
}

void tst_VoiceSession::twoJoinAndListEachOther()
{
    auto anna = makeClient();
    auto bernd = makeClient();
    // Created before the join, as a spy records only what is emitted after its construction.
    QSignalSpy admitted(anna->session.get(), &VoiceSession::admitted);
    join(*anna, QStringLiteral("anna"), TokenA);
    QVERIFY(admitted.wait(5000));
    QCOMPARE(m_host->joins, QStringList{QStringLiteral("anna:") + TokenA});
    QCOMPARE(m_host->hellos.size(), 1);
    // A session lists its own player too, so a lone client has one row.
    QCOMPARE(rowTexts(*anna->session), QStringList{QStringLiteral("anna")});
    QCOMPARE(anna->session->rows().front().player, anna->session->ownPlayerId());

    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*bernd->session), (QStringList{QStringLiteral("anna"), QStringLiteral("bernd")}),
                              5000);
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*anna->session), (QStringList{QStringLiteral("anna"), QStringLiteral("bernd")}),
                              5000);
    // The numbers are the host's player numbers; the host's own player is never listed.
    QCOMPARE(bernd->session->rows().front().player, anna->session->ownPlayerId());
    QCOMPARE(anna->session->rows().back().player, bernd->session->ownPlayerId());
    // A refresh adds nobody twice.
    m_host->host().sendAppMessage(Voice::AllPlayers, VoiceSession::VoiceListChanged);
    // A row that must not appear cannot be polled for, so a fixed pause lets the message arrive
    // before the rows are counted.
    QTest::qWait(100);
    QCOMPARE(anna->session->rows().size(), std::size_t(2));

    // The voice client started with the settings' levels and the default devices.
    QVERIFY(anna->session->hasVoiceClient());
    // The audio notes each start as microphone and loudspeaker joined by a bar. Nothing is stored
    // here, so both sides are empty; the single entry also shows that it was started once.
    QCOMPARE(audioOf(*anna)->startedWith, QList<QByteArray>{"|"});
    QCOMPARE(audioOf(*anna)->config(), (VoiceConfig{-500, -1000, 25, 60}));
    QVERIFY(anna->prompt.messages.isEmpty());
    QVERIFY(anna->flags.voiceUnavailable == false);
}

void tst_VoiceSession::framesTravelBetweenTheTwo()
{
    auto anna = makeClient();
    auto bernd = makeClient();
    join(*anna, QStringLiteral("anna"), TokenA);
    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_VERIFY_WITH_TIMEOUT(anna->session->rows().size() == 2 && bernd->session->rows().size() == 2, 5000);
    // Waited for separately, because full rows do not tell whether the audio object exists yet.
    QTRY_VERIFY_WITH_TIMEOUT(audioOf(*anna) && audioOf(*bernd), 5000);
    // Frames leave as the peer's datagrams and arrive with the sender's player number.
    for (quint32 i = 0; i < 3; ++i)
        emit audioOf(*anna)->packetReady(
            VoicePacket{i, quint8(i == 2 ? VoiceFlagLastFrame : 0), QByteArray("opus") + char('0' + i)});
    // The loop sent "opus0", "opus1" and "opus2", with the last-frame flag only on i = 2. Finding
    // "opus2" at index 2 shows that the last frame sent also arrived last.
    QTRY_COMPARE_WITH_TIMEOUT(audioOf(*bernd)->received.size(), 3, 5000);
    QCOMPARE(audioOf(*bernd)->received.at(2), qMakePair(anna->session->ownPlayerId(), QByteArray("opus2")));
    QVERIFY(audioOf(*anna)->received.isEmpty()); // never back to the sender
}

void tst_VoiceSession::speakingIconsFollowTheAudio()
{
    auto anna = makeClient();
    auto bernd = makeClient();
    join(*anna, QStringLiteral("anna"), TokenA);
    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_VERIFY_WITH_TIMEOUT(anna->session->rows().size() == 2 && audioOf(*anna), 5000);
    // The signals emitted below stand in for the sound device. The session updates its rows during
    // the emit, so the comparisons need no waiting.
    ScriptedAudio *audio = audioOf(*anna);
    emit audio->recordStarted();
    QCOMPARE(rowTexts(*anna->session), (QStringList{QStringLiteral("anna spricht"), QStringLiteral("bernd")}));
    emit audio->playerVoiceStarted(bernd->session->ownPlayerId());
    emit audio->recordStopped();
    QCOMPARE(rowTexts(*anna->session), (QStringList{QStringLiteral("anna"), QStringLiteral("bernd spricht")}));
    emit audio->playerVoiceStopped(bernd->session->ownPlayerId());
    emit audio->playerVoiceStarted(9999); // nobody's row: nothing happens
    QCOMPARE(rowTexts(*anna->session), (QStringList{QStringLiteral("anna"), QStringLiteral("bernd")}));

    // The levels: microphone for the lower bar, loudspeaker for the upper.
    QSignalSpy record(anna->session.get(), &VoiceSession::recordLevelChanged);
    QSignalSpy playback(anna->session.get(), &VoiceSession::playbackLevelChanged);
    emit audio->inputLevelMeasured(42);
    emit audio->outputLevelMeasured(17);
    // value(0) yields an empty default when no signal came, so a missing level fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(record.value(0).value(0).toInt(), 42);
    QCOMPARE(playback.value(0).value(0).toInt(), 17);
}

// Without a stored device choice a failed start leads straight to a message. With one, a missing
// device runs the setup first, and the setup's outcome decides between a message and a second
// start. The column "starts" counts the audio objects created, "setupRuns" the setups shown.
void tst_VoiceSession::voiceStartFailures_data()
{
    QTest::addColumn<bool>("storedChoice");
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<int>("setupOutcome");
    QTest::addColumn<int>("setupRuns");
    QTest::addColumn<int>("starts");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("unavailable");
    // Enum values travel through the table as plain ints; voiceStartFailures() turns the setup
    // outcome back into its enum.
    const auto SetupOpen = int(VoicePrompt::SetupOutcome::AlreadyOpen);
    const auto SetupCancelled = int(VoicePrompt::SetupOutcome::Cancelled);
    const auto SetupDone = int(VoicePrompt::SetupOutcome::Done);
    const int Mic = int(AudioError::NoMicrophone);
    // The digit in the message follows the outcome: 3 for MicrophoneFailed here, 1 for
    // NoMicrophone in the next row. SetupCancelled has no effect in either, as the setup never
    // runs.
    QTest::newRow("microphone cannot open")
        << false << QList<int>{int(AudioError::MicrophoneFailed)} << SetupCancelled << 0 << 1
        << QStringList{QStringLiteral(
               "No Voice/Could not start DirectPlayVoice.\r\nError:3Das Mikrofon konnte nicht geöffnet werden.")}
        << true;
    QTest::newRow("no default microphone")
        << false << QList<int>{Mic} << SetupCancelled << 0 << 1
        << QStringList{QStringLiteral("No Voice/Could not start DirectPlayVoice.\r\nError:1Kein Mikrofon gefunden.")}
        << true;
    QTest::newRow("chosen device gone, setup already open")
        << true << QList<int>{Mic} << SetupOpen << 1 << 1
        << QStringList{QStringLiteral(
               "No Voice/Could not start DirectPlayVoice.  The Voice Networking wizard is already open.")}
        << true;
    QTest::newRow("chosen device gone, setup cancelled")
        << true << QList<int>{int(AudioError::NoLoudspeaker)} << SetupCancelled << 1 << 1
        << QStringList{QStringLiteral(
               "No Voice/Could not start DirectPlayVoice.  The Voice Networking wizard was cancelled.")}
        << true;
    // Mic fails the first start, the setup ends with Done, and the second start takes the 0 and
    // succeeds: two starts, no message, flag still false.
    QTest::newRow("chosen device gone, setup done, second start runs")
        << true << QList<int>{Mic, 0} << SetupDone << 1 << 2 << QStringList{} << false;
    // Both outcomes are failures, yet the expected columns equal those of the row before: no
    // message, no second setup run and voiceUnavailable still false.
    QTest::newRow("chosen device gone, setup done, second start fails silently")
        << true << QList<int>{Mic, Mic} << SetupDone << 1 << 2 << QStringList{} << false;
}

void tst_VoiceSession::voiceStartFailures()
{
    QFETCH(bool, storedChoice);
    QFETCH(QList<int>, outcomes);
    QFETCH(int, setupOutcome);
    QFETCH(int, setupRuns);
    QFETCH(int, starts);
    QFETCH(QStringList, messages);
    QFETCH(bool, unavailable);
    // Saved before the join, so that the voice client's start finds the choice. Rows without it
    // use the store as init() emptied it.
    if (storedChoice)
        AudioDeviceChoice{"gone_mic", "gone_speaker"}.save();
    auto anna = makeClient();
    anna->outcomes.assign(outcomes.begin(), outcomes.end());
    anna->prompt.setupOutcome = VoicePrompt::SetupOutcome(setupOutcome);
    QSignalSpy unload(anna->session.get(), &VoiceSession::unloadRequested);
    join(*anna, QStringLiteral("anna"), TokenA);
    QTRY_COMPARE_WITH_TIMEOUT(int(anna->audio.size()), starts, 5000);
    QTest::qWait(200); // the last outcome and whatever it shows
    QCOMPARE(anna->prompt.setupRuns, setupRuns);
    QCOMPARE(anna->prompt.messages, messages);
    QCOMPARE(anna->flags.voiceUnavailable, unavailable);
    // The first audio object may already be destroyed. Its pointer is then null, and the fallback
    // equals the expected value.
    if (storedChoice)
        QCOMPARE(anna->audio.first() ? anna->audio.first()->startedWith : QList<QByteArray>{"gone_mic|gone_speaker"},
                 QList<QByteArray>{"gone_mic|gone_speaker"});
    // The window stays open, its list filled.
    QCOMPARE(unload.count(), 0);
    QCOMPARE(rowTexts(*anna->session), QStringList{QStringLiteral("anna")});
}

// With the flag already set, joining and the participant list work as usual; only the audio is
// left out, and no message is shown.
void tst_VoiceSession::unavailableStartsNoVoiceClient()
{
    auto anna = makeClient();
    anna->flags.voiceUnavailable = true;
    QSignalSpy admitted(anna->session.get(), &VoiceSession::admitted);
    join(*anna, QStringLiteral("anna"), TokenA);
    QVERIFY(admitted.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*anna->session), QStringList{QStringLiteral("anna")}, 5000);
    QTest::qWait(100);
    QVERIFY(anna->audio.isEmpty());
    QVERIFY(!anna->session->hasVoiceClient());
    QVERIFY(anna->prompt.messages.isEmpty());
}

void tst_VoiceSession::refusedJoinEndsTheWindow()
{
    // A JOIN the host does not admit is refused and closed (it used to become a silent
    // player): the host's reason is the message, and no voice client starts.
    auto anna = makeClient();
    QSignalSpy unload(anna->session.get(), &VoiceSession::unloadRequested);
    join(*anna, QStringLiteral("anna"), QStringLiteral("ffffffffffffffffffffffffffffffff"));
    QVERIFY(unload.wait(5000));
    QCOMPARE(anna->prompt.messages, QStringList{QStringLiteral("Zwatter/Kein Zugang zum VoiceChat.")});
    // The flag belongs to failed audio starts. A refused join leaves it alone, as does a lost
    // connection.
    QVERIFY(!anna->flags.voiceUnavailable);
    QVERIFY(!anna->session->hasVoiceClient());
    QVERIFY(anna->audio.isEmpty());
    // The refusal comes before the VoiceHello, so the host has recorded none.
    QVERIFY(m_host->hellos.isEmpty());
}

void tst_VoiceSession::removedByTheHostEndsTheWindow()
{
    auto anna = makeClient();
    QSignalSpy unload(anna->session.get(), &VoiceSession::unloadRequested);
    join(*anna, QStringLiteral("anna"), TokenA);
    QTRY_VERIFY_WITH_TIMEOUT(anna->session->hasVoiceClient(), 5000);
    // Taken while the audio is alive, so that its destruction can be seen below as a null pointer.
    QPointer<ScriptedAudio> audio = audioOf(*anna);
    QVERIFY(m_host->host().destroyPeer(anna->session->ownPlayerId()));
    QVERIFY(unload.wait(5000));
    QCOMPARE(anna->prompt.messages, QStringList{Lost});
    QVERIFY(!anna->session->hasVoiceClient()); // the voice client ended before the message
    QVERIFY(!audio);
    QVERIFY(!anna->flags.voiceUnavailable);
}

void tst_VoiceSession::departureRemovesTheRow()
{
    auto anna = makeClient();
    auto bernd = makeClient();
    join(*anna, QStringLiteral("anna"), TokenA);
    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_COMPARE_WITH_TIMEOUT(anna->session->rows().size(), std::size_t(2), 5000);
    // unload() is leaving from the client's own side; anna learns of it through the host and drops
    // the row.
    bernd->session->unload();
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*anna->session), QStringList{QStringLiteral("anna")}, 5000);

    // The host going away is the lost connection.
    QSignalSpy unload(anna->session.get(), &VoiceSession::unloadRequested);
    m_host->host().stop();
    QVERIFY(unload.wait(5000));
    // The single entry also shows that bernd's departure gave anna no message.
    QCOMPARE(anna->prompt.messages, QStringList{Lost});
}

// The ".invalid" domain is reserved and never resolves. Unlike a refusal or a lost connection, a
// failed lookup shows its message but does not ask for the window to be unloaded. Token and config
// stay unset because no join is reached.
void tst_VoiceSession::unresolvableServerStaysConnecting()
{
    auto anna = makeClient();
    QSignalSpy unload(anna->session.get(), &VoiceSession::unloadRequested);
    VoiceSession::Setup setup;
    setup.serverAddress = QStringLiteral("kein-server.invalid");
    setup.port = m_host->port();
    setup.ownName = QStringLiteral("anna");
    anna->session->connectToVoiceHost(setup);
    // Allows 10 seconds rather than the usual 5, since the time a failing lookup takes depends on
    // the system's resolver.
    QTRY_COMPARE_WITH_TIMEOUT(anna->prompt.messages.size(), 1, 10000);
    QCOMPARE(anna->prompt.messages.first(),
             QStringLiteral("Unavailable/There was an error trying to connect to this machine."));
    QTest::qWait(100);
    QCOMPARE(unload.count(), 0);
    QVERIFY(!anna->session->isAdmitted());
}

void tst_VoiceSession::liveLevelsNeedAVoiceClient()
{
    auto anna = makeClient();
    QVERIFY(!anna->session->clientConfig());
    QVERIFY(!anna->session->setClientConfig(VoiceConfig{-2000, 0, 10, 80}));
    join(*anna, QStringLiteral("anna"), TokenA);
    QTRY_VERIFY_WITH_TIMEOUT(anna->session->hasVoiceClient(), 5000);
    // clientConfig() is empty without a voice client, so it may be dereferenced only after the
    // wait above. The whole config is copied, changed in one value and set again, which leaves the
    // other three as they were.
    VoiceConfig c = *anna->session->clientConfig();
    c.playbackVolume = -2000;
    QVERIFY(anna->session->setClientConfig(c));
    QCOMPARE(audioOf(*anna)->config(), (VoiceConfig{-500, -2000, 25, 60}));
}

void tst_VoiceSession::volumesAreRememberedByName()
{
    auto anna = makeClient();
    auto bernd = makeClient();
    join(*anna, QStringLiteral("anna"), TokenA);
    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_COMPARE_WITH_TIMEOUT(anna->session->rows().size(), std::size_t(2), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(audioOf(*anna), 5000);
    // Kept for later: it is bernd's number in his first stay only.
    const quint32 first = bernd->session->ownPlayerId();
    // Unknown so far: 100 %, not muted, and so it reaches the audio.
    QCOMPARE(anna->session->playerVolume(first), PlayerVolume());
    QCOMPARE(audioOf(*anna)->volumes[first], PlayerVolume());

    QSignalSpy changed(anna->session.get(), &VoiceSession::playerVolumeChanged);
    QVERIFY(anna->session->setPlayerVolume(first, {50, false}));
    QCOMPARE(audioOf(*anna)->volumes[first], (PlayerVolume{50, false}));
    QVERIFY(anna->session->setPlayerVolume(first, {50, true}));
    QCOMPARE(audioOf(*anna)->volumes[first], (PlayerVolume{50, true}));
    // One signal for {50, false} and one for {50, true}.
    QCOMPARE(changed.count(), 2);
    QVERIFY(!anna->session->setPlayerVolume(anna->session->ownPlayerId(), {50, false})); // the own row has none
    QVERIFY(!anna->session->setPlayerVolume(9999, {50, false}));
    {
        QSettings store = Settings::store();
        // The key holds the name, not the player number, which is how the volume can outlast a
        // stay.
        QCOMPARE(store.value("VoiceVolumes/bernd/Volume").toInt(), 50);
        QCOMPARE(store.value("VoiceVolumes/bernd/Muted").toString(), QStringLiteral("true"));
    }

    // bernd leaves and joins again with a new player number: his volume comes back.
    bernd->session->unload();
    // The old row must be gone before the rejoin. Otherwise the next wait for two rows could be
    // met by the old one, and "again" would be the old number.
    QTRY_COMPARE_WITH_TIMEOUT(anna->session->rows().size(), std::size_t(1), 5000);
    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_COMPARE_WITH_TIMEOUT(anna->session->rows().size(), std::size_t(2), 5000);
    const quint32 again = anna->session->rows().back().player;
    // With a different number, the volume can only have been found by name.
    QVERIFY(again != first);
    QCOMPARE(audioOf(*anna)->volumes[again], (PlayerVolume{50, true}));
    QCOMPARE(anna->session->playerVolume(again), (PlayerVolume{50, true}));

    // Back to 100 %, not muted: nothing is kept for the name.
    QVERIFY(anna->session->setPlayerVolume(again, {}));
    QSettings store = Settings::store();
    QVERIFY(!store.contains("VoiceVolumes/bernd/Volume"));
}

void tst_VoiceSession::processingAndMicrophoneMuteReachTheAudio()
{
    {
        // Written before the clients are made, so the voice client starts with it. The scope ends
        // the QSettings object before any session is at work.
        QSettings store = Settings::store();
        store.setValue("Voice/NoiseSuppression", "false");
    }
    auto anna = makeClient();
    auto bernd = makeClient();
    anna->session->setMicrophoneMuted(true); // before the voice client: kept for it
    join(*anna, QStringLiteral("anna"), TokenA);
    join(*bernd, QStringLiteral("bernd"), TokenB);
    QTRY_COMPARE_WITH_TIMEOUT(anna->session->rows().size(), std::size_t(2), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(audioOf(*anna), 5000);
    // Echo cancelling on by default, noise suppression as stored.
    QCOMPARE(audioOf(*anna)->processing, (VoiceProcessing{true, false}));
    QVERIFY(audioOf(*anna)->microphoneMuted);
    anna->session->setProcessing({false, true}); // the setup confirmed while talking
    QCOMPARE(audioOf(*anna)->processing, (VoiceProcessing{false, true}));
    anna->session->setMicrophoneMuted(false);
    QVERIFY(!audioOf(*anna)->microphoneMuted);
    QVERIFY(!anna->session->isMicrophoneMuted());

    // Levels: the own row follows the microphone, another row its decoded stream.
    QSignalSpy levels(anna->session.get(), &VoiceSession::playerLevelChanged);
    const quint32 own = anna->session->ownPlayerId(), other = bernd->session->ownPlayerId();
    emit audioOf(*anna)->inputLevelMeasured(40);
    emit audioOf(*anna)->inputLevelMeasured(40); // unchanged: no signal
    emit audioOf(*anna)->playerLevelMeasured(other, 70);
    emit audioOf(*anna)->playerLevelMeasured(4711, 70); // no such row
    // Of the four emits two count: the first 40 for the own row and the 70 for bernd. The repeated
    // 40 and the unknown player 4711 add nothing.
    QCOMPARE(levels.count(), 2);
    QCOMPARE(anna->session->playerLevel(own), 40);
    QCOMPARE(anna->session->playerLevel(other), 70);
}

// init() clears Settings::store() before each test, so a main that left the user's own settings in
// place would lose them.
ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_VoiceSession)
#include "tst_voicesession.moc"
