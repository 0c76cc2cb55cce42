// SPDX-License-Identifier: GPL-3.0-or-later
// The voice client's whole path on the private PulseAudio rig (run under
// tests/support/run-audio.sh): a real VoiceHost on 127.0.0.1 and two VoiceSessions
// with real audio; A talks (bursts of 1 kHz into "inject", A's microphone), B listens
// (its threshold out of reach). Prints mouth-to-ear (median, p95) through the host,
// A's datagrams per second and bit rate on the wire, and the process's CPU.
//   bench_voicesession [bursts]
#include "bench/support/benchtools.h"
#include "client/voice/voiceprompt.h"
#include "client/voice/voicesession.h"
#include "platform/voice/audio/audioexit.h"
#include "platform/voice/net/voicehost.h"
#include "tests/support/audiorig.h"
#include "tests/support/tonesignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// The burst lengths, the search limits and the conversion to milliseconds below all count samples
// at this rate, so 4800 samples are 100 ms.
constexpr int Rate = 48000;
// A UDP header plus an IPv4 header without options, added once per datagram when the bit rate is
// worked out.
constexpr int UdpIpBytes = 8 + 20;

// Answers at once in place of a user: an audio setup request ends as Cancelled, so no dialog can
// hold up the run.
struct SilentPrompt : VoicePrompt
{
    void inform(const QString &title, const QString &text, std::function<void()>) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    void runAudioSetup(std::function<void(SetupOutcome)> done) override { done(SetupOutcome::Cancelled); }
};

// Takes the list by value, so sorting leaves the caller's order alone. The rank is rounded to the
// nearest index: for 30 values p95 gives 0.95 * 29 + 0.5 = 28.05, index 28. The list must not be
// empty, because size() - 1 would wrap; run() returns before calling it in that case.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * (v.size() - 1) + 0.5))];
}

int run(int bursts)
{
    VoiceHost host;
    host.setAdmissionCheck([](const Voice::JoinRequest &) { return true; });
    // Plays the application side of the handshake: a hello is answered with a grant to its sender,
    // and then everyone is told that the list changed.
    QObject::connect(&host, &VoiceHost::messageReceived, &host, [&host](quint32 from, quint32, qint32 m) {
        if (m == VoiceSession::VoiceHello) {
            host.sendAppMessage(from, VoiceSession::VoiceGranted);
            host.sendAppMessage(Voice::AllPlayers, VoiceSession::VoiceListChanged);
        }
    });
    // Port 0 lets the system choose a free port; the setups below read it back from the host.
    if (!host.start(QHostAddress::LocalHost, 0, QStringLiteral("Zwatter_VoiceServer")))
        return 1;
    RigRecorder recorder;
    if (!recorder.waitStarted() || !waitFor([&] { return recorder.bytes() > 0; }, 10000))
        return 1;

    SilentPrompt prompt;
    VoiceClientFlags flagsA, flagsB;
    VoiceSession a(flagsA, prompt), b(flagsB, prompt);
    auto setup = [&](const QString &name, int threshold) {
        VoiceSession::Setup s;
        s.serverAddress = QStringLiteral("127.0.0.1");
        s.port = host.port();
        s.ownName = name;
        // The threshold is captured by value because this callback is kept in the setup after the
        // lambda's own parameter is gone.
        s.config = [threshold] { return VoiceConfig{0, 0, threshold, 80}; };
        return s;
    };
    a.connectToVoiceHost(setup(QStringLiteral("a"), 10));
    b.connectToVoiceHost(setup(QStringLiteral("b"), 99));
    if (!waitFor([&] { return a.clientConfig() && b.clientConfig() && b.rows().size() == 2; }, 10000)) {
        std::fprintf(stderr, "the sessions did not start\n");
        return 1;
    }
    // The condition never holds, so this is a plain pause during which the event loop keeps
    // serving sockets and audio.
    waitFor([] { return false; }, 1000); // devices settle
    qint64 datagrams = 0;
    QObject::connect(&b.peer(), &VoicePeer::voiceReceived, &b, [&] { ++datagrams; });
    // Baseline for the byte count, so that joining and settling traffic stays out of A's bit rate.
    const qint64 bytes0 = host.traffic(a.ownPlayerId())->bytesReceived;

    std::vector<qint16> signal;
    // One burst is 14400 samples of tone and 33600 of silence, together exactly one second.
    for (int i = 0; i < bursts; ++i) {
        auto tone = ToneSignal::sine(1000, 0.25, 0, Rate * 3 / 10);
        signal.insert(signal.end(), tone.begin(), tone.end());
        signal.insert(signal.end(), Rate * 7 / 10, 0);
    }
    RigInjector inject;
    if (!inject.play(signal))
        return 1;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds();
    waitFor([&] { return inject.isFinished(); }, bursts * 1000 + 10000);
    // Lets the end of the last burst travel through the host and reach the recording.
    waitFor([] { return false; }, 500);
    const double seconds = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const qint64 bytes = host.traffic(a.ownPlayerId())->bytesReceived - bytes0;
    recorder.stop();

    // Both channels come from one recording and share a time line, so a difference of sample
    // indexes is a delay.
    const auto mic = recorder.channel(0);
    const auto speaker = recorder.channel(1);
    std::vector<double> delays;
    qsizetype from = 0;
    while (true) {
        const qsizetype m = toneOnset(mic, from);
        if (m < 0)
            break;
        const qsizetype s = toneOnset(speaker, m);
        // An onset more than half a second later is not matched to this burst, which then goes
        // uncounted. With m = 48000 and s = 52800 the delay is 100 ms.
        if (s >= 0 && s < m + Rate / 2)
            delays.push_back((s - m) * 1000.0 / Rate);
        // 28800 samples on lies past the 14400 of this tone and before the next onset, 48000 after
        // this one.
        from = m + Rate * 6 / 10;
    }
    if (delays.empty()) {
        std::printf("no burst arrived\n");
        return 1;
    }
    // Talking time: each burst is 300 ms plus the 200 ms hold.
    const double talking = bursts * 0.5;
    std::printf("through the host: mouth-to-ear over %zu bursts median %.1f ms, p95 %.1f ms, max %.1f ms\n",
                delays.size(), percentile(delays, 0.5), percentile(delays, 0.95),
                *std::max_element(delays.begin(), delays.end()));
    // Both rates are per second of talking, not of running time: 30 bursts make 15 s, so 750
    // datagrams are 50 per second and their headers alone add 11.2 kbit/s.
    std::printf(
        "talker A: %.1f datagrams/s while talking, %.1f kbit/s on the wire (with UDP/IP headers) while talking\n",
        datagrams / talking, (bytes + datagrams * UdpIpBytes) * 8 / talking / 1000);
    std::printf("process (host, two clients with audio): CPU %.2f %% of a core over %.1f s\n", 100.0 * cpu / seconds,
                seconds);
    a.unload();
    b.unload();
    return 0;
}

int runAll(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // No stored device choice: the rig's defaults.
    QTemporaryDir config;
    // Must be set before run() creates the sessions. The folder is removed when this function
    // returns, after they are gone.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return run(app.arguments().value(1, QStringLiteral("30")).toInt());
}
} // namespace

int main(int argc, char **argv)
{
    // runAll has returned by now, so the application object and the sessions are already
    // destroyed.
    exitWithoutAudioTeardown(runAll(argc, argv));
}
