// SPDX-License-Identifier: GPL-3.0-or-later
// Relay cost of the voice host: N talkers (VoicePeers) each send 50 voice datagrams/s
// of 80 bytes through a bench_voicehost process; every datagram reaches the other
// talkers. Reports the host's CPU share (from /proc) and the one-way delay through
// the host, beside the same tool's delay for a datagram sent straight to itself
// (what the loopback and this tool's own loop cost), so the difference is the host's.
//
//   bench_voicerelay [talkers=9] [seconds=20] [udp|tunnel]
#include "platform/voice/net/voicepeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Starts the host as a child process, joins the talkers to it from this process and runs
// everything on one Qt event loop. Each payload begins with its send time on a shared monotonic
// clock, so the receiving handler gets the one-way delay by subtracting. Two single-shot timers
// open and close the measuring window after a warm-up; the flag they flip decides whether the send
// and receive handlers count and record. The CPU share is the difference of two readings of the
// host's process times, divided by the window's length.
struct Cpu
{
    double user = 0;   // seconds
    double system = 0; // on loopback this includes delivering every sent datagram
};

// A process whose stat file cannot be opened gives zeros.
Cpu cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last one. Index 0 is then the third field of the line, and indexes 11 and
    // 12 are the 14th and 15th, the user and system time in clock ticks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double tick = double(sysconf(_SC_CLK_TCK));
    return {fields.value(11).toDouble() / tick, fields.value(12).toDouble() / tick};
}

// Takes its own copy of the values, so sorting leaves the caller's list in arrival order. No
// values give 0.
double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The index is cut down, not interpolated: with 10 values p = 0.99 gives 0.99 × 9 = 8.91, so
    // index 8, and p = 1.0 gives index 9, the maximum.
    return v[size_t(p * double(v.size() - 1))] / 1000.0; // µs → ms
}

// The time fills the first 8 bytes, big-endian; the other 72 stay zero and only make up the size.
QByteArray stamped(qint64 nowNs)
{
    QByteArray payload(80, '\0');
    qToBigEndian<qint64>(nowNs, payload.data());
    return payload;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int talkers = argc > 1 ? atoi(argv[1]) : 9;
    const int seconds = argc > 2 ? atoi(argv[2]) : 20;
    const bool tunnel = argc > 3 && QByteArray(argv[3]) == "tunnel";

    QProcess host;
    host.setReadChannel(QProcess::StandardError);
    host.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_voicehost"), {});
    if (!host.waitForStarted(5000))
        return 1;
    QByteArray err;
    // The loop also ends when 5 s pass without output or the host exits; the prefix check below
    // then decides.
    while (!err.contains('\n') && host.waitForReadyRead(5000))
        err += host.readAllStandardError();
    if (!err.startsWith("PORT "))
        return std::fprintf(stderr, "host: %s\n", err.constData()), 1;
    // "PORT 40123" and a line end give 40123: mid(5) skips the prefix, trimmed() drops the line
    // end.
    const quint16 port = quint16(err.mid(5).trimmed().toUInt());

    QElapsedTimer clock;
    clock.start();
    Voice::Timings timings;
    if (tunnel)
        timings.udpAnswer = -1; // never counts a ping answer: voice stays in the tunnel
    std::vector<std::unique_ptr<VoicePeer>> peers;
    std::vector<qint64> delaysUs, directUs;
    bool measuring = false;
    qint64 received = 0;
    for (int i = 0; i < talkers; ++i) {
        auto peer = std::make_unique<VoicePeer>();
        peer->setTimings(timings);
        QObject::connect(
            peer.get(), &VoicePeer::voiceReceived, &app, [&](quint32, quint32, quint8, const QByteArray &payload) {
                if (!measuring || payload.size() < 8)
                    return;
                ++received;
                // Nanoseconds become whole microseconds here; percentile() turns them into
                // milliseconds.
                delaysUs.push_back((clock.nsecsElapsed() - qFromBigEndian<qint64>(payload.constData())) / 1000);
            });
        peer->connectToHost(QHostAddress::LocalHost, port, QStringLiteral("Talker%1").arg(i), QString());
        peers.push_back(std::move(peer));
    }
    QElapsedTimer waitJoin;
    waitJoin.start();
    // Measuring needs the full room: 9 talkers must each see 10 players, the host being the extra
    // one. usesUdp() must also differ from `tunnel`, so a peer on the wrong transport holds the
    // start back.
    auto ready = [&] {
        return std::all_of(peers.begin(), peers.end(), [&](const auto &p) {
            return p->isAdmitted() && p->usesUdp() != tunnel && int(p->players().size()) == talkers + 1;
        });
    };
    // The peers live on this thread and join only while events are processed; slices of at most 50
    // ms let the 10 s limit be checked.
    while (!ready() && waitJoin.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!ready())
        return std::fprintf(stderr, "peers did not join\n"), 1;

    // The baseline: the same datagrams straight from this tool to itself.
    QUdpSocket directIn, directOut;
    directIn.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&directIn, &QUdpSocket::readyRead, &app, [&] {
        char buffer[128];
        while (directIn.hasPendingDatagrams()) {
            // The read comes first in the condition so that a datagram leaves the queue even
            // outside the window; otherwise the loop would not end.
            if (directIn.readDatagram(buffer, sizeof buffer) >= 8 && measuring)
                directUs.push_back((clock.nsecsElapsed() - qFromBigEndian<qint64>(buffer)) / 1000);
        }
    });

    // Talker i sends at 20 ms × k + i × 20/N ms, so the talkers do not all send at once.
    std::vector<qint64> due(static_cast<size_t>(talkers));
    const qint64 start = clock.nsecsElapsed();
    // With 9 talkers the step is 20,000,000 / 9 = 2,222,222 ns, so talker 1 starts about 2.2 ms
    // after talker 0.
    for (int i = 0; i < talkers; ++i)
        due[size_t(i)] = start + qint64(i) * 20'000'000 / talkers;
    quint32 sequence = 0;
    qint64 sent = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed();
        for (int i = 0; i < talkers; ++i) {
            // A late timer tick is made up for: each missed slot is sent at once, and the due time
            // moves in fixed steps, so the average rate does not drift.
            while (due[size_t(i)] <= now) {
                due[size_t(i)] += 20'000'000;
                // The clock is read again for each datagram; with `now` the time spent on earlier
                // sends would count as delay.
                const QByteArray payload = stamped(clock.nsecsElapsed());
                peers[size_t(i)]->sendVoice(++sequence, false, payload);
                // One talker's datagrams are enough for the baseline. The copy carries the stamp
                // taken before sendVoice(), so the baseline includes the time of that call.
                if (i == 0)
                    directOut.writeDatagram(payload, QHostAddress::LocalHost, directIn.localPort());
                if (measuring)
                    ++sent;
            }
        }
    });
    pace.start(1);

    Cpu cpuBefore;
    QElapsedTimer window;
    QTimer::singleShot(2000, &app, [&] { // warm-up first
        measuring = true;
        cpuBefore = cpuSeconds(host.processId());
        window.start();
    });
    QTimer::singleShot(2000 + seconds * 1000, &app, [&] {
        measuring = false;
        const double elapsed = window.elapsed() / 1000.0;
        const Cpu cpuAfter = cpuSeconds(host.processId());
        const double user = 100.0 * (cpuAfter.user - cpuBefore.user) / elapsed;
        const double system = 100.0 * (cpuAfter.system - cpuBefore.system) / elapsed;
        // A datagram goes to everybody but its sender: 9 talkers over 20 s send about 9,000, so
        // about 72,000 should arrive.
        const qint64 expected = sent * (talkers - 1);
        std::printf("%d talkers x 50 datagrams/s of 80 bytes, %d players with the host, %s, %.1f s\n", talkers,
                    talkers + 1, tunnel ? "TCP tunnel" : "UDP", elapsed);
        std::printf("relayed %lld of %lld expected (%.3f %% lost)\n", (long long)received, (long long)expected,
                    expected ? 100.0 * double(expected - received) / double(expected) : 0.0);
        std::printf("host CPU %.2f %% of one core: user %.2f %%, system %.2f %%\n", user + system, user, system);
        std::printf("delay through the host: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(delaysUs, 0.5),
                    percentile(delaysUs, 0.99), percentile(delaysUs, 1.0));
        std::printf("direct loopback baseline: p50 %.3f ms, p99 %.3f ms\n", percentile(directUs, 0.5),
                    percentile(directUs, 0.99));
        std::printf("added by the host: p50 %.3f ms, p99 %.3f ms\n",
                    percentile(delaysUs, 0.5) - percentile(directUs, 0.5),
                    percentile(delaysUs, 0.99) - percentile(directUs, 0.99));
        host.kill();
        host.waitForFinished(5000);
        app.quit();
    });
    return app.exec();
}
