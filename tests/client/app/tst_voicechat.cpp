// SPDX-License-Identifier: GPL-3.0-or-later
// Two real Zwatter processes join the voice room of the real ZWT9Server on a private X
// display with the private PulseAudio rig (tests/support/run-x11-audio.sh). The menu
// is clicked with xdotool; what each voice window shows is read from its
// "zwatter.voice" log lines. anna's microphone hears a tone played into "inject";
// bernd's threshold is out of reach, so only anna speaks. Then bernd leaves with
// "Verlassen", joins again and is removed by an administrator's "kickvoice".
#include "tests/support/audiorig.h"
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"
#include "tests/support/tonesignal.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QRegularExpression>
#include <QTest>

class tst_VoiceChat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void joinTalkLeaveAndKick();
    void cleanup() { m_failed = m_failed || QTest::currentTestFailed(); }
    void cleanupTestCase();

private:
    bool startClient(RealClient &client, const QString &trigger);
    bool clickVoiceMenu(RealClient &client);
    bool waitForLine(RealClient &client, const std::function<bool(const QString &)> &match, int from = 0,
                     int timeoutMs = 20000);
    bool waitForObserved(const QString &message, int timeoutMs = 20000);
    static QString lastRows(RealClient &client);

    quint16 m_port = 0;
    quint16 m_voicePort = 0;
    TestProgramFolder m_serverFolder;
    QTemporaryDir m_runtime;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    RealClient m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    RealClient m_bernd{QStringLiteral("bernd"), QStringLiteral("Birne8")};
    TestClient m_admin;
    bool m_failed = false;
};

void tst_VoiceChat::initTestCase()
{
    if (!hasXdotool())
        QFAIL("xdotool is needed to click the real windows (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    m_port = freePort();
    m_voicePort = freePort();
    QVERIFY(ServerFixture::writeUsers(m_serverFolder.path(),
                                      {{m_anna.name(), m_anna.password()},
                                       {m_bernd.name(), m_bernd.password()},
                                       {QStringLiteral("chef"), QStringLiteral("pw"), true}},
                                      true));
    m_server.setVoicePort(m_voicePort);
    m_server.start(m_port);
    QVERIFY(m_server.process().waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([this] { return m_admin.connectTo(m_port); }, 15000));
    m_admin.send(QStringLiteral("login|chef|pw"));
    QVERIFY(waitForObserved(QStringLiteral("login|accept")));
}

bool tst_VoiceChat::waitForObserved(const QString &message, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_admin.messages().contains(message); }, timeoutMs);
}

bool tst_VoiceChat::waitForLine(RealClient &client, const std::function<bool(const QString &)> &match, int from,
                                int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList lines = client.errorLines();
            return std::any_of(lines.cbegin() + std::min<qsizetype>(from, lines.size()), lines.cend(), match);
        },
        timeoutMs);
}

QString tst_VoiceChat::lastRows(RealClient &client)
{
    const QStringList lines = client.errorLines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith(QLatin1String("zwatter.voice: Teilnehmer: ")))
            return it->mid(27);
    return QString();
}

bool tst_VoiceChat::startClient(RealClient &client, const QString &trigger)
{
    RealClientOptions options;
    options.chatPort = m_port;
    // Encrypted, so the voice grant travels over TLS.
    options.serverFolder = m_serverFolder.path();
    options.settings = {{QStringLiteral("Voice/Trigger"), trigger},
                        // The alert sounds would reach the rig's devices too; they are not under test here.
                        {QStringLiteral("Options/Sound"), QStringLiteral("false")},
                        // Both clients on one daemon choose their devices by id.
                        {QStringLiteral("Voice/Microphone"), QStringLiteral("mic_probe")},
                        {QStringLiteral("Voice/Loudspeaker"), QStringLiteral("spk_probe")}};
    options.environment = {
        {QStringLiteral("ZWATTER_VOICE_PORT"), QString::number(m_voicePort)},
        {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false;zwatter.voice.info=true")}};
    return client.start(options)
           && waitForObserved(QStringLiteral("userlst|") + client.name() + QStringLiteral("|true"));
}

bool tst_VoiceChat::clickVoiceMenu(RealClient &client)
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
    return xdotoolClick(client.window(), at.x(), at.y());
}

void tst_VoiceChat::joinTalkLeaveAndKick()
{
    RigRecorder recorder;
    QVERIFY(recorder.waitStarted());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes() > 0, 10000); // the rig runs

    QVERIFY2(startClient(m_anna, QStringLiteral("10")), "anna did not log in");
    QVERIFY2(startClient(m_bernd, QStringLiteral("99")), "bernd did not log in");
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_anna.window(), QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_bernd.window(), QStringLiteral("0"), QStringLiteral("520")}));

    // "VoiceChat beitreten": granted, the window opens and joins; each lists both.
    QVERIFY(clickVoiceMenu(m_anna));
    QVERIFY(waitForObserved(QStringLiteral("voice|anna|enabled|false")));
    QVERIFY(waitForLine(m_anna, [](const QString &l) { return l == QLatin1String("zwatter.voice: zugelassen"); }));
    QVERIFY(clickVoiceMenu(m_bernd));
    QVERIFY(waitForObserved(QStringLiteral("voice|bernd|enabled|false")));
    // Who is listed; the icons come next. (The buddy list's online sounds play on the
    // rig's devices too and may show a speaker before the tone.)
    const QRegularExpression bothListed(QStringLiteral("^anna\\(\\d+(,spricht)?\\) bernd\\(\\d+(,spricht)?\\)$"));
    QTRY_VERIFY_WITH_TIMEOUT(
        bothListed.match(lastRows(m_anna)).hasMatch() && bothListed.match(lastRows(m_bernd)).hasMatch(), 20000);
    const auto numbers = [](QString rows) { return rows.remove(QStringLiteral(",spricht")); };
    QCOMPARE(numbers(lastRows(m_anna)), numbers(lastRows(m_bernd)));
    for (RealClient *c : {&m_anna, &m_bernd})
        for (const QString &line : c->errorLines())
            QVERIFY2(!line.contains(QLatin1String("Zwatter_VoiceServer")), qPrintable(line)); // the host never
    // Quiet before the tone: nobody speaks.
    QTRY_VERIFY_WITH_TIMEOUT(!lastRows(m_anna).contains(QLatin1String("spricht"))
                                 && !lastRows(m_bernd).contains(QLatin1String("spricht")),
                             10000);
    const QString voiceAnna = m_anna.findWindow(QStringLiteral("^VoiceChat$"));
    const QString voiceBernd = m_bernd.findWindow(QStringLiteral("^VoiceChat$"));
    QVERIFY(!voiceAnna.isEmpty() && !voiceBernd.isEmpty());

    // A tone at anna's microphone: her own row and her row at bernd's show her speaking.
    const int annaFrom = int(m_anna.errorLines().size());
    const int berndFrom = int(m_bernd.errorLines().size());
    RigInjector inject;
    QVERIFY(inject.play(ToneSignal::sine(1000, 0.25, 0, 48000 * 3)));
    auto speaking = [](const QString &l) {
        return QRegularExpression(QStringLiteral("anna\\(\\d+,spricht\\)")).match(l).hasMatch();
    };
    QVERIFY(waitForLine(m_anna, speaking, annaFrom));
    QVERIFY(waitForLine(m_bernd, speaking, berndFrom));
    const QString shots = qEnvironmentVariable("ZW_VOICE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QTest::qWait(700); // the bars move for a while
        QVERIFY(
            QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/voicechat-speaking.png")));
    }
    // bernd never passes his threshold; anna's icon goes back when the tone ends.
    QTRY_VERIFY_WITH_TIMEOUT(inject.isFinished(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!lastRows(m_anna).contains(QLatin1String("spricht"))
                                 && !lastRows(m_bernd).contains(QLatin1String("spricht")),
                             10000);
    for (const QString &line : m_bernd.errorLines().mid(berndFrom) + m_anna.errorLines().mid(annaFrom))
        QVERIFY2(!QRegularExpression(QStringLiteral("bernd\\(\\d+,spricht\\)")).match(line).hasMatch(),
                 qPrintable(line));

    // "Verlassen": anna reads "bernd hat den VoiceChat verlassen", bernd's row goes.
    const auto geometry = windowGeometry(voiceBernd);
    QVERIFY(geometry);
    const int height = geometry->height();
    QVERIFY(height > 100);
    QVERIFY(xdotoolClick(voiceBernd, 40, height - 4 - 12));
    QVERIFY(waitForLine(m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: geschlossen"); }));
    QVERIFY(waitForObserved(QStringLiteral("voice|bernd|disabled|false")));
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^anna\\(\\d+\\)$")).match(lastRows(m_anna)).hasMatch(),
                             10000);

    // bernd again, then removed by the administrator: his window says the connection
    // was cut and, once that is confirmed, unloads.
    const int again = int(m_bernd.errorLines().size());
    QVERIFY(clickVoiceMenu(m_bernd));
    QVERIFY(waitForLine(
        m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: zugelassen"); }, again));
    m_admin.send(QStringLiteral("kickvoice|bernd"));
    QVERIFY(waitForObserved(QStringLiteral("kickvoice|chef|bernd")));
    QVERIFY(waitForLine(
        m_bernd,
        [](const QString &l) { return l == QLatin1String("zwatter.voice: Meldung: Die Verbindung wurde getrennt."); },
        again));
    const QString box = m_bernd.findWindow(QStringLiteral("^Zwatter$"));
    QVERIFY(!box.isEmpty());
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY(waitForLine(
        m_bernd, [](const QString &l) { return l == QLatin1String("zwatter.voice: geschlossen"); }, again));

    // The programs end in order, anna's voice window with her main window; the
    // history holds the notices.
    for (RealClient *c : {&m_anna, &m_bernd})
        QVERIFY2(c->end(), qPrintable(c->name()));
    QVERIFY(waitForLine(
        m_anna, [](const QString &l) { return l == QLatin1String("zwatter.voice: geschlossen"); }, annaFrom));
    const QStringList shown = shownLines(m_anna.history());
    for (const char *notice : {"Der Server hat der Anfrage für einen VoiceChat zugestimmt",
                               "anna hat den VoiceChat betreten", "bernd hat den VoiceChat betreten",
                               "bernd hat den VoiceChat verlassen", "chef hat bernd aus dem VoiceChat gekicked!"})
        QVERIFY2(shown.contains(QString::fromUtf8(notice)), notice);
    recorder.stop();
}

void tst_VoiceChat::cleanupTestCase()
{
    if (m_failed) {
        qWarning().noquote() << "server console:\n" << m_server.output() << m_server.errors();
        for (RealClient *c : {&m_anna, &m_bernd})
            if (c->isStarted())
                qWarning().noquote() << c->name() << ":\n" << c->errorLines().join(u'\n');
    }
    for (RealClient *c : {&m_anna, &m_bernd})
        c->end();
    endProcess(m_server.process());
}

QTEST_MAIN(tst_VoiceChat)
#include "tst_voicechat.moc"
