// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>

// A real Zwatter stopped with SIGSTOP for 120 s while the chat goes on: it reads
// nothing, so after a minute without progress the real server closes its connection
// and reports it offline; continued, the client finds its connection gone and logs
// in again by itself, without a dialog.
class tst_ReconnectStopped : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stoppedClientComesBack();
    void cleanupTestCase();

private:
    quint16 m_port = 0;
    TestProgramFolder m_serverFolder;
    QTemporaryDir m_runtime;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    RealClient m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    TestClient m_bernd;
};

void tst_ReconnectStopped::initTestCase()
{
    if (!hasXdotool())
        QFAIL("xdotool is needed to type into the real windows (scripts/install-deps.sh installs it)");
    m_port = freePort();
    QVERIFY(ServerFixture::writeUsers(
        m_serverFolder.path(), {{m_anna.name(), m_anna.password()}, {QStringLiteral("bernd"), QStringLiteral("b")}},
        true));
    m_server.start(m_port);
    QVERIFY(m_server.process().waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([this] { return m_bernd.connectTo(m_port); }, 15000));
    m_bernd.send(QStringLiteral("login|bernd|b"));
    QVERIFY(m_bernd.waitFor(QStringLiteral("login|accept")));
}

void tst_ReconnectStopped::cleanupTestCase()
{
    if (m_anna.isStarted())
        ::kill(pid_t(m_anna.process().processId()), SIGCONT);
    m_anna.end();
}

void tst_ReconnectStopped::stoppedClientComesBack()
{
    RealClientOptions options;
    options.chatPort = m_port;
    options.serverFolder = m_serverFolder.path();
    options.environment = {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zw.client.session.debug=true")}};
    QVERIFY2(m_anna.start(options), "anna did not log in");
    QVERIFY(m_bernd.waitFor(QStringLiteral("userlst|anna|true"), 20000));

    qInfo() << "anna online";
    const pid_t pid = pid_t(m_anna.process().processId());
    QElapsedTimer stopped;
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    stopped.start();
    // Bernd chats on: more than the kernel's buffers hold piles up for anna.
    // Each body is large on the wire but small on the screen (an RTF group that a
    // reader skips), so the client gets through the backlog quickly once continued.
    const QString body = QStringLiteral("{\\rtf1{\\*\\zwpad ") + QString(60000, u'x') + QStringLiteral("}Hallo}");
    for (int i = 0; i < 120; ++i) {
        m_bernd.send(QStringLiteral("message|") + body + QStringLiteral("|false"));
        QTest::qWait(5);
        m_bernd.take();
    }
    qInfo() << "flood sent after" << stopped.elapsed() << "ms";
    // The server gives up on her after a minute without progress.
    QVERIFY(QTest::qWaitFor(
        [&] {
            m_bernd.take();
            return m_server.output().contains(QStringLiteral("anna ist Offline"));
        },
        110000));
    QVERIFY(m_server.output().contains(QStringLiteral("seit 60 s nimmt die Gegenstelle nichts an")));
    QVERIFY(stopped.elapsed() >= 60000);

    qInfo() << "anna offline after" << stopped.elapsed() << "ms";
    // Continued after 120 s in all.
    QTest::qWait(int(std::max<qint64>(0, 120000 - stopped.elapsed())));
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.errors().contains(QStringLiteral("reconnect: back online")), 60000);
    qInfo() << "anna back after" << stopped.elapsed() << "ms";
    // Logged in again (the server's lines about her are shown for the record).
    for (const QString &line : m_server.outputLines()) {
        if (line.contains(QStringLiteral("anna")) || line.contains(QStringLiteral("Slot")))
            qInfo().noquote() << line;
    }
    QVERIFY(m_server.output().count(QStringLiteral("anna hat sich erfolgreich angemeldet")) >= 2);
    QVERIFY(!m_server.output().contains(QStringLiteral("anna wurde die Anmeldung verweigert")));
    // No login dialog came up on the way.
    QVERIFY(m_anna.findWindow(QStringLiteral("^ZWT9 Verbinden\\.\\.\\.$"), 2000).isEmpty());
    QVERIFY(m_bernd.waitFor(QStringLiteral("userlst|anna|true"), 10000));
}

QTEST_MAIN(tst_ReconnectStopped)
#include "tst_reconnectstopped.moc"
