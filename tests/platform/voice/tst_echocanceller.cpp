// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone's clean-up on its own, in a simulated room: the loudspeaker's melody
// comes back into the microphone 50 ms later and 6 dB weaker while the near talker
// speaks other tones; and each participant's volume stage.
#include "platform/voice/audio/echocanceller.h"
#include "platform/voice/audio/playervolume.h"
#include "platform/voice/audio/voicepacket.h"
#include "tests/support/tonesignal.h"

#include <QtTest>
#include <cmath>
#include <random>
#include <vector>

namespace {
// Runs synthetic sound through the microphone clean-up and the per-player volume and measures what
// is left. For the echo tests, runRoom() plays a far signal, mixes its delayed copy with near
// speech and noise, and passes each frame through one EchoCanceller, first playback() and then
// capture(). The result is the power at the far and near tones, which a run with cancelling and
// one without can be compared by. Processing happens in place, so tests keep an untouched copy or
// measure beforehand.
constexpr int N = VoiceAudioFormat::FrameSamples;
// No far tone equals a near tone. That is what lets the power at each set of frequencies stand for
// echo or near talker alone.
const std::vector<double> FarTones{440, 620, 880, 1240};
const std::vector<double> NearTones{1700, 2300};

struct RoomResult
{
    double echoPower = 0; ///< at the far end's tones, over the last 2 s
    double nearPower = 0; ///< at the near talker's tones, over the last 2 s
};

// Six seconds of double talk through the canceller.
RoomResult runRoom(const VoiceProcessing &processing)
{
    constexpr int Ticks = 300;
    // At 48 samples per millisecond this is 2400 samples, or two and a half frames, so the echo
    // always reads samples that were already played.
    constexpr int DelaySamples = 50 * 48;
    EchoCanceller canceller;
    canceller.setProcessing(processing);
    std::vector<qint16> played(std::size_t(Ticks) * N);
    std::vector<qint16> sent(std::size_t(Ticks) * N);
    // The fixed seed gives every run the same noise, so two runs differ only by their processing
    // settings.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 30.0);
    for (int t = 0; t < Ticks; ++t) {
        const auto far = ToneSignal::toneSequence(FarTones, 150, 0.25, long(t) * N, N);
        std::copy(far.begin(), far.end(), played.begin() + std::ptrdiff_t(t) * N);
        canceller.playback(far.data());
        const auto near = ToneSignal::toneSequence(NearTones, 250, 0.1, long(t) * N, N);
        // Points straight into sent, so after capture() that buffer holds the cleaned signal, not
        // the raw microphone.
        qint16 *mic = sent.data() + std::size_t(t) * N;
        for (int i = 0; i < N; ++i) {
            // Negative until the first played sample has crossed the room: at t = 2 and i = 480, n
            // is 1920 + 480 - 2400 = 0 and the echo begins.
            const long n = long(t) * N + i - DelaySamples;
            const double echo = n >= 0 ? 0.5 * played[std::size_t(n)] : 0.0;
            mic[i] = qint16(std::clamp(std::lround(echo + near[std::size_t(i)] + noise(rng)), -32768L, 32767L));
        }
        canceller.capture(mic);
    }
    // Only the last 100 of 300 frames count, which gives the canceller four seconds to adapt
    // before anything is measured.
    const qint16 *tail = sent.data() + std::size_t(Ticks - 100) * N;
    return {ToneSignal::tonesPower(tail, 100 * N, FarTones), ToneSignal::tonesPower(tail, 100 * N, NearTones)};
}

double db(double ratio)
{
    // The factor is 10 because the ratios are of powers, not amplitudes. The floor keeps the
    // logarithm finite: a ratio of 0 gives -200 dB.
    return 10 * std::log10(std::max(ratio, 1e-20));
}
} // namespace

class tst_EchoCanceller : public QObject
{
    Q_OBJECT
private slots:
    void echoIsTakenOutAndTheNearTalkerSurvives_data();
    void echoIsTakenOutAndTheNearTalkerSurvives();
    void offLeavesTheFrameAsItIs();
    void noiseIsSuppressed();
    void playerVolume_data();
    void playerVolume();
    void amplifiedPeaksBendInsteadOfClipping();
};

void tst_EchoCanceller::echoIsTakenOutAndTheNearTalkerSurvives_data()
{
    QTest::addColumn<bool>("noiseSuppression");
    QTest::newRow("canceller alone") << false;
    QTest::newRow("with noise suppression") << true;
}

void tst_EchoCanceller::echoIsTakenOutAndTheNearTalkerSurvives()
{
    QFETCH(bool, noiseSuppression);
    // Noise suppression is the same in both runs, so the difference between them comes from the
    // echo canceller alone.
    const RoomResult off = runRoom({false, noiseSuppression});
    const RoomResult on = runRoom({true, noiseSuppression});
    const double erle = db(off.echoPower / on.echoPower);
    // The ratio is the other way round from the line above: here a negative result means the near
    // talker became quieter.
    const double near = db(on.nearPower / off.nearPower);
    qInfo("echo return loss enhancement %.1f dB, near talker %+.1f dB", erle, near);
    // 20 dB means that at most a hundredth of the echo power remains.
    QVERIFY2(erle >= 20, qPrintable(QString::number(erle)));
    QVERIFY2(std::abs(near) <= 3, qPrintable(QString::number(near)));
}

void tst_EchoCanceller::offLeavesTheFrameAsItIs()
{
    EchoCanceller canceller;
    const auto tone = ToneSignal::sine(1000, 0.3, 0, N);
    auto frame = tone;
    canceller.playback(tone.data());
    canceller.capture(frame.data());
    QCOMPARE(frame, tone);
    // Switched on and off again: plain once more.
    canceller.setProcessing({true, true});
    canceller.capture(frame.data());
    canceller.setProcessing({false, false});
    // The capture with processing on may have changed the buffer, so the comparison starts again
    // from the original tone.
    frame = tone;
    canceller.capture(frame.data());
    QCOMPARE(frame, tone);
}

void tst_EchoCanceller::noiseIsSuppressed()
{
    EchoCanceller canceller;
    canceller.setProcessing({false, true});
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 300.0); // about -40 dBFS
    std::vector<qint16> frame(N);
    double inDb = 0, outDb = 0;
    for (int t = 0; t < 150; ++t) {
        for (auto &s : frame)
            s = qint16(std::lround(noise(rng)));
        // Both levels are overwritten on each pass, so only the last of the 150 frames is judged,
        // after three seconds for the suppressor to settle.
        inDb = ToneSignal::rmsDbfs(frame.data(), N);
        canceller.capture(frame.data());
        outDb = ToneSignal::rmsDbfs(frame.data(), N);
    }
    QVERIFY2(outDb < inDb - 10, qPrintable(QString("%1 -> %2").arg(inDb).arg(outDb)));
}

void tst_EchoCanceller::playerVolume_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<double>("changeDb"); // NAN: silence
    QTest::newRow("100 % is exact") << 100 << false << 0.0;
    QTest::newRow("50 %") << 50 << false << -6.02;
    QTest::newRow("25 %") << 25 << false << -12.04;
    // The tone's amplitude of 0.2 doubles to 0.4, which is still low enough for a plain gain of 20
    // * log10(2) = 6.02 dB.
    QTest::newRow("200 % below the knee") << 200 << false << 6.02;
    QTest::newRow("above 200 % is 200 %") << 500 << false << 6.02;
    QTest::newRow("0 %") << 0 << false << double(NAN);
    QTest::newRow("Stumm") << 100 << true << double(NAN);
}

void tst_EchoCanceller::playerVolume()
{
    QFETCH(int, percent);
    QFETCH(bool, muted);
    QFETCH(double, changeDb);
    const auto tone = ToneSignal::sine(1000, 0.2, 0, N);
    auto frame = tone;
    PlayerVolume{percent, muted}.apply(frame.data(), N);
    // NAN compares unequal even to itself, so the marker for silence has to be found with isnan.
    if (std::isnan(changeDb)) {
        QCOMPARE(*std::max_element(frame.begin(), frame.end()), qint16(0));
        QCOMPARE(*std::min_element(frame.begin(), frame.end()), qint16(0));
        return;
    }
    // At 100 % the samples must match bit for bit; the tolerance below would let rounding changes
    // through.
    if (percent == 100)
        QCOMPARE(frame, tone);
    const double change = ToneSignal::rmsDbfs(frame.data(), N) - ToneSignal::rmsDbfs(tone.data(), N);
    QVERIFY2(std::abs(change - changeDb) < 0.05, qPrintable(QString::number(change)));
}

void tst_EchoCanceller::amplifiedPeaksBendInsteadOfClipping()
{
    // A -3 dBFS tone at 200 %: nothing is cut flat at full scale, the order of the
    // samples is kept, and it is still louder than before.
    const auto tone = ToneSignal::sine(1000, 0.7, 0, N);
    auto frame = tone;
    PlayerVolume{200, false}.apply(frame.data(), N);
    const int fullScale =
        int(std::count_if(frame.begin(), frame.end(), [](qint16 s) { return std::abs(int(s)) >= 32767; }));
    QCOMPARE(fullScale, 0);
    // Neighbours must rise and fall together before and after. Ties are allowed, since bending and
    // rounding can map two different samples to one value.
    for (int i = 1; i < N; ++i)
        QVERIFY((tone[i] > tone[i - 1]) == (frame[i] > frame[i - 1]) || tone[i] == tone[i - 1]
                || frame[i] == frame[i - 1]);
    // Plain doubling would add 6.02 dB, but 0.7 * 2 = 1.4 exceeds full scale, so the bent peaks
    // take up part of the gain.
    QVERIFY(ToneSignal::rmsDbfs(frame.data(), N) > ToneSignal::rmsDbfs(tone.data(), N) + 2);
}

QTEST_GUILESS_MAIN(tst_EchoCanceller)
#include "tst_echocanceller.moc"
