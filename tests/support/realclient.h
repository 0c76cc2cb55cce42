// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real Zwatter process for the end-to-end tests on a private X display, and the
// xdotool calls that drive its windows.
#include "tests/support/programfolder.h"

#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

/// Runs xdotool; its output, or nullopt when it failed or ran too long (then what
/// it said is logged, unless `quiet`).
std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs = 20000, bool quiet = false);
bool hasXdotool();
/// A left click at (x, y) inside the window.
bool xdotoolClick(const QString &window, int x, int y);
/// The window's place and size on the screen.
std::optional<QRect> windowGeometry(const QString &window);

/// The RTF read back as a transcript shows it, one text per line, each picture as "#".
QStringList shownLines(const QByteArray &rtf);

/// A termination signal runs the program's closing sequence; true when it then ended
/// normally with 0. Killed when it takes more than 20 seconds.
bool endProcess(QProcess &process);

/// What differs between the tests' clients.
struct RealClientOptions
{
    quint16 chatPort = 0;
    /// The login dialog's remembered server field.
    QString server = QStringLiteral("127.0.0.1");
    /// The host the server's certificate is trusted for (with chatPort).
    QString trustedHost = QStringLiteral("127.0.0.1");
    /// The server's folder: the certificate it made there at its start is trusted.
    QString serverFolder;
    /// The data folder beside the program.
    bool withData = true;
    /// Standard error kept for errors(); otherwise both channels go to the test's own.
    bool captureErrors = true;
    /// Windows looked for again and again, so the test's own sockets are served
    /// meanwhile; otherwise xdotool waits for them (--sync) and the test stands still.
    bool pollWindows = false;
    /// More settings ("Group/Key", value) and environment variables.
    QList<std::pair<QString, QString>> settings;
    QList<std::pair<QString, QString>> environment;
    /// What the program is started through (its program and arguments before the
    /// program's path), e.g. "ip netns exec NAME"; empty: the program itself.
    QStringList launcher;
};

/// One Zwatter: a copy of the built program in a program folder of its own (the
/// history is written beside the program), a private settings folder with name and
/// server remembered, and no secret service, so the password is typed into the real
/// login dialog.
class RealClient
{
public:
    RealClient(const QString &name, const QString &password) : m_name(name), m_password(password) {}

    /// Starts the program and logs in; true once the main window shows its caption.
    bool start(const RealClientOptions &options);
    bool isStarted() const { return bool(m_process); }
    /// The first visible window of this process whose caption matches, or an empty text.
    QString findWindow(const QString &caption, int timeoutMs = 20000) const;
    /// Ends the program the way a termination signal does (endProcess()).
    bool end() { return !m_process || endProcess(*m_process); }

    /// All the program wrote to standard error so far (from the last clearErrors() on).
    QString errors();
    QStringList errorLines() { return errors().split(u'\n', Qt::SkipEmptyParts); }
    void clearErrors() { m_errors.clear(); }
    /// The history files, one after the other.
    QByteArray history() const;

    const QString &name() const { return m_name; }
    const QString &password() const { return m_password; }
    /// The main window's id, once logged in.
    const QString &window() const { return m_window; }
    QProcess &process() { return *m_process; }
    QString pid() const { return QString::number(m_process->processId()); }

private:
    QString m_name;
    QString m_password;
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QProcess> m_process;
    QString m_window;
    QByteArray m_errors;
    bool m_pollWindows = false;
};
