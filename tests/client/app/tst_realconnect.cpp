// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"

#include <QDir>
#include <QGuiApplication>
#include <QHostInfo>
#include <QPixmap>
#include <QScreen>
#include <QTest>

// The real programs on a private X display: Zwatter logs in to ZWT9Server by the
// machine's host name and over IPv6, typed into the login dialog's server field as
// a user would (with the port in the field, no environment variable). An observer
// on IPv4 sees each come online. ZW_TLS_SCREENSHOTS=FOLDER keeps a picture of each.
class tst_RealConnect : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logsInFromTheField_data();
    void logsInFromTheField();

private:
    quint16 m_port = 0;
    TestProgramFolder m_serverFolder;
    QTemporaryDir m_runtime;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    TestClient m_observer;
};

void tst_RealConnect::initTestCase()
{
    if (!hasXdotool())
        QFAIL("xdotool is needed to type into the real windows (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    m_port = freePort();
    QVERIFY(ServerFixture::writeUsers(
        m_serverFolder.path(),
        {{QStringLiteral("anna"), QStringLiteral("Apfel7")}, {QStringLiteral("carl"), QStringLiteral("pw")}}, true));
    m_server.start(m_port);
    QVERIFY(m_server.process().waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([this] { return m_observer.connectTo(m_port); }, 15000));
    m_observer.send(QStringLiteral("login|carl|pw"));
    QVERIFY(m_observer.waitFor(QStringLiteral("login|accept")));
}

void tst_RealConnect::logsInFromTheField_data()
{
    QTest::addColumn<QString>("field");   // %1: the server's port
    QTest::addColumn<QString>("trusted"); // the host its certificate is trusted for
    const QString own = QHostInfo::localHostName();
    QTest::newRow("host name") << own + QStringLiteral(":%1") << own.toLower();
    QTest::newRow("IPv6") << QStringLiteral("[::1]:%1") << QStringLiteral("::1");
}

void tst_RealConnect::logsInFromTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, trusted);
    m_observer.take();
    RealClient anna(QStringLiteral("anna"), QStringLiteral("Apfel7"));
    RealClientOptions options;
    options.chatPort = m_port;
    options.server = field.arg(m_port);
    options.trustedHost = trusted;
    options.serverFolder = m_serverFolder.path();
    options.captureErrors = false;
    // Only the field names the port: the program's own would be the fixed one.
    options.environment = {{QStringLiteral("ZWATTER_CHAT_PORT"), QString()}};
    QVERIFY(anna.start(options));
    QVERIFY2(m_observer.waitFor(QStringLiteral("userlst|anna|true"), 20000),
             qPrintable(m_observer.messages().join(u' ')));
    const QString folder = qEnvironmentVariable("ZW_TLS_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(
            QStringLiteral("online-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
    }
    QVERIFY(anna.end());
    QVERIFY(m_observer.waitFor(QStringLiteral("userlst|anna|false"), 20000));
}

QTEST_MAIN(tst_RealConnect)
#include "tst_realconnect.moc"
