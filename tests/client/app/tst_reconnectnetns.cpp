// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/servertrust.h"
#include "shared/tlsconfig.h"
#include "tests/support/netnsrig.h"
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSslCertificate>
#include <QTest>

// Two real Zwatter processes and the real ZWT9Server, each on a host of its own in
// a network namespace. Anna's link is cut without a close for 20 s: her client
// notices when what she sends is not acknowledged, counts down, and once the link
// is back it logs in again, taking over the server's dead connection; Bernd sees
// her offline and online again, and a message she sends afterwards reaches him.
// ZW_E2E_SCREENSHOT_DIR, when set, receives the screen during the countdown and
// after the return.
class tst_ReconnectNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cutLinkComesBack();
    void cleanupTestCase();

private:
    bool startClient(RealClient &client, const QString &host, const QString &serverAddress);
    void screenshot(const QString &name);

    static constexpr quint16 Port = 8181; // inside the server's own namespace
    std::unique_ptr<NetnsRig> m_rig;
    std::optional<NetnsRig::Link> m_linkAnna;
    std::optional<NetnsRig::Link> m_linkBernd;
    TestProgramFolder m_serverFolder;
    QTemporaryDir m_runtime;
    std::unique_ptr<ServerProcess> m_server;
    RealClient m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    RealClient m_bernd{QStringLiteral("bernd"), QStringLiteral("Birne8")};
};

void tst_ReconnectNetns::initTestCase()
{
    const QString reason = NetnsRig::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("netns test skipped: ") + reason));
    if (!hasXdotool())
        QFAIL("xdotool is needed to type into the real windows (scripts/install-deps.sh installs it)");
    m_rig = std::make_unique<NetnsRig>();
    for (const char *host : {"srv", "anna", "bernd"})
        QVERIFY2(m_rig->addHost(QLatin1String(host)), qPrintable(m_rig->errorString()));
    m_linkAnna = m_rig->connect(QStringLiteral("srv"), QStringLiteral("anna"));
    m_linkBernd = m_rig->connect(QStringLiteral("srv"), QStringLiteral("bernd"));
    QVERIFY2(m_linkAnna && m_linkBernd, qPrintable(m_rig->errorString()));

    QVERIFY(ServerFixture::writeUsers(
        m_serverFolder.path(), {{m_anna.name(), m_anna.password()}, {m_bernd.name(), m_bernd.password()}}, true));
    m_server = std::make_unique<ServerProcess>(m_serverFolder.path(), m_runtime.path());
    m_server->setLauncher(m_rig->launcher(QStringLiteral("srv")));
    m_server->start(Port);
    QVERIFY(m_server->process().waitForStarted(10000));
    QVERIFY(m_server->waitForOutput(QStringLiteral("Server gestartet"), 20000));
}

void tst_ReconnectNetns::cleanupTestCase()
{
    m_anna.end();
    m_bernd.end();
    m_server.reset();
    m_rig.reset(); // the namespaces and their links go
}

bool tst_ReconnectNetns::startClient(RealClient &client, const QString &host, const QString &serverAddress)
{
    RealClientOptions options;
    options.chatPort = Port;
    options.serverFolder = m_serverFolder.path();
    options.launcher = m_rig->launcher(host);
    const QList<QSslCertificate> certificate =
        QSslCertificate::fromPath(QDir(m_serverFolder.path()).filePath(QStringLiteral("zwt9server.crt")));
    if (certificate.size() != 1)
        return false;
    options.settings = {{QStringLiteral("UserData/Serv"), serverAddress},
                        {QStringLiteral("TLS/") + ServerTrust::serverKey(serverAddress, Port),
                         TlsConfig::fingerprint(certificate.first())}};
    // What the session and the dispatcher decide, on standard error for the test.
    options.environment = {{QStringLiteral("QT_LOGGING_RULES"),
                            QStringLiteral("zw.client.session.debug=true\nzw.client.dispatcher.debug=true")}};
    return client.start(options);
}

void tst_ReconnectNetns::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("ZW_E2E_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name)));
}

void tst_ReconnectNetns::cutLinkComesBack()
{
    QVERIFY2(startClient(m_anna, QStringLiteral("anna"), m_linkAnna->addressA), "anna did not log in");
    QVERIFY2(startClient(m_bernd, QStringLiteral("bernd"), m_linkBernd->addressA), "bernd did not log in");
    QVERIFY(m_server->waitForOutput(QStringLiteral("bernd hat sich erfolgreich angemeldet"), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(m_bernd.errors().contains(QStringLiteral("roster: \"anna\" online")), 10000);
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_anna.window(), QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_bernd.window(), QStringLiteral("650"), QStringLiteral("0")}));
    m_bernd.clearErrors();

    // The link goes without a word; Anna writes into it, and nothing comes back.
    QElapsedTimer cut;
    QVERIFY2(m_rig->cut(QStringLiteral("anna")), qPrintable(m_rig->errorString()));
    cut.start();
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window()}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("Bist du noch da?")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.errors().contains(QStringLiteral("reconnect: next attempt in")), 20000);
    // The status bar counts down meanwhile (seen on the screenshot).
    QTest::qWait(300);
    screenshot(QStringLiteral("reconnect-countdown.png"));

    // The cut lasts 20 s in all; then the packets pass again.
    QTest::qWait(int(std::max<qint64>(0, 20000 - cut.elapsed())));
    QVERIFY2(m_rig->restore(QStringLiteral("anna")), qPrintable(m_rig->errorString()));
    const qint64 restoredAt = cut.elapsed();

    // Back within one step of the schedule (its delay, then the connect watch).
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.errors().contains(QStringLiteral("reconnect: back online")), 30000);
    qInfo() << "anna back" << (cut.elapsed() - restoredAt) << "ms after the restore";
    const QString log = m_server->output();
    QVERIFY2(!log.contains(QStringLiteral("anna wurde die Anmeldung verweigert")), qPrintable(log));
    const qsizetype offline = log.indexOf(QStringLiteral("anna ist Offline"));
    QVERIFY2(offline >= 0, qPrintable(log));
    QVERIFY(log.indexOf(QStringLiteral("anna hat sich erfolgreich angemeldet"), offline) > offline);
    // Bernd saw her go and come back.
    QTRY_VERIFY_WITH_TIMEOUT(m_bernd.errors().contains(QStringLiteral("roster: \"anna\" online")), 10000);
    const QString seen = m_bernd.errors();
    QVERIFY(seen.indexOf(QStringLiteral("roster: \"anna\" offline")) >= 0);
    QVERIFY(seen.indexOf(QStringLiteral("roster: \"anna\" offline"))
            < seen.lastIndexOf(QStringLiteral("roster: \"anna\" online")));

    // What she writes now reaches Bernd.
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_anna.window()}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("Wieder da")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QTest::qWait(300);
    screenshot(QStringLiteral("reconnect-back.png"));

    QVERIFY(m_anna.end());
    QVERIFY(m_bernd.end());
    const QStringList annas = shownLines(m_anna.history());
    const QStringList bernds = shownLines(m_bernd.history());
    QVERIFY2(annas.contains(QStringLiteral("Verbindung zum Server verloren")), qPrintable(annas.join(u'\n')));
    QVERIFY2(annas.contains(QStringLiteral("Verbindung wiederhergestellt")), qPrintable(annas.join(u'\n')));
    QVERIFY2(annas.indexOf(QStringLiteral("Verbindung zum Server verloren"))
                 < annas.indexOf(QStringLiteral("Verbindung wiederhergestellt")),
             qPrintable(annas.join(u'\n')));
    QVERIFY2(bernds.join(u'\n').contains(QStringLiteral("Wieder da")), qPrintable(bernds.join(u'\n')));
}

QTEST_MAIN(tst_ReconnectNetns)
#include "tst_reconnectnetns.moc"
