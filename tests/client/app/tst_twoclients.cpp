// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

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
    bool startClient(RealClient &client);
    /// Waits until the observer has seen a matching message, from index `from` on.
    bool waitForMessage(const std::function<bool(const QString &)> &match, int timeoutMs = 20000, int from = 0);

    quint16 m_port = 0;
    TestProgramFolder m_serverFolder;
    // A lock folder of its own, so another server on this machine does not stop it.
    QTemporaryDir m_runtime;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    RealClient m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    RealClient m_bernd{QStringLiteral("bernd"), QStringLiteral("Birne8")};
    TestClient m_observer;
};

void tst_TwoClients::initTestCase()
{
    if (!hasXdotool())
        QFAIL("xdotool is needed to type into the real windows (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    m_port = freePort();

    // Three users; the digest form the server still reads from older user files.
    QVERIFY(ServerFixture::writeUsers(m_serverFolder.path(),
                                      {{m_anna.name(), m_anna.password()},
                                       {m_bernd.name(), m_bernd.password()},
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

bool tst_TwoClients::startClient(RealClient &client)
{
    RealClientOptions options;
    options.chatPort = m_port;
    options.serverFolder = m_serverFolder.path();
    options.captureErrors = false;
    // anna writes in her own font: red, bold, a serif face.
    if (client.name() == QLatin1String("anna"))
        options.settings = {{QStringLiteral("Font/Name"), QStringLiteral("DejaVu Serif")},
                            {QStringLiteral("Font/Size"), QStringLiteral("12")},
                            {QStringLiteral("Font/Color"), QStringLiteral("255")},
                            {QStringLiteral("Font/Bold"), QStringLiteral("true")}};
    if (!client.start(options))
        return false;
    const bool online = waitForMessage([&client](const QString &m) {
        return m == QStringLiteral("userlst|") + client.name() + QStringLiteral("|true");
    });
    if (!online)
        qWarning() << "not online; the observer saw" << m_observer.messages();
    return online;
}

void tst_TwoClients::twoClientsChat()
{
    QVERIFY2(startClient(m_anna), "anna did not log in");
    QVERIFY2(startClient(m_bernd), "bernd did not log in");
    // Side by side, for whoever looks at the screen.
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_anna.window(), QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_bernd.window(), QStringLiteral("650"), QStringLiteral("0")}));

    // After the login the input box has the focus: typing and Enter send.
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window()}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("Hallo Bernd")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitForMessage([](const QString &m) {
                 return m.startsWith(QLatin1String("message|anna|{\\rtf")) && m.contains(QLatin1String("Hallo Bernd"));
             }),
             "anna's message did not arrive");
    const QStringList &seen = m_observer.messages();
    const QString annas = *std::find_if(seen.cbegin(), seen.cend(),
                                        [](const QString &m) { return m.startsWith(QLatin1String("message|anna|")); });
    QVERIFY2(annas.contains(QLatin1String("\\red255\\green0\\blue0")), qPrintable(annas));
    QVERIFY2(annas.contains(QLatin1String("DejaVu Serif")), qPrintable(annas));
    QVERIFY2(annas.contains(QLatin1String("\\b")), qPrintable(annas));

    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_bernd.window()}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("Hallo Anna")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitForMessage([](const QString &m) {
                 return m.startsWith(QLatin1String("message|bernd|{\\rtf")) && m.contains(QLatin1String("Hallo Anna"));
             }),
             "bernd's message did not arrive");
    // bernd typed, so he announced it to everybody.
    QVERIFY(m_observer.messages().contains(QStringLiteral("typing|bernd|true|false")));

    // anna types three emoticon codes: they travel as text and show as pictures.
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window()}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral(":) (L) (SH)")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(waitForMessage([](const QString &m) {
                 return m.startsWith(QLatin1String("message|anna|{\\rtf")) && m.contains(QLatin1String(":) (L) (SH)"));
             }),
             "anna's emoticons did not arrive");

    // anna nudges bernd with the mouse: she selects the last name in her buddy list
    // (anna, carl, bernd in the order they came) and presses the nudge button.
    const auto geometry = windowGeometry(m_anna.window());
    QVERIFY(geometry);
    const int menuBar = geometry->height() - 407; // the inner area is the design's 407 pixels high
    QVERIFY2(menuBar > 0 && menuBar < 60, QByteArray::number(geometry->height()));
    const auto click = [this, menuBar](int x, int y) { return xdotoolClick(m_anna.window(), x, menuBar + y); };
    QVERIFY(click(535, 250)); // inside the buddy list, below its rows
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
    QVERIFY(click(466 + 104 + 12, 329 + 12)); // the nudge button in the button frame

    // The observer nudges anna: her window shakes and her transcript says who it was.
    m_observer.send(QStringLiteral("nudge|anna"));
    QVERIFY(waitForMessage([](const QString &m) { return m.startsWith(QLatin1String("nudgeb|anna|")); }));

    // anna types a key and takes it back: her "stopped typing" notice comes only
    // after her typing timer ran out, so her client has long handled bernd's message.
    const int afterReply = int(m_observer.messages().size());
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window()}));
    QVERIFY(click(200, 329 + 26)); // back into the input box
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
    QVERIFY(m_anna.end());
    QVERIFY(m_bernd.end());
    QVERIFY(waitForMessage([](const QString &m) { return m == QLatin1String("userlst|bernd|false"); }));
    m_observer.close();
    QVERIFY(endProcess(m_server.process()));

    for (const RealClient *client : {&m_anna, &m_bernd}) {
        const QByteArray history = client->history();
        QVERIFY2(history.startsWith("{\\rtf"), qPrintable(client->name()));
        QVERIFY2(history.contains("anna sagt:") && history.contains("Hallo Bernd"), qPrintable(client->name()));
        QVERIFY2(history.contains("bernd sagt:") && history.contains("Hallo Anna"), qPrintable(client->name()));
    }
    // Both transcripts show anna's codes as three pictures on one line.
    for (const RealClient *client : {&m_anna, &m_bernd}) {
        const QStringList lines = shownLines(client->history());
        const qsizetype header = lines.lastIndexOf(QStringLiteral("anna sagt:"));
        QVERIFY2(header >= 0 && header + 1 < lines.size(), qPrintable(client->name()));
        QCOMPARE(lines.at(header + 1), QStringLiteral("# # #"));
    }
    QVERIFY(m_anna.history().contains("carl hat Ihnen einen 'Nudge' gesendet"));
    QVERIFY(m_anna.history().contains("Sie haben einen 'Nudge' an bernd gesendet"));
    QVERIFY(m_bernd.history().contains("anna hat Ihnen einen 'Nudge' gesendet"));

    const QStringList logs =
        QDir(m_serverFolder.filePath(QStringLiteral("ServerLogs"))).entryList({QStringLiteral("*.txt")}, QDir::Files);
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
    for (RealClient *client : {&m_anna, &m_bernd})
        client->end();
    endProcess(m_server.process());
}

QTEST_MAIN(tst_TwoClients)
#include "tst_twoclients.moc"
