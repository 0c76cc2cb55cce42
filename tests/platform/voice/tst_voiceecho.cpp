// SPDX-License-Identifier: GPL-3.0-or-later
// Echo cancelling and each participant's volume on real devices (tests/support/run-audio.sh).
// The echo rig: client A plays on "spk_echo", which a PulseAudio loopback (50 ms, the
// sink at -6 dB; its rate held fixed, as a room's path does not drift) carries into "inject", what A's microphone
// "mic_probe" hears; client B talks on its own microphone "mic_b_probe" and A plays B. A speaks other tones at the same
// time; what A sends is decoded and measured.
#include "platform/voice/audio/opusdecoder.h"
#include "platform/voice/audio/opusencoder.h"
#include "platform/voice/audio/voiceaudio.h"
#include "tests/support/audiorig.h"
#include "tests/support/audiotestmain.h"
#include "tests/support/tonesignal.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <map>
#include <memory>

namespace {
constexpr int N = VoiceAudioFormat::FrameSamples;
constexpr int Rate = VoiceAudioFormat::SampleRate;
const std::vector<double> FarTones{440, 620, 880, 1240};
const std::vector<double> NearTones{1700, 2300};

double db(double ratio)
{
    return 10 * std::log10(std::max(ratio, 1e-20));
}

QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The loudspeaker-to-microphone path, for as long as it lives.
class EchoPath
{
public:
    EchoPath()
        : m_module(pactl({"load-module", "module-loopback", "source=spk_echo.monitor", "sink=inject", "latency_msec=50",
                          "adjust_time=0", "source_dont_move=true", "sink_dont_move=true"}))
    {
    }
    ~EchoPath()
    {
        if (!m_module.isEmpty())
            pactl({"unload-module", m_module});
    }
    bool isLoaded() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};

struct Powers
{
    double far = 0;
    double near = 0;
};

/// Appends each frame A sends, decoded, at its place by sequence (gaps stay silent).
class SentStream
{
public:
    void add(const VoicePacket &p)
    {
        if (m_first < 0)
            m_first = p.sequence;
        std::vector<qint16> frame(N);
        m_decoder.decode(p.payload, frame.data());
        m_frames[p.sequence - quint32(m_first)] = frame;
    }
    /// `seconds` of what A sent, ending `endGap` seconds before its last frame.
    std::vector<qint16> window(double fromS, double toS) const
    {
        std::vector<qint16> out;
        for (int f = int(fromS * 50); f < int(toS * 50); ++f) {
            const auto found = m_frames.find(quint32(f));
            if (found == m_frames.end())
                out.insert(out.end(), N, 0);
            else
                out.insert(out.end(), found->second.begin(), found->second.end());
        }
        return out;
    }
    int frames() const { return int(m_frames.size()); }

private:
    OpusVoiceDecoder m_decoder;
    std::map<quint32, std::vector<qint16>> m_frames;
    qint64 m_first = -1;
};

bool startAudio(VoiceAudio &audio, const QByteArray &mic, const QByteArray &speaker)
{
    QSignalSpy started(&audio, &VoiceAudio::started);
    QSignalSpy level(&audio, &VoiceAudio::inputLevelMeasured);
    audio.start(mic, speaker);
    // Running once the microphone delivers frames.
    return started.wait(5000) && (level.count() > 0 || level.wait(5000));
}

// Six seconds of double talk: B's melody through A's loudspeaker and back, A's own tones.
Powers runEchoRig(const VoiceProcessing &processing, int *sentFrames)
{
    VoiceAudio a, b;
    a.setProcessing(processing);
    VoiceConfig quiet;
    quiet.threshold = 0; // A sends everything it hears, so its echo is measured too
    a.setConfig(quiet);
    b.setConfig(quiet);
    SentStream sent;
    QObject::connect(&b, &VoiceAudio::packetReady, &a, [&a](const VoicePacket &p) { a.receivePacket(2, p); });
    QObject::connect(&a, &VoiceAudio::packetReady, &a, [&sent](const VoicePacket &p) { sent.add(p); });
    if (!startAudio(a, "mic_probe", "spk_echo") || !startAudio(b, "mic_b_probe", "spk_probe"))
        return {};
    constexpr int Seconds = 6;
    RigInjector farTalker, nearTalker;
    const bool playing = farTalker.play(ToneSignal::toneSequence(FarTones, 150, 0.25, 0, Seconds * Rate), "mic_b")
                         && nearTalker.play(ToneSignal::toneSequence(NearTones, 250, 0.1, 0, Seconds * Rate));
    if (!playing || !QTest::qWaitFor([&] { return farTalker.isFinished() && nearTalker.isFinished(); }, 20000))
        return {};
    a.stop();
    b.stop();
    QTest::qWait(100); // the last queued frames
    *sentFrames = sent.frames();
    // A's stream begins with the first frame of its own tones; the last 2 s of both talking.
    const auto tail = sent.window(Seconds - 2.5, Seconds - 0.5);
    return {ToneSignal::tonesPower(tail.data(), int(tail.size()), FarTones),
            ToneSignal::tonesPower(tail.data(), int(tail.size()), NearTones)};
}

// Two talkers into A's loudspeaker (packets made here, paced at 20 ms), recorded.
struct TalkerPowers
{
    double first = 0;
    double second = 0;
};
TalkerPowers runTwoTalkers(const PlayerVolume &firstVolume)
{
    VoiceAudio a;
    a.setPlayerVolume(1, firstVolume);
    RigRecorder recorder;
    if (!recorder.waitStarted() || !QTest::qWaitFor([&] { return recorder.bytes() > 0; }, 5000))
        return {};
    if (!startAudio(a, "mic_probe", "spk_probe"))
        return {};
    OpusVoiceEncoder one, two;
    quint32 sequence = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &a, [&] {
        const long at = long(sequence) * N;
        a.receivePacket(1, {sequence, 0, one.encode(ToneSignal::sine(600, 0.1, at, N).data())});
        a.receivePacket(2, {sequence, 0, two.encode(ToneSignal::sine(1500, 0.1, at, N).data())});
        ++sequence;
    });
    pace.start(20);
    const bool paced = QTest::qWaitFor([&] { return sequence >= 100; }, 10000);
    pace.stop();
    if (!paced)
        return {};     // the talkers fell behind: no figures
    QTest::qWait(300); // what is still buffered plays out
    a.stop();
    recorder.stop();
    const std::vector<qint16> speaker = recorder.channel(1);
    // The second talker is never changed: its onset marks the window.
    qsizetype onset = -1;
    for (qsizetype i = 0; i + 4800 <= qsizetype(speaker.size()); i += 480) {
        if (ToneSignal::toneAmplitude(speaker.data() + i, 4800, 1500) > 0.01) {
            onset = i;
            break;
        }
    }
    if (onset < 0 || onset + 15 * 4800 > qsizetype(speaker.size()))
        return {};
    const qint16 *window = speaker.data() + onset + 5 * 4800; // 0.5 s in, 1 s long
    const double p1 = ToneSignal::toneAmplitude(window, Rate, 600);
    const double p2 = ToneSignal::toneAmplitude(window, Rate, 1500);
    return {p1 * p1, p2 * p2};
}
} // namespace

class tst_VoiceEcho : public QObject
{
    Q_OBJECT
private slots:
    void echoIsCancelled();
    void perPersonVolume();
};

void tst_VoiceEcho::echoIsCancelled()
{
    EchoPath path;
    QVERIFY(path.isLoaded());
    int framesOff = 0, framesOn = 0;
    // Noise suppression as the client has it by default, in both runs.
    const Powers off = runEchoRig({false, true}, &framesOff);
    const Powers on = runEchoRig({true, true}, &framesOn);
    QVERIFY2(framesOff > 250 && framesOn > 250, qPrintable(QString("%1 %2").arg(framesOff).arg(framesOn)));
    QVERIFY(off.far > 0 && off.near > 0 && on.near > 0);
    // The echo is there without the canceller: B's melody comes back loud in A's stream.
    QVERIFY2(db(off.far / off.near) > -10, qPrintable(QString::number(db(off.far / off.near))));
    const double erle = db(off.far / std::max(on.far, 1e-20));
    const double near = db(on.near / off.near);
    qInfo("echo return loss enhancement %.1f dB, A's own tones %+.1f dB", erle, near);
    QVERIFY2(erle >= 20, qPrintable(QString::number(erle)));
    QVERIFY2(std::abs(near) <= 3, qPrintable(QString::number(near)));
}

void tst_VoiceEcho::perPersonVolume()
{
    const TalkerPowers full = runTwoTalkers({100, false});
    const TalkerPowers half = runTwoTalkers({50, false});
    const TalkerPowers muted = runTwoTalkers({50, true});
    QVERIFY(full.first > 0 && full.second > 0);
    const double halfFirst = db(half.first / full.first), halfSecond = db(half.second / full.second);
    qInfo("50 %%: %+.1f dB (the other %+.1f dB); Stumm: %+.1f dB (the other %+.1f dB)", halfFirst, halfSecond,
          db(muted.first / full.first), db(muted.second / full.second));
    QVERIFY2(std::abs(halfFirst + 6.0) <= 1.0, qPrintable(QString::number(halfFirst)));
    QVERIFY2(std::abs(halfSecond) <= 1.0, qPrintable(QString::number(halfSecond)));
    QVERIFY2(db(muted.first / full.first) < -40, qPrintable(QString::number(db(muted.first / full.first))));
    QVERIFY2(std::abs(db(muted.second / full.second)) <= 1.0,
             qPrintable(QString::number(db(muted.second / full.second))));
}

ZW_AUDIO_TEST_MAIN(tst_VoiceEcho)
#include "tst_voiceecho.moc"
