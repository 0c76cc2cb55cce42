// The built ZWT9Server on a real X display (Xvfb): with a screen it shows its
// window and message boxes instead of running headless.
#include "tests/support/serverprocess.h"
#include "tests/support/programfolder.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_ServerProgramX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runsWithScreenAndEndsOnSignal();
    void listenFailureBoxWaitsForTheAdministrator();
};

void tst_ServerProgramX11::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server")), "ZWT9Server is not built");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display");
}

void tst_ServerProgramX11::runsWithScreenAndEndsOnSignal()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    const quint16 port = freePort();
    ServerProcess server(folder.path(), runtime.path(), ServerProcess::Screen::Inherited);
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    QVERIFY(canConnect(port));
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(logFiles(folder.path()).size(), 1);
}

void tst_ServerProgramX11::listenFailureBoxWaitsForTheAdministrator()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
    ServerProcess server(folder.path(), runtime.path(), ServerProcess::Screen::Inherited);
    server.start(occupant.serverPort());
    QVERIFY(server.waitForErrors(QStringLiteral("TCP-Port %1").arg(occupant.serverPort())));
    // The same text is in a message box now: the program waits for it to be closed.
    QVERIFY(!server.waitForFinished(500));
    QCOMPARE(server.process().state(), QProcess::Running);
    server.signal(SIGTERM); // or a termination signal ends it, still without a log file
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 1);
    QVERIFY(!QDir(folder.filePath("ServerLogs")).exists());
}

QTEST_GUILESS_MAIN(tst_ServerProgramX11)
#include "tst_serverprogramx11.moc"
