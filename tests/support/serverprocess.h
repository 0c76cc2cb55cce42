// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The built ZWT9Server run as a separate process by the program tests: an
// ephemeral port, its own folder and its own runtime folder (so its single-instance
// lock meets only the servers of the same test).
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

/// One server process. Headless, its environment has no display, so it must choose
/// the offscreen platform on its own; otherwise it gets the test's display.
class ServerProcess
{
public:
    enum class Screen { None, Inherited };

    ServerProcess(const QString &folder, const QString &runtimeFolder, Screen screen = Screen::None)
        : m_folder(folder), m_runtime(runtimeFolder), m_screen(screen)
    {
    }
    ~ServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    /// 0 (the default) lets the voice host pick a free port; tests never take 9897.
    void setVoicePort(quint16 port) { m_voicePort = port; }
    /// 0 (the default) lets the file relay pick a free port.
    void setRelayPort(quint16 port) { m_relayPort = port; }
    /// Further options, such as --max-relays.
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    /// What the program is started through, e.g. NetnsRig::command(host, …)'s
    /// "ip netns exec NAME" (which hands the process id on to the program).
    void setLauncher(const QStringList &launcher) { m_launcher = launcher; }

    void start(quint16 port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (m_screen == Screen::None) {
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                environment.remove(QLatin1String(name));
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        m_process.setProcessEnvironment(environment);
        const QStringList arguments = QStringList{QStringLiteral("--port"),       QString::number(port),
                                                  QStringLiteral("--folder"),     m_folder,
                                                  QStringLiteral("--voice-port"), QString::number(m_voicePort),
                                                  QStringLiteral("--relay-port"), QString::number(m_relayPort)}
                                      + m_extraArguments;
        const QString program = QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server");
        if (m_launcher.isEmpty())
            m_process.start(program, arguments);
        else
            m_process.start(m_launcher.first(), m_launcher.mid(1) + QStringList{program} + arguments);
    }

    /// Waits until standard output holds `text`.
    bool waitForOutput(const QString &text, int timeoutMs = 10000)
    {
        return waitForText(QProcess::StandardOutput, &ServerProcess::output, text, timeoutMs);
    }
    /// Waits until standard error holds `text`.
    bool waitForErrors(const QString &text, int timeoutMs = 10000)
    {
        return waitForText(QProcess::StandardError, &ServerProcess::errors, text, timeoutMs);
    }
    QString output()
    {
        m_stdout += m_process.readAllStandardOutput();
        return QString::fromLocal8Bit(m_stdout);
    }
    QString errors()
    {
        m_stderr += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_stderr);
    }
    QStringList outputLines() { return output().split(u'\n', Qt::SkipEmptyParts); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    bool waitForFinished(int timeoutMs = 10000) { return m_process.waitForFinished(timeoutMs); }
    QProcess &process() { return m_process; }

private:
    bool waitForText(QProcess::ProcessChannel channel, QString (ServerProcess::*collected)(), const QString &text,
                     int timeoutMs)
    {
        m_process.setReadChannel(channel);
        QDeadlineTimer deadline(timeoutMs);
        while (!(this->*collected)().contains(text) && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
        }
        return (this->*collected)().contains(text);
    }

    QString m_folder;
    QString m_runtime;
    QStringList m_launcher;
    quint16 m_voicePort = 0;
    quint16 m_relayPort = 0;
    QStringList m_extraArguments;
    Screen m_screen;
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

inline bool canConnect(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(3000);
}

/// The finished log files; the journal of a running server is not one of them.
inline QStringList logFiles(const QString &folder)
{
    return QDir(folder + QStringLiteral("/ServerLogs")).entryList({QStringLiteral("*.txt")}, QDir::Files);
}
