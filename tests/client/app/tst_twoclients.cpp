#include "client/core/clienthelpers.h"
#include "platform/richtext/rtfreader.h"
#include "shared/tlsconfig.h"
#include "tests/support/programfolder.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>

/// Two real Zwatter processes chat through the real ZWT9Server on a private X
/// display. Each client has its own program folder and settings folder; name and
/// server are remembered there, the password is typed into the real login dialog
/// with real key events (xdotool), and so are the chat messages, one of them with
/// emoticon codes that both transcripts show as pictures. Both clients connect
/// encrypted (their settings trust the certificate the server made at its start),
/// while an observer logged in on a plain socket of the same port sees the logins
/// and messages as the server relays them;
/// afterwards the server's log file and both clients' history files are read.
class tst_TwoClients : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoClientsChat();
    void cleanup();

private:
    struct Client
    {
        Client(const QString &n, const QString &p) : name(n), password(p) {}
        QString name;
        QString password;
        std::unique_ptr<TestProgramFolder> folder;
        std::unique_ptr<QTemporaryDir> config;
        std::unique_ptr<QProcess> process;
        QString window;
    };

    bool startClient(Client &client);
    /// Runs xdotool; its output, or nullopt when it failed or ran too long.
    std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs = 20000);
    /// Waits until the observer has seen a matching message, from index `from` on.
    bool waitForMessage(const std::function<bool(const QString &)> &match, int timeoutMs = 20000, int from = 0);
    static bool endProcess(QProcess &process);
    static QByteArray readHistory(const Client &client);
    /// The RTF read back as the transcript shows it, one text per line, each
    /// picture as "#".
    static QStringList shownLines(const QByteArray &rtf);

    quint16 m_port = 0;
    TestProgramFolder m_serverFolder;
    // A lock folder of its own, so another server on this machine does not stop it.
    QTemporaryDir m_runtime;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    Client m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    Client m_bernd{QStringLiteral("bernd"), QStringLiteral("Birne8")};
    TestClient m_observer;
};

void tst_TwoClients::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is needed to type into the real windows (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    m_port = freePort();

    // Three users; the digest form the server still reads from older user files.
    QVERIFY(ServerFixture::writeUsers(m_serverFolder.path(),
                                      {{m_anna.name, m_anna.password}, {m_bernd.name, m_bernd.password},
                                       {QStringLiteral("carl"), QStringLiteral("pw")}},
                                      true));
    // Headless: the server finds no display and chooses the offscreen platform.
    m_server.start(m_port);
    QVERIFY(m_server.process().waitForStarted(10000));

    // The observer logs in as soon as the server listens.
    QVERIFY(QTest::qWaitFor([this] { return m_observer.connectTo(m_port); }, 15000));
    m_observer.send(QStringLiteral("login|carl|pw"));
    QVERIFY(waitForMessage([](const QString &m) { return m == QLatin1String("login|accept"); }));
}

bool tst_TwoClients::waitForMessage(const std::function<bool(const QString &)> &match, int timeoutMs, int from)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList &seen = m_observer.messages();
            return std::any_of(seen.cbegin() + std::min<qsizetype>(from, seen.size()), seen.cend(), match);
        },
        timeoutMs);
}

std::optional<QString> tst_TwoClients::xdotool(const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        qWarning() << "xdotool" << arguments << tool.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

bool tst_TwoClients::startClient(Client &client)
{
    client.folder = std::make_unique<TestProgramFolder>();
    client.config = std::make_unique<QTemporaryDir>();
    // Its own program folder: the history is written beside the program.
    const QString program = client.folder->filePath(QStringLiteral("Zwatter"));
    if (!QFile::copy(QStringLiteral(ZW_PROGRAM_FOLDER "/Zwatter"), program) || !client.folder->copyData())
        return false;
    // Name and server as a previous run remembered them (ROT13).
    {
        QSettings settings(client.config->filePath(QStringLiteral("Zwatter/Zwatter.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("UserData/Name"), ClientHelpers::rot13(client.name));
        settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("127.0.0.1"));
        const QList<QSslCertificate> certificate =
            QSslCertificate::fromPath(QDir(m_serverFolder.path()).filePath(QStringLiteral("zwt9server.crt")));
        if (certificate.size() != 1)
            return false;
        settings.setValue(QStringLiteral("TLS/127.0.0.1"), TlsConfig::fingerprint(certificate.first()));
        // anna writes in her own font: red, bold, a serif face.
        if (client.name == QLatin1String("anna")) {
            settings.setValue(QStringLiteral("Font/Name"), QStringLiteral("DejaVu Serif"));
            settings.setValue(QStringLiteral("Font/Size"), QStringLiteral("12"));
            settings.setValue(QStringLiteral("Font/Color"), QStringLiteral("255"));
            settings.setValue(QStringLiteral("Font/Bold"), QStringLiteral("true"));
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), client.config->path());
    environment.insert(QStringLiteral("ZWATTER_CHAT_PORT"), QString::number(m_port));
    // No secret service here: the password is not remembered and must be typed.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    client.process = std::make_unique<QProcess>();
    client.process->setProcessEnvironment(environment);
    client.process->setProcessChannelMode(QProcess::ForwardedChannels);
    client.process->start(program, {});
    if (!client.process->waitForStarted(10000))
        return false;
    const QString pid = QString::number(client.process->processId());

    // The real login dialog: the focus starts in the name field, Tab goes to the
    // password, Enter presses the default button "Verbinden".
    const auto dialog = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), pid,
                                 QStringLiteral("--name"), QStringLiteral("^ZWT9 Verbinden\\.\\.\\.$")});
    if (!dialog || dialog->isEmpty()) {
        qWarning() << "no login dialog";
        return false;
    }
    const QString dialogId = dialog->split(u'\n').first();
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogId})
        || !xdotool({QStringLiteral("key"), QStringLiteral("Tab")})
        || !xdotool({QStringLiteral("type"), client.password}) || !xdotool({QStringLiteral("key"), QStringLiteral("Return")})) {
        qWarning() << "typing into the login dialog failed";
        return false;
    }
    const auto window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), pid,
                                 QStringLiteral("--name"), QStringLiteral("^Zwatter - Angemeldet als ") + client.name + u'$'});
    if (!window || window->isEmpty()) {
        qWarning() << "no main window caption";
        return false;
    }
    client.window = window->split(u'\n').first();
    const bool online = waitForMessage(
        [&client](const QString &m) { return m == QStringLiteral("userlst|") + client.name + QStringLiteral("|true"); });
    if (!online)
        qWarning() << "not online; the observer saw" << m_observer.messages();
    return online;
}

bool tst_TwoClients::endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray tst_TwoClients::readHistory(const Client &client)
{
    const QDir history(client.folder->filePath(QStringLiteral("history")));
    QByteArray all;
    for (const QString &name : history.entryList({QStringLiteral("*.rtf")}, QDir::Files)) {
        QFile file(history.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

QStringList tst_TwoClients::shownLines(const QByteArray &rtf)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            line += fragment.charFormat().isImageFormat() ? QString(fragment.length(), u'#') : fragment.text();
        }
        lines << line;
    }
    return lines;
}

void tst_TwoClients::twoClientsChat()
{
    QVERIFY2(startClient(m_anna), "anna did not log in");
    QVERIFY2(startClient(m_bernd), "bernd did not log in");
    // Side by side, for whoever looks at the screen.
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_anna.window, QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_bernd.window, QStringLiteral("650"), QStringLiteral("0")}));

    // After the login the input box has the focus: typing and Enter send.
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("Hallo Bernd")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitForMessage([](const QString &m) {
                 return m.startsWith(QLatin1String("message|anna|{\\rtf")) && m.contains(QLatin1String("Hallo Bernd"));
             }),
             "anna's message did not arrive");
    const QStringList &seen = m_observer.messages();
    const QString annas = *std::find_if(seen.cbegin(), seen.cend(), [](const QString &m) {
        return m.startsWith(QLatin1String("message|anna|"));
    });
    QVERIFY2(annas.contains(QLatin1String("\\red255\\green0\\blue0")), qPrintable(annas));
    QVERIFY2(annas.contains(QLatin1String("DejaVu Serif")), qPrintable(annas));
    QVERIFY2(annas.contains(QLatin1String("\\b")), qPrintable(annas));

    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_bernd.window}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("Hallo Anna")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitForMessage([](const QString &m) {
                 return m.startsWith(QLatin1String("message|bernd|{\\rtf")) && m.contains(QLatin1String("Hallo Anna"));
             }),
             "bernd's message did not arrive");
    // bernd typed, so he announced it to everybody.
    QVERIFY(m_observer.messages().contains(QStringLiteral("typing|bernd|true|false")));

    // anna types three emoticon codes: they travel as text and show as pictures.
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral(":) (L) (SH)")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitForMessage([](const QString &m) {
                 return m.startsWith(QLatin1String("message|anna|{\\rtf")) && m.contains(QLatin1String(":) (L) (SH)"));
             }),
             "anna's emoticons did not arrive");

    // anna nudges bernd with the mouse: she selects the last name in her buddy list
    // (anna, carl, bernd in the order they came) and presses the nudge button.
    const auto geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_anna.window});
    QVERIFY(geometry);
    int menuBar = -1;
    for (const QString &line : geometry->split(u'\n'))
        if (line.startsWith(QLatin1String("HEIGHT=")))
            menuBar = line.mid(7).toInt() - 407; // the inner area is the design's 407 pixels high
    QVERIFY2(menuBar > 0 && menuBar < 60, qPrintable(*geometry));
    const auto click = [this, menuBar](int x, int y) {
        return bool(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_anna.window, QString::number(x),
                             QString::number(menuBar + y), QStringLiteral("click"), QStringLiteral("1")}));
    };
    QVERIFY(click(535, 250));                     // inside the buddy list, below its rows
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
    QVERIFY(click(466 + 104 + 12, 329 + 12));     // the nudge button in the button frame

    // The observer nudges anna: her window shakes and her transcript says who it was.
    m_observer.send(QStringLiteral("nudge|anna"));
    QVERIFY(waitForMessage([](const QString &m) { return m.startsWith(QLatin1String("nudgeb|anna|")); }));

    // anna types a key and takes it back: her "stopped typing" notice comes only
    // after her typing timer ran out, so her client has long handled bernd's message.
    const int afterReply = int(m_observer.messages().size());
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window}));
    QVERIFY(click(200, 329 + 26));                // back into the input box
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x"), QStringLiteral("BackSpace")}));
    QVERIFY(waitForMessage([](const QString &m) { return m == QLatin1String("typing|anna|true|false"); }, 20000,
                           afterReply));
    const QString shot = qEnvironmentVariable("ZW_E2E_SCREENSHOT");
    if (!shot.isEmpty()) {
        // Only for the picture (bernd's status bar shows anna typing): the other
        // processes repaint on their own time.
        QTest::qWait(300);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
    }
    QVERIFY(waitForMessage([](const QString &m) { return m == QLatin1String("typing|anna|false|false"); }, 20000,
                           afterReply));

    // A termination signal runs each client's closing sequence: the history is saved.
    QVERIFY(endProcess(*m_anna.process));
    QVERIFY(endProcess(*m_bernd.process));
    QVERIFY(waitForMessage([](const QString &m) { return m == QLatin1String("userlst|bernd|false"); }));
    m_observer.close();
    QVERIFY(endProcess(m_server.process()));

    for (const Client *client : {&m_anna, &m_bernd}) {
        const QByteArray history = readHistory(*client);
        QVERIFY2(history.startsWith("{\\rtf"), qPrintable(client->name));
        QVERIFY2(history.contains("anna sagt:") && history.contains("Hallo Bernd"), qPrintable(client->name));
        QVERIFY2(history.contains("bernd sagt:") && history.contains("Hallo Anna"), qPrintable(client->name));
    }
    // Both transcripts show anna's codes as three pictures on one line.
    for (const Client *client : {&m_anna, &m_bernd}) {
        const QStringList lines = shownLines(readHistory(*client));
        const qsizetype header = lines.lastIndexOf(QStringLiteral("anna sagt:"));
        QVERIFY2(header >= 0 && header + 1 < lines.size(), qPrintable(client->name));
        QCOMPARE(lines.at(header + 1), QStringLiteral("# # #"));
    }
    QVERIFY(readHistory(m_anna).contains("carl hat Ihnen einen 'Nudge' gesendet"));
    QVERIFY(readHistory(m_anna).contains("Sie haben einen 'Nudge' an bernd gesendet"));
    QVERIFY(readHistory(m_bernd).contains("anna hat Ihnen einen 'Nudge' gesendet"));

    const QStringList logs = QDir(m_serverFolder.filePath(QStringLiteral("ServerLogs")))
                                 .entryList({QStringLiteral("*.txt")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QFile logFile(m_serverFolder.filePath(QStringLiteral("ServerLogs/") + logs.first()));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromLatin1(logFile.readAll());
    for (const QString &line : {QStringLiteral("anna hat sich erfolgreich angemeldet"),
                                QStringLiteral("bernd hat sich erfolgreich angemeldet"),
                                QStringLiteral("anna hat eine Nachricht an alle Benutzer gesendet"),
                                QStringLiteral("bernd hat eine Nachricht an alle Benutzer gesendet")})
        QVERIFY2(log.contains(line), qPrintable(line));
}

void tst_TwoClients::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "server console:\n" << m_server.output() << m_server.errors();
    for (Client *client : {&m_anna, &m_bernd})
        if (client->process)
            endProcess(*client->process);
    endProcess(m_server.process());
}

QTEST_MAIN(tst_TwoClients)
#include "tst_twoclients.moc"
