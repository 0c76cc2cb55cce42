// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/realclient.h"

#include "client/core/clienthelpers.h"
#include "client/core/servertrust.h"
#include "platform/richtext/rtfreader.h"
#include "shared/tlsconfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>

// Starts the real client program in a folder and configuration of its own and operates it from
// outside through the xdotool command, as a user at the screen would. RealClient::start() prepares
// files, settings and environment, launches the process, logs in through the dialog and keeps the
// main window's id for later use. The free functions are the tools for that and for the tests:
// running xdotool, clicking, measuring windows, turning RTF into plain lines and ending a process
// in an orderly way.
std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs, bool quiet)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // waitForFinished() is also false when the tool could not be started, so a missing xdotool, a
    // timeout and a non-zero exit all end as nullopt.
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        if (!quiet)
            qWarning() << "xdotool" << arguments << tool.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

bool hasXdotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool xdotoolClick(const QString &window, int x, int y)
{
    // Moving and clicking go in one xdotool run. The coordinates count from the window's top left
    // corner, and button 1 is the left one.
    return bool(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                         QString::number(y), QStringLiteral("click"), QStringLiteral("1")}));
}

std::optional<QRect> windowGeometry(const QString &window)
{
    const auto shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!shell)
        return std::nullopt;
    const auto value = [&shell](const char *key) {
        // The output has one KEY=number per line, hence the multiline anchors. "X=-12", "Y=40",
        // "WIDTH=800" and "HEIGHT=600" become QRect(-12, 40, 800, 600); a key that is not found
        // counts as 0.
        const QRegularExpression line(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        return line.match(*shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QStringList shownLines(const QByteArray &rtf)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Neighbouring images of the same format share one fragment, so the length gives one #
            // per image: three in a row show as "###".
            line += fragment.charFormat().isImageFormat() ? QString(fragment.length(), u'#') : fragment.text();
        }
        lines << line;
    }
    return lines;
}

// True only for a normal exit with code 0. The program therefore has to handle SIGTERM and leave
// by itself; one that the signal simply kills counts as failed. A process that has already ended
// is judged by the result it left.
bool endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000)) {
        qWarning() << process.program() << "did not end within 20 seconds";
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning() << process.program() << "ended with" << process.exitStatus() << process.exitCode();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool RealClient::start(const RealClientOptions &options)
{
    m_pollWindows = options.pollWindows;
    m_folder = std::make_unique<TestProgramFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    const QString program = m_folder->filePath(QStringLiteral("Zwatter"));
    if (!QFile::copy(QStringLiteral(ZW_PROGRAM_FOLDER "/Zwatter"), program)
        || (options.withData && !m_folder->copyData()))
        return false;
    // A portable copy, so its history stays in the test's folder.
    if (!QFile::copy(QStringLiteral(ZW_PROGRAM_FOLDER "/zwatter.portable"),
                     m_folder->filePath(QStringLiteral("zwatter.portable"))))
        return false;
    {
        // Name and server as a previous run remembered them (ROT13).
        QSettings settings(m_config->filePath(QStringLiteral("Zwatter/Zwatter.conf")), QSettings::IniFormat);
        // The settings object writes its file at the latest when this block ends, which must be
        // before the client starts and reads it. The path lies below the folder that becomes
        // XDG_CONFIG_HOME further down.
        settings.setValue(QStringLiteral("UserData/Name"), ClientHelpers::rot13(m_name));
        settings.setValue(QStringLiteral("UserData/Serv"), ClientHelpers::rot13(options.server));
        const QList<QSslCertificate> certificate =
            QSslCertificate::fromPath(QDir(options.serverFolder).filePath(QStringLiteral("zwt9server.crt")));
        // fromPath() gives an empty list when the file is missing or unreadable, so this also
        // catches a server folder without a certificate.
        if (certificate.size() != 1)
            return false;
        // The key is built from trustedHost and the chat port, not from options.server, so the two
        // may differ in a test.
        settings.setValue(ServerTrust::settingsGroup() + u'/'
                              + ServerTrust::serverKey(options.trustedHost, options.chatPort),
                          TlsConfig::fingerprint(certificate.first()));
        // Written last, so a test can replace any of the values set above.
        for (const auto &[key, value] : options.settings)
            settings.setValue(key, value);
    }
    {
        // An empty "FilePath" means the download folder, made when an offer comes:
        // inside the test's folder, never the real home's.
        QFile dirs(m_config->filePath(QStringLiteral("user-dirs.dirs")));
        if (!dirs.open(QIODevice::WriteOnly))
            return false;
        dirs.write("XDG_DOWNLOAD_DIR=\"" + m_config->filePath(QStringLiteral("Downloads")).toUtf8() + "\"\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_config->path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("ZWATTER_CHAT_PORT"), QString::number(options.chatPort));
    // An address that leads nowhere keeps the client away from the desktop's session bus. The
    // test's own variables follow, so it can name a private bus instead.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    for (const auto &[name, value] : options.environment)
        environment.insert(name, value);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // Only separate channels let errors() read standard error; otherwise the client's output goes
    // straight to that of the test.
    m_process->setProcessChannelMode(options.captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    if (options.launcher.isEmpty())
        m_process->start(program, {});
    else
        m_process->start(options.launcher.first(), options.launcher.mid(1) + QStringList{program});
    if (!m_process->waitForStarted(10000))
        return false;

    // The focus starts in the name field, Tab goes to the password, Enter presses
    // the default button "Verbinden".
    const QString dialog = findWindow(QStringLiteral("^ZWT9 Verbinden\\.\\.\\.$"));
    if (dialog.isEmpty()) {
        qWarning() << m_name << "has no login dialog";
        return false;
    }
    // The key and type commands name no window and go to whatever has the focus, so the dialog
    // must have it first; --sync waits until it does.
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog})
        || !xdotool({QStringLiteral("key"), QStringLiteral("Tab")}) || !xdotool({QStringLiteral("type"), m_password})
        || !xdotool({QStringLiteral("key"), QStringLiteral("Return")})) {
        qWarning() << "typing into" << m_name << "'s login dialog failed";
        return false;
    }
    // The caption with the user's name appears only after the login, so finding it is the sign
    // that the login worked.
    m_window = findWindow(QStringLiteral("^Zwatter - Angemeldet als ") + m_name + u'$');
    if (m_window.isEmpty())
        qWarning() << m_name << "has no main window caption";
    return !m_window.isEmpty();
}

QString RealClient::findWindow(const QString &caption, int timeoutMs) const
{
    // With --sync xdotool itself waits for a match, and the timeout ends it. --all demands that
    // process id and caption both match. Of several ids, one per line, the first is taken.
    if (!m_pollWindows) {
        const auto ids = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                                  QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(),
                                  QStringLiteral("--name"), caption},
                                 timeoutMs);
        return ids && !ids->isEmpty() ? ids->split(u'\n').first() : QString();
    }
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            // Without --sync a search that finds nothing exits with an error. That is expected
            // while polling, so these calls are quiet and the next round tries again.
            const auto ids =
                xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), pid(), QStringLiteral("--name"), caption},
                        5000, true);
            if (ids && !ids->isEmpty())
                found = ids->split(u'\n').first();
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

QString RealClient::errors()
{
    // Reading empties the channel, so the bytes are collected and each call returns everything
    // since the start. Decoding the whole also keeps a character intact that was split between two
    // reads.
    m_errors += m_process->readAllStandardError();
    return QString::fromUtf8(m_errors);
}

QByteArray RealClient::history() const
{
    const QDir history(m_folder->filePath(QStringLiteral("history")));
    QByteArray all;
    // Joins the files in name order. A missing folder gives an empty result, and a file that
    // cannot be opened is passed over.
    for (const QString &name : history.entryList({QStringLiteral("*.rtf")}, QDir::Files)) {
        QFile file(history.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}
