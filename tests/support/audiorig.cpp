// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/audiorig.h"
#include "tests/support/tonesignal.h"

namespace {
// Records and plays raw audio by running parec and pacat as child processes. Both get the same
// sample format from here, and channel() relies on it when it splits the recorded bytes. Recording
// starts with the constructor and grows as the event loop delivers output; toneOnset() then
// searches one extracted channel.
const QStringList RawFormat{"--format=s16le", "--rate=48000", "--raw"};
}

RigRecorder::RigRecorder()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_data += m_process.readAllStandardOutput(); });
    m_process.start("parec", QStringList{"-d", "probe.monitor", "--channels=2", "--latency-msec=10"} + RawFormat);
}

RigRecorder::~RigRecorder()
{
    stop();
}

bool RigRecorder::waitStarted()
{
    return m_process.waitForStarted(5000);
}

void RigRecorder::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished(5000);
    // Fetches what parec wrote before it ended and the handler has not yet collected.
    m_data += m_process.readAllStandardOutput();
}

std::vector<qint16> RigRecorder::channel(int c) const
{
    const auto *s = reinterpret_cast<const qint16 *>(m_data.constData());
    // A frame is two channels of two bytes each; an incomplete frame at the end is dropped, so 10
    // bytes give 2 frames.
    const qsizetype frames = m_data.size() / 4;
    std::vector<qint16> out(static_cast<std::size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        out[std::size_t(i)] = s[2 * i + c];
    return out;
}

RigInjector::~RigInjector()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RigInjector::play(const std::vector<qint16> &samples, const QString &sink)
{
    // A generous latency: the injection's own underruns would read as the client's.
    m_process.start("pacat", QStringList{"-d", sink, "--channels=1", "--latency-msec=200"} + RawFormat);
    if (!m_process.waitForStarted(5000))
        return false;
    m_process.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * 2));
    // Ends pacat's input once the samples are written, which lets it finish by itself.
    m_process.closeWriteChannel();
    return true;
}

qsizetype toneOnset(const std::vector<qint16> &s, qsizetype from)
{
    // At 48 kHz a window of 240 samples is 5 ms and a step of 48 is 1 ms, so the onset is found to
    // the millisecond.
    for (qsizetype i = std::max<qsizetype>(from, 0); i + 240 <= qsizetype(s.size()); i += 48) {
        if (ToneSignal::rmsDbfs(s.data() + i, 240) > -40)
            return i;
    }
    return -1;
}
