// SPDX-License-Identifier: GPL-3.0-or-later
// The audio engine between two instances, through an in-process link that loses,
// delays and reorders frames from a fixed seed: tone in, tone out; voice activation;
// speaking events; live configuration; mixing.
#include "platform/voice/audio/audioengine.h"
#include "tests/support/tonesignal.h"

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {
constexpr int N = VoiceAudioFormat::FrameSamples;
constexpr quint32 Talker = 7;

// Delivers packets after a random delay (whole 20 ms ticks) or not at all.
class LossyLink
{
public:
    LossyLink(unsigned seed, double loss, int maxDelayTicks) : m_rng(seed), m_loss(loss), m_maxDelay(maxDelayTicks) {}
    void send(int now, const VoicePacket &p)
    {
        ++m_sent;
        if (std::uniform_real_distribution<double>(0, 1)(m_rng) < m_loss)
            return;
        const int delay = std::uniform_int_distribution<int>(0, m_maxDelay)(m_rng);
        m_queue.push_back({now + delay, m_order++, p});
    }
    // Packets due by `now`, by due time; equal due times in random order (reordering).
    std::vector<VoicePacket> due(int now)
    {
        std::vector<Item> ready;
        auto it = std::stable_partition(m_queue.begin(), m_queue.end(), [&](const Item &i) { return i.due > now; });
        ready.assign(it, m_queue.end());
        m_queue.erase(it, m_queue.end());
        std::shuffle(ready.begin(), ready.end(), m_rng);
        std::stable_sort(ready.begin(), ready.end(), [](const Item &a, const Item &b) { return a.due < b.due; });
        std::vector<VoicePacket> out;
        for (const Item &i : ready)
            out.push_back(i.packet);
        return out;
    }
    int sent() const { return m_sent; }

private:
    struct Item
    {
        int due;
        int order;
        VoicePacket packet;
    };
    std::mt19937 m_rng;
    double m_loss;
    int m_maxDelay;
    std::vector<Item> m_queue;
    int m_order = 0;
    int m_sent = 0;
};

// Sender -> link -> receiver, one 20 ms tick at a time; `input(tick)` gives the
// sender's microphone frame. Returns what the receiver played.
template <typename Input>
std::vector<qint16> run(AudioEngine &sender, AudioEngine &receiver, LossyLink &link, int ticks, Input input)
{
    std::vector<qint16> played(std::size_t(ticks) * N);
    int now = 0;
    QObject context;
    QObject::connect(&sender, &AudioEngine::packetReady, &context, [&](const VoicePacket &p) { link.send(now, p); });
    for (now = 0; now < ticks; ++now) {
        const std::vector<qint16> frame = input(now);
        sender.processCapture(frame.data());
        for (const VoicePacket &p : link.due(now))
            receiver.receivePacket(Talker, p);
        receiver.renderPlayback(played.data() + std::size_t(now) * N);
    }
    return played;
}

auto toneFrames(double hz, double amplitude, int from, int to)
{
    return [=](int tick) {
        if (tick < from || tick >= to)
            return std::vector<qint16>(N, 0);
        return ToneSignal::sine(hz, amplitude, long(tick) * N, N);
    };
}

double toneDb(const std::vector<qint16> &s, int fromTick, int toTick, double hz)
{
    const double a = ToneSignal::toneAmplitude(s.data() + std::size_t(fromTick) * N, (toTick - fromTick) * N, hz);
    return 20 * std::log10(std::max(a, 1e-9));
}

// Runs of 10 ms blocks in [fromTick, toTick) whose level is `belowDb` under the
// expected one: the longest in milliseconds, and how much of the time they cover.
struct Gaps
{
    int longestMs = 0;
    double share = 0;
};
Gaps findGaps(const std::vector<qint16> &s, int fromTick, int toTick, double expectedDb, double belowDb)
{
    Gaps g;
    int run = 0, quiet = 0, blocks = 0;
    for (std::size_t i = std::size_t(fromTick) * N; i + 480 <= std::size_t(toTick) * N; i += 480, ++blocks) {
        if (ToneSignal::rmsDbfs(s.data() + i, 480) < expectedDb - belowDb) {
            ++quiet;
            g.longestMs = std::max(g.longestMs, ++run * 10);
        } else {
            run = 0;
        }
    }
    g.share = blocks ? double(quiet) / blocks : 0;
    return g;
}

const double ToneAmplitude = 0.25;
const double ToneRmsDb = 20 * std::log10(ToneAmplitude / std::sqrt(2.0)); // -15.05
} // namespace

class tst_AudioEngine : public QObject
{
    Q_OBJECT
private slots:
    void toneArrivesAtItsLevel_data();
    void toneArrivesAtItsLevel();
    void lossAndJitterLeaveNoLongGap_data();
    void lossAndJitterLeaveNoLongGap();
    void recordStartAndStopFollowTheTone();
    void silenceSendsNothing();
    void levelsEveryFrame();
    void liveConfigurationAppliesFromTheNextFrame();
    void removedPlayerStopsSpeaking();
    void mixesTwoTalkers();
    void playerVolumeActsOnOneTalker_data();
    void playerVolumeActsOnOneTalker();
    void playerLevelsFollowTheDecodedStream();
    void mutedMicrophoneEndsTheSpurt();
};

void tst_AudioEngine::toneArrivesAtItsLevel_data()
{
    QTest::addColumn<int>("playbackVolume");
    QTest::addColumn<double>("dropDb");
    QTest::newRow("volume 0") << 0 << 0.0;
    QTest::newRow("volume -2000") << -2000 << 20.0;
}

void tst_AudioEngine::toneArrivesAtItsLevel()
{
    QFETCH(int, playbackVolume);
    QFETCH(double, dropDb);
    AudioEngine a, b;
    VoiceConfig c = b.config();
    c.playbackVolume = playbackVolume;
    b.setConfig(c);
    LossyLink link(1, 0.0, 0);
    const auto out = run(a, b, link, 100, toneFrames(1000, ToneAmplitude, 0, 80));
    QCOMPARE(ToneSignal::dominantHz(out.data() + 20 * N, 50 * N, 200, 4000), 1000.0);
    const double level = toneDb(out, 20, 70, 1000);
    QVERIFY2(std::abs(level - (ToneRmsDb - dropDb)) < 1.0, qPrintable(QString::number(level)));
}

void tst_AudioEngine::lossAndJitterLeaveNoLongGap_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<double>("loss");
    QTest::addColumn<int>("maxDelayTicks");
    QTest::newRow("10 % loss, seed 1") << 1u << 0.10 << 0;
    QTest::newRow("10 % loss, seed 2") << 2u << 0.10 << 0;
    QTest::newRow("10 % loss, 60 ms jitter, seed 3") << 3u << 0.10 << 3;
    QTest::newRow("10 % loss, 60 ms jitter, seed 4") << 4u << 0.10 << 3;
    QTest::newRow("10 % loss, 60 ms jitter, seed 6") << 6u << 0.10 << 3;
    QTest::newRow("no loss, 60 ms jitter, seed 5") << 5u << 0.0 << 3;
}

void tst_AudioEngine::lossAndJitterLeaveNoLongGap()
{
    QFETCH(unsigned, seed);
    QFETCH(double, loss);
    QFETCH(int, maxDelayTicks);
    AudioEngine a, b;
    LossyLink link(seed, loss, maxDelayTicks);
    QSignalSpy started(&b, &AudioEngine::playerVoiceStarted);
    QSignalSpy stopped(&b, &AudioEngine::playerVoiceStopped);
    const int toneEnd = 500; // 10 s of voice
    auto input = [](int tick) {
        return tick < toneEnd ? ToneSignal::voiced(0.4, long(tick) * N, N) : std::vector<qint16>(N, 0);
    };
    const auto out = run(a, b, link, toneEnd + 40, input);
    const auto reference = ToneSignal::voiced(0.4, 0, 48000);
    const double expectedDb = ToneSignal::rmsDbfs(reference.data(), 48000);

    // One spurt on both sides, whatever got lost in between.
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toUInt(), Talker);
    QCOMPARE(stopped.count(), 1);
    // After the buffer settled: the voice at its level, and no gap over 60 ms.
    const double level = ToneSignal::rmsDbfs(out.data() + 50 * N, 400 * N);
    QVERIFY2(std::abs(level - expectedDb) < 1.5, qPrintable(QString::number(level)));
    // FEC and concealment fill nearly every lost frame.
    const Gaps gaps = findGaps(out, 50, toneEnd - 10, expectedDb, 12.0);
    QVERIFY2(gaps.longestMs <= 60, qPrintable(QString::number(gaps.longestMs)));
    QVERIFY2(gaps.share < 0.01, qPrintable(QString::number(gaps.share)));
    // The measured loss reaches the encoder's FEC setting (held within 5-25 %).
    if (loss > 0) {
        QVERIFY2(std::abs(b.measuredLossPercent() - loss * 100) < 6,
                 qPrintable(QString::number(b.measuredLossPercent())));
        QVERIFY(b.encoderExpectedLoss() >= 5 && b.encoderExpectedLoss() <= 25);
    } else {
        QCOMPARE(b.encoderExpectedLoss(), 5);
    }
}

void tst_AudioEngine::recordStartAndStopFollowTheTone()
{
    AudioEngine a, b;
    QSignalSpy recordStart(&a, &AudioEngine::recordStarted);
    QSignalSpy recordStop(&a, &AudioEngine::recordStopped);
    QList<VoicePacket> packets;
    QList<int> startsBefore; // RecordStart comes before the first frame of its spurt
    connect(&a, &AudioEngine::packetReady, this, [&](const VoicePacket &p) {
        packets << p;
        startsBefore << int(recordStart.count());
    });
    LossyLink link(9, 0.0, 0);
    // Two spurts: ticks 10-29 and 60-69, with silence after each.
    auto input = [](int tick) {
        const bool loud = (tick >= 10 && tick < 30) || (tick >= 60 && tick < 70);
        return loud ? ToneSignal::sine(1000, ToneAmplitude, long(tick) * N, N) : std::vector<qint16>(N, 0);
    };
    QSignalSpy playerStart(&b, &AudioEngine::playerVoiceStarted);
    QSignalSpy playerStop(&b, &AudioEngine::playerVoiceStopped);
    run(a, b, link, 45, input);
    QCOMPARE(recordStart.count(), 1);
    QCOMPARE(recordStop.count(), 1);
    QVERIFY(!a.isRecording());
    // The tone's 20 frames and the 200 ms hold; the sequence counts every frame.
    QCOMPARE(packets.size(), 30);
    QCOMPARE(startsBefore, QList<int>(30, 1));
    QCOMPARE(packets.first().sequence, 10u);
    QCOMPARE(packets.last().sequence, 39u);
    for (int i = 0; i < packets.size(); ++i)
        QCOMPARE(bool(packets[i].flags & VoiceFlagLastFrame), i == packets.size() - 1);
    packets.clear();
    startsBefore.clear();
    run(a, b, link, 40, [&](int tick) { return input(tick + 45); });
    QCOMPARE(recordStart.count(), 2);
    QCOMPARE(recordStop.count(), 2);
    QCOMPARE(packets.size(), 20);
    QCOMPARE(packets.first().sequence, 60u);
    QCOMPARE(startsBefore, QList<int>(20, 2));
    // The receiver saw both spurts start and end.
    QCOMPARE(playerStart.count(), 2);
    QCOMPARE(playerStop.count(), 2);
}

void tst_AudioEngine::silenceSendsNothing()
{
    AudioEngine a;
    QSignalSpy packets(&a, &AudioEngine::packetReady);
    QSignalSpy recordStart(&a, &AudioEngine::recordStarted);
    // Quiet noise just below the default threshold (10 = -54 dBFS) is silence too.
    std::mt19937 rng(3);
    std::vector<qint16> frame(N);
    for (int f = 0; f < 100; ++f) {
        for (auto &s : frame)
            s = qint16(std::uniform_int_distribution<int>(-50, 50)(rng));
        a.processCapture(frame.data());
    }
    QCOMPARE(packets.count(), 0);
    QCOMPARE(recordStart.count(), 0);
}

void tst_AudioEngine::levelsEveryFrame()
{
    AudioEngine a, b;
    QSignalSpy in(&a, &AudioEngine::inputLevelMeasured);
    QSignalSpy out(&b, &AudioEngine::outputLevelMeasured);
    QSignalSpy quietOut(&a, &AudioEngine::outputLevelMeasured);
    LossyLink link(2, 0.0, 0);
    run(a, b, link, 50, toneFrames(1000, 0.5, 0, 50));
    std::vector<qint16> frame(N);
    a.renderPlayback(frame.data());
    QCOMPARE(in.count(), 50);
    QCOMPARE(out.count(), 50);
    // A -6 dBFS peak is level 90 on the way in and close to it on the way out.
    QCOMPARE(in.last().at(0).toInt(), 90);
    QVERIFY2(std::abs(out.last().at(0).toInt() - 90) <= 3, qPrintable(out.last().at(0).toString()));
    QCOMPARE(quietOut.count(), 1);
    QCOMPARE(quietOut.last().at(0).toInt(), 0);
}

void tst_AudioEngine::liveConfigurationAppliesFromTheNextFrame()
{
    AudioEngine a, b;
    QSignalSpy level(&a, &AudioEngine::inputLevelMeasured);
    QSignalSpy stop(&a, &AudioEngine::recordStopped);
    const auto tone = ToneSignal::sine(1000, 0.5, 0, N);
    a.processCapture(tone.data());
    QCOMPARE(level.last().at(0).toInt(), 90);
    QVERIFY(a.isRecording());

    // Record volume -2000: the same tone is 20 dB (33 level points) lower at once.
    VoiceConfig c = a.config();
    c.recordVolume = -2000;
    a.setConfig(c);
    QCOMPARE(a.config().recordVolume, -2000);
    QCOMPARE(a.config().threshold, 10);
    a.processCapture(tone.data());
    QCOMPARE(level.last().at(0).toInt(), 57);

    // A threshold above that level ends the spurt after the hold.
    c.threshold = 60;
    a.setConfig(c);
    for (int f = 0; f < 10; ++f)
        a.processCapture(tone.data());
    QCOMPARE(stop.count(), 1);

    // Muted: nothing reaches the level meter or the encoder.
    c.recordVolume = -10000;
    c.threshold = 0;
    a.setConfig(c);
    a.processCapture(tone.data());
    QCOMPARE(level.last().at(0).toInt(), 0);
    QVERIFY(!a.isRecording());

    // Playback volume changes the very next rendered frame.
    AudioEngine talker;
    LossyLink link(4, 0.0, 0);
    VoiceConfig bc = b.config();
    QSignalSpy outLevel(&b, &AudioEngine::outputLevelMeasured);
    run(talker, b, link, 30, toneFrames(1000, 0.5, 0, 200));
    const int loud = outLevel.last().at(0).toInt();
    bc.playbackVolume = -2000;
    b.setConfig(bc);
    run(talker, b, link, 1, toneFrames(1000, 0.5, 0, 200));
    QVERIFY2(std::abs(loud - outLevel.last().at(0).toInt() - 33) <= 2, qPrintable(outLevel.last().at(0).toString()));
    // Quality changes the encoder's bit rate and the buffers at once.
    bc.quality = 100;
    b.setConfig(bc);
    QCOMPARE(b.encoderBitrate(), 32000);
}

void tst_AudioEngine::removedPlayerStopsSpeaking()
{
    AudioEngine a, b;
    LossyLink link(5, 0.0, 0);
    QSignalSpy started(&b, &AudioEngine::playerVoiceStarted);
    QSignalSpy stopped(&b, &AudioEngine::playerVoiceStopped);
    run(a, b, link, 20, toneFrames(1000, ToneAmplitude, 0, 100));
    QCOMPARE(started.count(), 1);
    b.removePlayer(Talker);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toUInt(), Talker);
    b.removePlayer(Talker); // unknown now: nothing
    std::vector<qint16> frame(N, 1);
    b.renderPlayback(frame.data());
    QCOMPARE(*std::max_element(frame.begin(), frame.end()), qint16(0));
    QCOMPARE(stopped.count(), 1);
}

void tst_AudioEngine::mixesTwoTalkers()
{
    AudioEngine one, two, listener;
    QSignalSpy started(&listener, &AudioEngine::playerVoiceStarted);
    connect(&one, &AudioEngine::packetReady, &listener, [&](const VoicePacket &p) { listener.receivePacket(1, p); });
    connect(&two, &AudioEngine::packetReady, &listener, [&](const VoicePacket &p) { listener.receivePacket(2, p); });
    std::vector<qint16> out(std::size_t(60) * N);
    for (int t = 0; t < 60; ++t) {
        one.processCapture(ToneSignal::sine(600, 0.2, long(t) * N, N).data());
        two.processCapture(ToneSignal::sine(1500, 0.2, long(t) * N, N).data());
        listener.renderPlayback(out.data() + std::size_t(t) * N);
    }
    QCOMPARE(started.count(), 2);
    const double expected = 20 * std::log10(0.2 / std::sqrt(2.0));
    for (double hz : {600.0, 1500.0}) {
        const double level = toneDb(out, 20, 60, hz);
        QVERIFY2(std::abs(level - expected) < 1.5, qPrintable(QString::number(hz) + ": " + QString::number(level)));
    }
}

void tst_AudioEngine::playerVolumeActsOnOneTalker_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<double>("changeDb"); // of talker 1; NAN: silent
    QTest::newRow("100 %") << 100 << false << 0.0;
    QTest::newRow("50 %") << 50 << false << -6.02;
    QTest::newRow("200 %") << 200 << false << 6.02;
    QTest::newRow("0 %") << 0 << false << double(NAN);
    QTest::newRow("Stumm keeps its percentage") << 150 << true << double(NAN);
}

void tst_AudioEngine::playerVolumeActsOnOneTalker()
{
    QFETCH(int, percent);
    QFETCH(bool, muted);
    QFETCH(double, changeDb);
    AudioEngine one, two, listener;
    // Set before the talker's first frame: it holds from that frame on.
    listener.setPlayerVolume(1, PlayerVolume{percent, muted});
    QCOMPARE(listener.playerVolume(1), (PlayerVolume{percent, muted}));
    connect(&one, &AudioEngine::packetReady, &listener, [&](const VoicePacket &p) { listener.receivePacket(1, p); });
    connect(&two, &AudioEngine::packetReady, &listener, [&](const VoicePacket &p) { listener.receivePacket(2, p); });
    std::vector<qint16> out(std::size_t(60) * N);
    for (int t = 0; t < 60; ++t) {
        one.processCapture(ToneSignal::sine(600, 0.1, long(t) * N, N).data());
        two.processCapture(ToneSignal::sine(1500, 0.1, long(t) * N, N).data());
        listener.renderPlayback(out.data() + std::size_t(t) * N);
    }
    const double expected = 20 * std::log10(0.1 / std::sqrt(2.0));
    const double other = toneDb(out, 20, 60, 1500);
    QVERIFY2(std::abs(other - expected) < 1.5, qPrintable(QString::number(other)));
    const double level = toneDb(out, 20, 60, 600);
    if (std::isnan(changeDb))
        QVERIFY2(level < -90, qPrintable(QString::number(level)));
    else
        QVERIFY2(std::abs(level - (expected + changeDb)) < 1.5, qPrintable(QString::number(level)));
    listener.removePlayer(1); // the volume goes with the player
    QCOMPARE(listener.playerVolume(1), PlayerVolume());
}

void tst_AudioEngine::playerLevelsFollowTheDecodedStream()
{
    AudioEngine one, two, listener;
    listener.setPlayerVolume(2, PlayerVolume{100, true}); // a muted talker still shows its level
    QSignalSpy levels(&listener, &AudioEngine::playerLevelMeasured);
    connect(&one, &AudioEngine::packetReady, &listener, [&](const VoicePacket &p) { listener.receivePacket(1, p); });
    connect(&two, &AudioEngine::packetReady, &listener, [&](const VoicePacket &p) { listener.receivePacket(2, p); });
    std::vector<qint16> frame(N);
    std::map<quint32, int> last;
    auto collect = [&] {
        for (const auto &args : std::as_const(levels))
            last[args.at(0).toUInt()] = args.at(1).toInt();
        levels.clear();
    };
    for (int t = 0; t < 40; ++t) {
        one.processCapture(ToneSignal::sine(600, 0.5, long(t) * N, N).data());
        two.processCapture(ToneSignal::sine(1500, 0.1, long(t) * N, N).data());
        listener.renderPlayback(frame.data());
    }
    collect();
    // -6 dBFS peak is 90, -20 dBFS is 67 (the codec may move them a little).
    QVERIFY2(std::abs(last[1] - 90) <= 3, qPrintable(QString::number(last[1])));
    QVERIFY2(std::abs(last[2] - 67) <= 3, qPrintable(QString::number(last[2])));
    // Only changes are sent: a steady tone sends far fewer than one per frame.
    for (int t = 0; t < 40; ++t) {
        one.processCapture(std::vector<qint16>(N, 0).data());
        two.processCapture(std::vector<qint16>(N, 0).data());
        listener.renderPlayback(frame.data());
    }
    collect();
    QCOMPARE(last[1], 0);
    QCOMPARE(last[2], 0);
}

void tst_AudioEngine::mutedMicrophoneEndsTheSpurt()
{
    AudioEngine a;
    QSignalSpy packets(&a, &AudioEngine::packetReady);
    QSignalSpy stopped(&a, &AudioEngine::recordStopped);
    QSignalSpy levels(&a, &AudioEngine::inputLevelMeasured);
    for (int t = 0; t < 10; ++t)
        a.processCapture(ToneSignal::sine(1000, 0.5, long(t) * N, N).data());
    QCOMPARE(packets.count(), 10);
    a.setMicrophoneMuted(true);
    QVERIFY(a.isMicrophoneMuted());
    for (int t = 10; t < 60; ++t)
        a.processCapture(ToneSignal::sine(1000, 0.5, long(t) * N, N).data());
    // The hold time goes out as silence, its last frame flagged; then nothing.
    QCOMPARE(packets.count(), 10 + VoiceActivity::HoldMs / VoiceAudioFormat::FrameMs);
    QVERIFY(packets.last().at(0).value<VoicePacket>().flags & VoiceFlagLastFrame);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(levels.last().at(0).toInt(), 0);
    a.setMicrophoneMuted(false);
    a.processCapture(ToneSignal::sine(1000, 0.5, 60L * N, N).data());
    QCOMPARE(packets.count(), 11 + VoiceActivity::HoldMs / VoiceAudioFormat::FrameMs);
}

QTEST_GUILESS_MAIN(tst_AudioEngine)
#include "tst_audioengine.moc"
