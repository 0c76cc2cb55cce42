// SPDX-License-Identifier: GPL-3.0-or-later
// Voice audio figures on the private PulseAudio rig (run under tests/support/run-audio.sh):
//   bench_voiceaudio delay [bursts]      mouth-to-ear delay, median and p95, at quality 80
//   bench_voiceaudio talk [seconds]      CPU, datagrams/s and bit rate of one talking client
//   bench_voiceaudio listen [talkers] [seconds]   CPU of a client hearing that many talkers
// With --clean the clients run the echo canceller and the preprocessor (noise and
// residual echo), as the program does by default; --echo or --noise one of them. The echo figure itself is the echo
// rig's test (tst_voiceecho), which prints it.
#include "bench/support/benchtools.h"
#include "platform/voice/audio/audioengine.h"
#include "platform/voice/audio/audioexit.h"
#include "platform/voice/audio/voiceaudio.h"
#include "tests/support/audiorig.h"
#include "tests/support/tonesignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
constexpr int Rate = 48000;
constexpr int N = VoiceAudioFormat::FrameSamples;
// Bytes around each payload on the way to the host: our header (kind, token, sequence,
// flags) and UDP over IPv4.
constexpr int PeerHeaderBytes = 1 + 8 + 4 + 1;
// With the 14 bytes above, each datagram carries 42 bytes besides its payload; at 50 datagrams a
// second that alone is 16.8 kbit/s.
constexpr int UdpIpBytes = 8 + 20;

// Waits for either signal for up to 10 s; a timeout without any signal also returns false. The
// wait runs the event loop, so signals can be delivered meanwhile.
bool startBoth(VoiceAudio &audio)
{
    bool ok = false, failed = false;
    QObject::connect(&audio, &VoiceAudio::started, [&] { ok = true; });
    QObject::connect(&audio, &VoiceAudio::startFailed, [&](int, const QString &text) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(text));
        failed = true;
    });
    audio.start("mic_probe", "spk_probe");
    waitFor([&] { return ok || failed; }, 10000);
    return ok;
}

bool rigReady(RigRecorder &recorder)
{
    if (!recorder.waitStarted())
        return false;
    // A started recorder isn't enough: the first bytes prove that sound is being recorded before a
    // burst is played.
    return waitFor([&] { return recorder.bytes() > 0; }, 10000);
}

// For the CPU figures nothing of the rig may run in this process: a recording that
// nobody reads keeps the null sink awake, and pacat plays the signal from a file.
struct OutsideRig
{
    QProcess keepAwake;
    QProcess player;
    QTemporaryFile file;
    bool start(const std::vector<qint16> &signal)
    {
        keepAwake.setStandardOutputFile(QProcess::nullDevice());
        // The recording goes to the null device, so its output can't fill a pipe and stall parec.
        keepAwake.start("parec", {"-d", "probe.monitor", "--latency-msec=10", "--raw"});
        if (!keepAwake.waitForStarted(5000) || !file.open())
            return false;
        // The size is in bytes, two per sample. Without the flush below, pacat, being another
        // process, might find the end of the signal missing. Its options must describe these
        // samples exactly, as a raw file has no header to do so.
        file.write(reinterpret_cast<const char *>(signal.data()), qint64(signal.size() * 2));
        file.flush();
        player.start("pacat", {"-d", "inject", "--channels=1", "--format=s16le", "--rate=48000", "--raw",
                               "--latency-msec=200", file.fileName()});
        return player.waitForStarted(5000);
    }
    ~OutsideRig()
    {
        // The players are stopped in the destructor body, before the members are destroyed, so the
        // temporary file exists for as long as pacat may read it.
        for (QProcess *p : {&keepAwake, &player}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
};

// Waits in an event loop instead of blocking, because timers and signals of this thread, such as
// the feed in listen(), have to keep running.
void sleepMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sorts its own copy and takes the nearest rank: with 40 values and p = 0.95, 0.95 * 39 + 0.5 =
// 37.55 gives index 37. The list must not be empty, which delay() checks beforehand.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * (v.size() - 1) + 0.5))];
}

int delay(int bursts, const VoiceProcessing &processing)
{
    RigRecorder recorder;
    if (!rigReady(recorder))
        return 1;
    VoiceAudio a, b;
    a.setProcessing(processing);
    b.setProcessing(processing);
    QObject::connect(&a, &VoiceAudio::packetReady, &b, [&b](const VoicePacket &p) { b.receivePacket(1, p); });
    if (!startBoth(a) || !startBoth(b))
        return 1;
    // Bursts of 300 ms of 1 kHz, one a second, so each spurt starts afresh.
    std::vector<qint16> signal;
    for (int i = 0; i < bursts; ++i) {
        auto tone = ToneSignal::sine(1000, 0.25, 0, Rate * 3 / 10);
        signal.insert(signal.end(), tone.begin(), tone.end());
        signal.insert(signal.end(), Rate * 7 / 10, 0);
    }
    RigInjector inject;
    if (!inject.play(signal))
        return 1;
    waitFor([&] { return inject.isFinished(); }, bursts * 1000 + 10000);
    waitFor([] { return false; }, 500);
    recorder.stop();
    const auto mic = recorder.channel(0);
    const auto speaker = recorder.channel(1);
    std::vector<double> delays;
    qsizetype from = 0;
    while (true) {
        const qsizetype m = toneOnset(mic, from);
        if (m < 0)
            break;
        const qsizetype s = toneOnset(speaker, m);
        if (s >= 0 && s < m + Rate / 2)
            delays.push_back((s - m) * 1000.0 / Rate);
        from = m + Rate * 6 / 10; // past this burst
    }
    if (delays.empty()) {
        std::printf("no burst arrived\n");
        return 1;
    }
    std::printf("mouth-to-ear over %zu bursts: median %.1f ms, p95 %.1f ms, min %.1f, max %.1f\n", delays.size(),
                percentile(delays, 0.5), percentile(delays, 0.95), *std::min_element(delays.begin(), delays.end()),
                *std::max_element(delays.begin(), delays.end()));
    return 0;
}

int talk(int seconds, const VoiceProcessing &processing)
{
    OutsideRig rig;
    if (!rig.start(ToneSignal::voiced(0.4, 0, Rate * (seconds + 4))))
        return 1;
    sleepMs(1500); // the null sink wakes up
    VoiceAudio a;
    a.setProcessing(processing);
    qint64 datagrams = 0, payloadBytes = 0, levels = 0, spurts = 0;
    bool measuring = false;
    QObject::connect(&a, &VoiceAudio::inputLevelMeasured, [&](int) { levels += measuring; });
    QObject::connect(&a, &VoiceAudio::recordStarted, [&] { spurts += measuring; });
    QObject::connect(&a, &VoiceAudio::packetReady, [&](const VoicePacket &p) {
        if (measuring) {
            ++datagrams;
            payloadBytes += p.payload.size();
        }
    });
    if (!startBoth(a))
        return 1;
    sleepMs(1000); // past the start
    measuring = true;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    sleepMs(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double s = wall.elapsed() / 1000.0;
    measuring = false;
    std::printf("talking for %.1f s: CPU %.2f %% of a core, %.1f frames/s captured, %lld new spurts, "
                "%.1f datagrams/s, payload %.1f kbit/s, on the wire %.1f kbit/s (UDP/IPv4 and our header)\n",
                s, 100.0 * cpu / s, levels / s, spurts, datagrams / s, payloadBytes * 8 / s / 1000,
                (payloadBytes + datagrams * (PeerHeaderBytes + UdpIpBytes)) * 8 / s / 1000);
    return 0;
}

int listen(int talkers, int seconds, const VoiceProcessing &processing)
{
    OutsideRig rig;
    if (!rig.start(std::vector<qint16>(Rate, 0)))
        return 1;
    sleepMs(1500); // the null sink wakes up
    // The talkers' frames are encoded beforehand, so only the listener is measured.
    const int frames = (seconds + 2) * 50;
    std::vector<std::vector<VoicePacket>> streams(static_cast<std::size_t>(talkers));
    for (int t = 0; t < talkers; ++t) {
        AudioEngine encoder;
        QObject::connect(&encoder, &AudioEngine::packetReady,
                         [&, t](const VoicePacket &p) { streams[std::size_t(t)].push_back(p); });
        for (int f = 0; f < frames; ++f)
            encoder.processCapture(ToneSignal::voiced(0.3 + 0.05 * t, long(f) * N + t * 123, N).data());
    }
    VoiceAudio listener;
    listener.setProcessing(processing);
    if (!startBoth(listener))
        return 1;
    std::size_t next = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&feed, &QTimer::timeout, [&] {
        // One frame per talker every 20 ms of real time, whatever the timer's jitter.
        while (next < std::size_t(frames) && qint64(next) * 20 <= clock.elapsed()) {
            for (int t = 0; t < talkers; ++t)
                if (next < streams[std::size_t(t)].size())
                    listener.receivePacket(quint32(t + 1), streams[std::size_t(t)][next]);
            ++next;
        }
    });
    feed.start(20);
    int speaking = 0;
    QObject::connect(&listener, &VoiceAudio::playerVoiceStarted, [&](quint32) { ++speaking; });
    sleepMs(1000);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    sleepMs(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double s = wall.elapsed() / 1000.0;
    std::printf("listening to %d talkers (%d speaking) for %.1f s: CPU %.2f %% of a core\n", talkers, speaking, s,
                100.0 * cpu / s);
    return 0;
}
int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool clean = args.removeAll(QStringLiteral("--clean")) > 0;
    const bool echo = args.removeAll(QStringLiteral("--echo")) > 0;
    const bool noise = args.removeAll(QStringLiteral("--noise")) > 0;
    const VoiceProcessing processing{clean || echo, clean || noise};
    std::printf("echo canceller %s, noise suppression %s\n", processing.echoCancel ? "on" : "off",
                processing.noiseSuppression ? "on" : "off");
    const QString mode = args.value(0, QStringLiteral("delay"));
    if (mode == QLatin1String("delay"))
        return delay(args.value(1, QStringLiteral("40")).toInt(), processing);
    if (mode == QLatin1String("talk"))
        return talk(args.value(1, QStringLiteral("10")).toInt(), processing);
    if (mode == QLatin1String("listen"))
        return listen(args.value(1, QStringLiteral("3")).toInt(), args.value(2, QStringLiteral("10")).toInt(),
                      processing);
    std::fprintf(stderr, "usage: bench_voiceaudio [--clean|--echo|--noise] delay [bursts] | talk [seconds] | listen "
                         "[talkers] [seconds]\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    // run() returns first, so the application object and all audio objects created inside it are
    // already destroyed when the process ends with its result.
    exitWithoutAudioTeardown(run(argc, argv));
}
