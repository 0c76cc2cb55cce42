// Two real Zwatter processes join the voice room of the real ZWT9Server on a private X
// display with the private PulseAudio rig (tests/support/run-x11-audio.sh). The menu
// is clicked with xdotool; what each voice window shows is read from its
// "zwatter.voice" log lines. anna's microphone hears a tone played into "inject";
// bernd's threshold is out of reach, so only anna speaks. Then bernd leaves with
// "Verlassen", joins again and is removed by an administrator's "kickvoice".
#include "platform/richtext/rtfreader.h"
#include "client/core/clienthelpers.h"
#include "shared/tlsconfig.h"
#include "tests/support/audiorig.h"
#include "tests/support/programfolder.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"
#include "tests/support/tonesignal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>

class tst_VoiceChat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void joinTalkLeaveAndKick();
    void cleanup() { m_failed = m_failed || QTest::currentTestFailed(); }
    void cleanupTestCase();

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
        QByteArray log;
        QString pid() const { return QString::number(process->processId()); }
        QStringList lines()
        {
            log += process->readAllStandardError();
            return QString::fromUtf8(log).split(u'\n', Qt::SkipEmptyParts);
        }
    };

    bool startClient(Client &client, const QString &trigger);
    std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs = 20000);
    QString findWindow(const Client &client, const QString &title, int timeoutMs = 20000);
    bool clickVoiceMenu(Client &client);
    bool waitForLine(Client &client, const std::function<bool(const QString &)> &match, int from = 0, int timeoutMs = 20000);
    bool waitForObserved(const QString &message, int timeoutMs = 20000);
    static QString lastRows(Client &client);
    static QStringList shownLines(const QByteArray &rtf);
    static bool endProcess(QProcess &process);

    quint16 m_port = 0;
    quint16 m_voicePort = 0;
    TestProgramFolder m_serverFolder;
    QTemporaryDir m_runtime;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    Client m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    Client m_bernd{QStringLiteral("bernd"), QStringLiteral("Birne8")};
    TestClient m_admin;
    bool m_failed = false;
};

void tst_VoiceChat::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is needed to click the real windows (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    m_port = freePort();
    m_voicePort = freePort();
    QVERIFY(ServerFixture::writeUsers(m_serverFolder.path(),
                                      {{m_anna.name, m_anna.password}, {m_bernd.name, m_bernd.password},
                                       {QStringLiteral("chef"), QStringLiteral("pw"), true}},
                                      true));
    m_server.setVoicePort(m_voicePort);
    m_server.start(m_port);
    QVERIFY(m_server.process().waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([this] { return m_admin.connectTo(m_port); }, 15000));
    m_admin.send(QStringLiteral("login|chef|pw"));
    QVERIFY(waitForObserved(QStringLiteral("login|accept")));
}

std::optional<QString> tst_VoiceChat::xdotool(const QStringList &arguments, int timeoutMs)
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

QString tst_VoiceChat::findWindow(const Client &client, const QString &title, int timeoutMs)
{
    const auto ids = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                              QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), client.pid(),
                              QStringLiteral("--name"), title},
                             timeoutMs);
    return ids && !ids->isEmpty() ? ids->split(u'\n').first() : QString();
}

bool tst_VoiceChat::waitForObserved(const QString &message, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_admin.messages().contains(message); }, timeoutMs);
}

bool tst_VoiceChat::waitForLine(Client &client, const std::function<bool(const QString &)> &match, int from,
                                int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList lines = client.lines();
            return std::any_of(lines.cbegin() + std::min<qsizetype>(from, lines.size()), lines.cend(), match);
        },
        timeoutMs);
}

QString tst_VoiceChat::lastRows(Client &client)
{
    const QStringList lines = client.lines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith(QLatin1String("zwatter.voice: Teilnehmer: ")))
            return it->mid(27);
    return QString();
}

bool tst_VoiceChat::startClient(Client &client, const QString &trigger)
{
    client.folder = std::make_unique<TestProgramFolder>();
    client.config = std::make_unique<QTemporaryDir>();
    const QString program = client.folder->filePath(QStringLiteral("Zwatter"));
    if (!QFile::copy(QStringLiteral(ZW_PROGRAM_FOLDER "/Zwatter"), program) || !client.folder->copyData())
        return false;
    {
        QSettings settings(client.config->filePath(QStringLiteral("Zwatter/Zwatter.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("UserData/Name"), ClientHelpers::rot13(client.name));
        settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("127.0.0.1"));
        // Encrypted, so the voice grant travels over TLS; the server's certificate is trusted already.
        const QList<QSslCertificate> certificate =
            QSslCertificate::fromPath(QDir(m_serverFolder.path()).filePath(QStringLiteral("zwt9server.crt")));
        if (certificate.size() != 1)
            return false;
        settings.setValue(QStringLiteral("TLS/127.0.0.1"), TlsConfig::fingerprint(certificate.first()));
        settings.setValue(QStringLiteral("Voice/Trigger"), trigger);
        // The alert sounds would reach the rig's devices too; they are not under test here.
        settings.setValue(QStringLiteral("Options/Sound"), QStringLiteral("false"));
        // Both clients on one daemon choose their devices by id.
        settings.setValue(QStringLiteral("Voice/Microphone"), QStringLiteral("mic_probe"));
        settings.setValue(QStringLiteral("Voice/Loudspeaker"), QStringLiteral("spk_probe"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), client.config->path());
    environment.insert(QStringLiteral("ZWATTER_CHAT_PORT"), QString::number(m_port));
    environment.insert(QStringLiteral("ZWATTER_VOICE_PORT"), QString::number(m_voicePort));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false;zwatter.voice.info=true"));
    client.process = std::make_unique<QProcess>();
    client.process->setProcessEnvironment(environment);
    client.process->setProcessChannelMode(QProcess::SeparateChannels);
    client.process->start(program, {});
    if (!client.process->waitForStarted(10000))
        return false;
    const QString dialog = findWindow(client, QStringLiteral("^ZWT9 Verbinden\\.\\.\\.$"));
    if (dialog.isEmpty() || !xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog})
        || !xdotool({QStringLiteral("key"), QStringLiteral("Tab")}) || !xdotool({QStringLiteral("type"), client.password})
        || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
        return false;
    client.window = findWindow(client, QStringLiteral("^Zwatter - Angemeldet als ") + client.name + u'$');
    return !client.window.isEmpty() && waitForObserved(QStringLiteral("userlst|") + client.name + QStringLiteral("|true"));
}

bool tst_VoiceChat::clickVoiceMenu(Client &client)
{
    // The client's menu bar laid out here, with the same style and fonts on the same
    // display, tells where "VoiceChat beitreten" is.
    QMenuBar bar;
    for (const char *text : {"Zwatter", "Andere Benutzer", "Smilies"})
        bar.addMenu(QString::fromLatin1(text));
    QAction *voice = bar.addAction(QStringLiteral("VoiceChat beitreten"));
    bar.addMenu(QStringLiteral("Optionen"));
    bar.addMenu(QStringLiteral("?"));
    bar.resize(1000, bar.sizeHint().height());
    const QPoint at = bar.actionGeometry(voice).center();
    return bool(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), client.window, QString::number(at.x()),
                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
}

void tst_VoiceChat::joinTalkLeaveAndKick()
{
    RigRecorder recorder;
    QVERIFY(recorder.waitStarted());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes() > 0, 10000); // the rig runs

    QVERIFY2(startClient(m_anna, QStringLiteral("10")), "anna did not log in");
    QVERIFY2(startClient(m_bernd, QStringLiteral("99")), "bernd did not log in");
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_anna.window, QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_bernd.window, QStringLiteral("0"), QStringLiteral("520")}));

    // "VoiceChat beitreten": granted, the window opens and joins; each lists both.
    QVERIFY(clickVoiceMenu(m_anna));
    QVERIFY(waitForObserved(QStringLiteral("voice|anna|enabled|false")));
    QVERIFY(waitForLine(m_anna, [](const QString &l) { return l == QLatin1String("zwatter.voice: zugelassen"); }));
    QVERIFY(clickVoiceMenu(m_bernd));
    QVERIFY(waitForObserved(QStringLiteral("voice|bernd|enabled|false")));
    // Who is listed; the icons come next. (The buddy list's online sounds play on the
    // rig's devices too and may show a speaker before the tone.)
    const QRegularExpression bothListed(QStringLiteral("^anna\\(\\d+(,spricht)?\\) bernd\\(\\d+(,spricht)?\\)$"));
    QTRY_VERIFY_WITH_TIMEOUT(bothListed.match(lastRows(m_anna)).hasMatch() && bothListed.match(lastRows(m_bernd)).hasMatch(), 20000);
    const auto numbers = [](QString rows) { return rows.remove(QStringLiteral(",spricht")); };
    QCOMPARE(numbers(lastRows(m_anna)), numbers(lastRows(m_bernd)));
    for (Client *c : {&m_anna, &m_bernd})
        for (const QString &line : c->lines())
            QVERIFY2(!line.contains(QLatin1String("Zwatter_VoiceServer")), qPrintable(line)); // the host never
    // Quiet before the tone: nobody speaks.
    QTRY_VERIFY_WITH_TIMEOUT(!lastRows(m_anna).contains(QLatin1String("spricht"))
                                 && !lastRows(m_bernd).contains(QLatin1String("spricht")), 10000);
    const QString voiceAnna = findWindow(m_anna, QStringLiteral("^VoiceChat$"));
    const QString voiceBernd = findWindow(m_bernd, QStringLiteral("^VoiceChat$"));
    QVERIFY(!voiceAnna.isEmpty() && !voiceBernd.isEmpty());

    // A tone at anna's microphone: her own row and her row at bernd's show her speaking.
    const int annaFrom = int(m_anna.lines().size());
    const int berndFrom = int(m_bernd.lines().size());
    RigInjector inject;
    QVERIFY(inject.play(ToneSignal::sine(1000, 0.25, 0, 48000 * 3)));
    auto speaking = [](const QString &l) { return QRegularExpression(QStringLiteral("anna\\(\\d+,spricht\\)")).match(l).hasMatch(); };
    QVERIFY(waitForLine(m_anna, speaking, annaFrom));
    QVERIFY(waitForLine(m_bernd, speaking, berndFrom));
    const QString shots = qEnvironmentVariable("ZW_VOICE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QTest::qWait(700); // the bars move for a while
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/voicechat-speaking.png")));
    }
    // bernd never passes his threshold; anna's icon goes back when the tone ends.
    QTRY_VERIFY_WITH_TIMEOUT(inject.isFinished(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!lastRows(m_anna).contains(QLatin1String("spricht")) && !lastRows(m_bernd).contains(QLatin1String("spricht")), 10000);
    for (const QString &line : m_bernd.lines().mid(berndFrom) + m_anna.lines().mid(annaFrom))
        QVERIFY2(!QRegularExpression(QStringLiteral("bernd\\(\\d+,spricht\\)")).match(line).hasMatch(), qPrintable(line));

    // "Verlassen": anna reads "bernd hat den VoiceChat verlassen", bernd's row goes.
    const QString geometry = *xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), voiceBernd});
    const int height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(geometry).captured(1).toInt();
    QVERIFY(height > 100);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), voiceBernd, QStringLiteral("40"),
                     QString::number(height - 4 - 12), QStringLiteral("click"), QStringLiteral("1")}));
    QVERIFY(waitForLine(m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: geschlossen"); }));
    QVERIFY(waitForObserved(QStringLiteral("voice|bernd|disabled|false")));
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^anna\\(\\d+\\)$")).match(lastRows(m_anna)).hasMatch(), 10000);

    // bernd again, then removed by the administrator: his window says the connection
    // was cut and, once that is confirmed, unloads.
    const int again = int(m_bernd.lines().size());
    QVERIFY(clickVoiceMenu(m_bernd));
    QVERIFY(waitForLine(m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: zugelassen"); }, again));
    m_admin.send(QStringLiteral("kickvoice|bernd"));
    QVERIFY(waitForObserved(QStringLiteral("kickvoice|chef|bernd")));
    QVERIFY(waitForLine(m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: Meldung: Die Verbindung wurde getrennt."); }, again));
    const QString box = findWindow(m_bernd, QStringLiteral("^Zwatter$"));
    QVERIFY(!box.isEmpty());
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY(waitForLine(m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: geschlossen"); }, again));

    // The programs end in order, anna's voice window with her main window; the
    // history holds the notices.
    for (Client *c : {&m_anna, &m_bernd})
        QVERIFY2(endProcess(*c->process), qPrintable(c->name));
    QVERIFY(waitForLine(m_anna, [](const QString &l) { return l == QLatin1String("zwatter.voice: geschlossen"); }, annaFrom));
    QByteArray history;
    const QDir folder(m_anna.folder->filePath(QStringLiteral("history")));
    for (const QString &name : folder.entryList({QStringLiteral("*.rtf")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            history += file.readAll();
    }
    const QStringList shown = shownLines(history);
    for (const char *notice : {"Der Server hat der Anfrage für einen VoiceChat zugestimmt", "anna hat den VoiceChat betreten",
                               "bernd hat den VoiceChat betreten", "bernd hat den VoiceChat verlassen",
                               "chef hat bernd aus dem VoiceChat gekicked!"})
        QVERIFY2(shown.contains(QString::fromUtf8(notice)), notice);
    recorder.stop();
}

QStringList tst_VoiceChat::shownLines(const QByteArray &rtf)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

bool tst_VoiceChat::endProcess(QProcess &process)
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

void tst_VoiceChat::cleanupTestCase()
{
    if (m_failed) {
        qWarning().noquote() << "server console:\n" << m_server.output() << m_server.errors();
        for (Client *c : {&m_anna, &m_bernd})
            if (c->process)
                qWarning().noquote() << c->name << ":\n" << c->lines().join(u'\n');
    }
    for (Client *c : {&m_anna, &m_bernd})
        if (c->process)
            endProcess(*c->process);
    endProcess(m_server.process());
}

QTEST_MAIN(tst_VoiceChat)
#include "tst_voicechat.moc"
