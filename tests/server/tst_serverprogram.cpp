// SPDX-License-Identifier: GPL-3.0-or-later
// The built ZWT9Server as a separate process: headless on an ephemeral port, with
// its own folder and its own runtime folder, so runs never meet each other.
#include "server/logjournal.h"
#include "server/passworddigest.h"
#include "shared/clscrc.h"
#include "shared/cp1252.h"
#include "shared/wire.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

class tst_ServerProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runsHeadlessAndEndsOnSignal_data();
    void runsHeadlessAndEndsOnSignal();
    void secondInstanceEndsSilently();
    void listenFailureEndsWithoutLogFile();
    void killedServersLogIsKeptAtTheNextStart();
    void legacyLoginChangesOneLineOfThePrivateUserFile();
    void runsWithTheRuntimeFolderAsItsFolder();
    void fullDiskKeepsTheJournalAndSaysSo();
};

namespace {

bool ownerOnly(const QString &path)
{
    return QFile::exists(path)
           && (QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser))
                  == (QFile::ReadOwner | QFile::WriteOwner);
}

QByteArray legacyDigest(const QString &password, const QString &name)
{
    return QByteArray::number(*clsCRC::passwordDigest(password, name));
}

} // namespace

void tst_ServerProgram::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server")), "ZWT9Server is not built");
    ::umask(022); // the usual one, which leaves new files readable by everyone
}

void tst_ServerProgram::runsHeadlessAndEndsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_ServerProgram::runsHeadlessAndEndsOnSignal()
{
    QFETCH(int, signalNumber);
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QVERIFY(ServerFixture::writeUsers(folder.path(), {{QStringLiteral("Anna"), QStringLiteral("pw"), false}}, true));
    const quint16 port = freePort();
    ServerProcess server(folder.path(), runtime.path());
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    QStringList firstLines;
    for (const QString &line : server.outputLines().mid(0, 3))
        firstLines << ServerFixture::strip(line);
    QCOMPARE(firstLines, (QStringList{"[Information] Server gestartet", "[Information] 1 Benutzer geladen",
                                      "[Information] DirectX8 Voice Server geladen"}));

    // A raw client logs in; its message appears on standard output as it is logged.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    client.write(Wire::frame(QStringLiteral("login|Anna|pw")));
    QVERIFY(client.waitForBytesWritten(5000)); // waitForOutput below runs no event loop
    QVERIFY(server.waitForOutput(QStringLiteral("] Anna hat sich erfolgreich angemeldet")));
    QByteArray answer;
    while (!answer.contains("|||") && client.waitForReadyRead(5000))
        answer += client.readAll();
    QVERIFY2(answer.startsWith("login|accept|||"), answer.constData());

    server.signal(signalNumber);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 5000);

    const QStringList printed = server.outputLines();
    QCOMPARE(ServerFixture::strip(printed.last()), QStringLiteral("[Information] Schließe Server-Log"));
    const QStringList files = logFiles(folder.path());
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith("ServerLog_"));
    QFile file(folder.path() + "/ServerLogs/" + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList written = Cp1252::decode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Every line printed is in the file, in order; only the closing line differs in kind.
    QCOMPARE(written.size(), printed.size());
    QCOMPARE(written.mid(0, written.size() - 1), printed.mid(0, printed.size() - 1));
    QCOMPARE(ServerFixture::strip(written.last()), QStringLiteral("[Server] Schließe Server-Log"));
    QCOMPARE(server.errors(), QString());
}

// The two servers have separate program folders and ports and share only the runtime folder, so
// that folder alone must be what makes the second one give way. It does so with exit code 0, no
// output and no ServerLogs folder.
void tst_ServerProgram::secondInstanceEndsSilently()
{
    TestProgramFolder folder;
    TestProgramFolder secondFolder;
    QTemporaryDir runtime;
    const quint16 port = freePort();
    ServerProcess first(folder.path(), runtime.path());
    first.start(port);
    QVERIFY(first.waitForOutput(QStringLiteral("Server gestartet")));

    const quint16 secondPort = freePort();
    ServerProcess second(secondFolder.path(), runtime.path());
    second.start(secondPort);
    QVERIFY(second.waitForFinished());
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.output(), QString());
    QCOMPARE(second.errors(), QString());
    QVERIFY(!QDir(secondFolder.filePath("ServerLogs")).exists());
    QVERIFY(!canConnect(secondPort));

    // The first one is undisturbed and still accepts.
    QCOMPARE(first.process().state(), QProcess::Running);
    QVERIFY(canConnect(port));

    // A server that died without its end leaves no lock that keeps the next one out.
    first.process().kill();
    // The first process must be gone before the next one starts, or the next would still find a
    // running server and end like the second.
    QVERIFY(first.waitForFinished());
    ServerProcess next(secondFolder.path(), runtime.path());
    next.start(freePort());
    QVERIFY(next.waitForOutput(QStringLiteral("Server gestartet")));
    next.signal(SIGTERM);
    QVERIFY(next.waitForFinished());
    // The second instance left no ServerLogs in this folder, so the one file counted here belongs
    // to this last run.
    QCOMPARE(logFiles(secondFolder.path()).size(), 1);
}

void tst_ServerProgram::listenFailureEndsWithoutLogFile()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QTcpServer occupant;
    // Port 0 lets the system choose a free port. The occupant stays in scope and keeps it taken
    // for the whole test.
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
    ServerProcess server(folder.path(), runtime.path());
    server.start(occupant.serverPort());
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    // Code 1 sets this failure apart from the second instance, which ends with 0.
    QCOMPARE(server.process().exitCode(), 1);
    const QString errors = server.errors();
    QVERIFY2(errors.contains(QStringLiteral("TCP-Port %1").arg(occupant.serverPort())), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("Der Port wird bereits von einem anderen Programm verwendet.")),
             qPrintable(errors));
    QVERIFY(!server.output().contains(QStringLiteral("Server gestartet")));
    QVERIFY(!QDir(folder.filePath("ServerLogs")).exists());
}

// A crash loses no log: the killed server's journal becomes the "_abgebrochen" file
// when the next one starts, and that one's normal end leaves its own log file.
void tst_ServerProgram::killedServersLogIsKeptAtTheNextStart()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    // Both processes of this test use this one folder, since the next server must find the journal
    // the killed one left.
    const QDir logs(folder.filePath(QStringLiteral("ServerLogs")));
    ServerProcess killed(folder.path(), runtime.path());
    const quint16 port = freePort();
    killed.start(port);
    QVERIFY(killed.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    // The refused login adds a line after the start messages, so the kept file has to hold more
    // than those.
    client.write(Wire::frame(QStringLiteral("login|Niemand|pw")));
    QVERIFY(client.waitForBytesWritten(5000));
    QVERIFY(killed.waitForOutput(QStringLiteral("Niemand wurde die Anmeldung verweigert")));
    // Taken before the kill, and only after the last expected line has come in, because the kept
    // file is compared with exactly these lines.
    const QStringList printed = killed.outputLines();
    // SIGKILL cannot be caught, so none of the server's closing code runs.
    killed.signal(SIGKILL);
    QVERIFY(killed.waitForFinished());
    QCOMPARE(killed.process().exitStatus(), QProcess::CrashExit);
    QVERIFY(logFiles(folder.path()).isEmpty()); // no end, no log file

    ServerProcess next(folder.path(), runtime.path());
    next.start(freePort());
    // The folder is searched only after this message, which reports the file as already saved.
    QVERIFY(next.waitForOutput(QStringLiteral("_abgebrochen.txt gesichert")));
    const QStringList kept = logs.entryList({QStringLiteral("*_abgebrochen.txt")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(next.output().contains(QStringLiteral("wurde als ") + kept.first() + QStringLiteral(" gesichert")),
             qPrintable(next.output()));
    QFile file(logs.filePath(kept.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every line the killed server printed, in its bytes, CR LF after each.
    QCOMPARE(Cp1252::decode(file.readAll()), printed.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    next.signal(SIGTERM);
    QVERIFY(next.waitForFinished());
    QCOMPARE(next.process().exitCode(), 0);
    // The Hidden filter makes a leftover journal count even if its name starts with a dot; without
    // it such a file would go unnoticed.
    const QStringList all = logs.entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(all.size(), 2); // the kept one and this run's; no journal
    QVERIFY(all.contains(kept.first()));
    QCOMPARE(logFiles(folder.path()).size(), 2);
}

// A legacy login upgrades its entry and nothing else: odd spellings of other
// entries' third lines (which "loginadmin" relies on), names outside ASCII and a
// trailing incomplete group stay byte for byte. The files with digests and the
// logs are for the server's user only, also where an older version left them open.
void tst_ServerProgram::legacyLoginChangesOneLineOfThePrivateUserFile()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    const QByteArray annaDigest = legacyDigest(QStringLiteral("pw"), QStringLiteral("Anna"));
    const QByteArray before = "Anna\r\n" + annaDigest + "\r\nTrue\r\n" + Cp1252::encode(QStringLiteral("Jörg")) + "\r\n"
                              + legacyDigest(QStringLiteral("x"), QStringLiteral("Jörg"))
                              + "\r\nTRUE\r\nBernd\r\n-17\r\nfalse\r\nRest\r\n12";
    const QString userFile = folder.filePath(QStringLiteral("user.txt"));
    {
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
    }
    QVERIFY(
        QFile::setPermissions(userFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const quint16 port = freePort();
    ServerProcess server(folder.path(), runtime.path());
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    QVERIFY(ownerOnly(folder.filePath(QStringLiteral("ServerLogs/")) + LogJournal::fileName()));
    QVERIFY(ownerOnly(folder.filePath(QStringLiteral("zwt9server.key"))));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    client.write(Wire::frame(QStringLiteral("login|Anna|pw")));
    QVERIFY(client.waitForBytesWritten(5000));
    QVERIFY(server.waitForOutput(QStringLiteral("] Anna hat sich erfolgreich angemeldet")));
    QVERIFY2(
        server.output().contains(QStringLiteral("] Anna hat sich mit einem veralteten CRC-32-Passwort angemeldet")),
        qPrintable(server.output()));
    QVERIFY2(server.output().contains(QStringLiteral("] Der Passwort-Eintrag von Anna wurde auf Argon2id umgestellt")),
             qPrintable(server.output()));

    QFile file(userFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    const QList<QByteArray> lines = after.split('\n');
    QVERIFY(lines.size() > 2);
    const QByteArray upgraded = lines.at(1).chopped(1); // without its CR
    QVERIFY2(PasswordDigest::verify(QString::fromLatin1(upgraded), QStringLiteral("pw"), QStringLiteral("Anna")),
             upgraded.constData());
    QVERIFY(PasswordDigest::isArgon2id(QString::fromLatin1(upgraded)));
    QCOMPARE(after, QByteArray(before).replace(annaDigest, upgraded));
    QVERIFY(ownerOnly(userFile));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("sec_user.txt"))));

    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitCode(), 0);
    const QStringList files = logFiles(folder.path());
    QCOMPARE(files.size(), 1);
    QVERIFY(ownerOnly(folder.filePath(QStringLiteral("ServerLogs/")) + files.first()));
}

// The per-user lock and the folder's lock have different names, so a folder that is
// also the runtime folder does not keep its own server out.
void tst_ServerProgram::runsWithTheRuntimeFolderAsItsFolder()
{
    TestProgramFolder folder;
    ServerProcess server(folder.path(), folder.path());
    server.start(freePort());
    QVERIFY2(server.waitForOutput(QStringLiteral("Server gestartet")), qPrintable(server.errors()));
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(server.errors(), QString());
}

// A disk that fills up (here: a file-size limit, which fails writes the same way)
// costs no log silently: the final log's failure is told, the journal stays and
// becomes the "_abgebrochen" file at the next start, and the exit code says so.
void tst_ServerProgram::fullDiskKeepsTheJournalAndSaysSo()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    const QDir logs(folder.filePath(QStringLiteral("ServerLogs")));
    {
        ServerProcess first(folder.path(), runtime.path()); // makes the key pair while there is room
        first.start(freePort());
        QVERIFY(first.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
        first.signal(SIGTERM);
        QVERIFY(first.waitForFinished());
        QCOMPARE(first.process().exitCode(), 0);
    }
    QCOMPARE(logFiles(folder.path()).size(), 1);

    ServerProcess full(folder.path(), runtime.path());
    full.process().setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process
        const rlimit room{300, 300};
        ::setrlimit(RLIMIT_FSIZE, &room);
    });
    full.start(freePort());
    QVERIFY(full.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    full.signal(SIGTERM);
    QVERIFY(full.waitForFinished());
    QCOMPARE(full.process().exitStatus(), QProcess::NormalExit);
    QVERIFY(full.process().exitCode() != 0);
    QVERIFY2(full.errors().contains(
                 QStringLiteral("Das Server-Log konnte nicht in den Ordner ServerLogs geschrieben werden.")),
             qPrintable(full.errors()));
    QCOMPARE(logFiles(folder.path()).size(), 1); // no empty or cut log file
    QVERIFY(QFileInfo(logs.filePath(LogJournal::fileName())).size() > 0);

    ServerProcess next(folder.path(), runtime.path());
    next.start(freePort());
    QVERIFY(next.waitForOutput(QStringLiteral("_abgebrochen.txt gesichert")));
    next.signal(SIGTERM);
    QVERIFY(next.waitForFinished());
    QCOMPARE(next.process().exitCode(), 0);
    QCOMPARE(logs.entryList({QStringLiteral("*_abgebrochen.txt")}, QDir::Files).size(), 1);
}

// Sets up a QCoreApplication, so the test program itself needs no display.
QTEST_GUILESS_MAIN(tst_ServerProgram)
#include "tst_serverprogram.moc"
