// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ends of the private PulseAudio rig (tests/support/run-audio.sh) as a test or
// benchmark uses them: a recording of "probe.monitor" (left = what the microphone
// hears, right = what the loudspeaker plays) and a player into "inject".
#include <QByteArray>
#include <QProcess>
#include <QtGlobal>
#include <vector>

class RigRecorder
{
public:
    RigRecorder();
    ~RigRecorder();
    bool waitStarted();
    /// Bytes recorded so far; the rig runs once the first ones arrive.
    qsizetype bytes() const { return m_data.size(); }
    void stop();
    /// One channel (0 left, 1 right) of what was recorded.
    std::vector<qint16> channel(int c) const;

private:
    QProcess m_process;
    QByteArray m_data;
};

class RigInjector
{
public:
    RigInjector() = default;
    ~RigInjector();
    /// Plays mono 48 kHz samples into "inject" (or another sink), then ends.
    bool play(const std::vector<qint16> &samples, const QString &sink = QStringLiteral("inject"));
    bool isFinished() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }

private:
    QProcess m_process;
};

/// The first sample at or after `from` whose next 5 ms hold more than -40 dBFS.
qsizetype toneOnset(const std::vector<qint16> &samples, qsizetype from = 0);
