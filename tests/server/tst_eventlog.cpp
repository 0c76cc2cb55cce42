// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "server/consoleoutput.h"
#include "server/eventlog.h"
#include "server/logjournal.h"
#include "shared/cp1252.h"
#include "shared/localformats.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// The event log: its lines and kinds, the echo on standard output, the log file
// written at shutdown, and the shutdown sequence around it.
class tst_EventLog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and data row, even a failed one. A failing
    // QVERIFY returns at once, so a reset at the end of a test would be skipped and the locale
    // would leak into the next.
    void cleanup() { QLocale::setDefault(QLocale::system()); }
    void kinds_data();
    void kinds();
    void echoesToStandardOutput();
    void controlCharactersStayInTheirLine_data();
    void controlCharactersStayInTheirLine();
    void logFileStamp_data();
    void logFileStamp();
    void writesTheLogFile();
    void unwritableFolderWritesNothing();
    void shutdownSequence();
    void journalHoldsEveryLineAsLogged();
    void abandonedJournalIsKept_data();
    void abandonedJournalIsKept();
};

namespace {

QByteArray fileBytes(const QString &path)
{
    // A missing or unreadable file gives the same empty result as an empty one, so this helper
    // alone cannot prove that a file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray asFileLines(const QStringList &lines)
{
    // Builds the exact bytes expected on disk: one Windows-1252 byte per character and a CR LF
    // after each line, the last included. An empty list gives no bytes.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Cp1252::encode(line) + "\r\n";
    return bytes;
}

} // namespace

void tst_EventLog::kinds_data()
{
    // The prefixes stop before the time, which is known only when the test runs. An empty prefix
    // marks a kind that must be dropped; 3 and -1 are the values right next to the valid range of
    // 0 to 2.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("information") << 0 << "[Information ";
    QTest::newRow("server") << 1 << "[Server ";
    QTest::newRow("error") << 2 << "[FEHLER ";
    QTest::newRow("three adds nothing") << 3 << "";
    QTest::newRow("negative adds nothing") << -1 << "";
}

void tst_EventLog::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, prefix);
    EventLog log;
    QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
    const QTime before = QTime::currentTime();
    log.addLogLine(QStringLiteral("Anna hat sich erfolgreich angemeldet"), EventLog::Kind(kind));
    const QTime after = QTime::currentTime();
    log.announceRows();
    if (prefix.isEmpty()) {
        QCOMPARE(log.rowCount(), 0);
        QCOMPARE(log.lineCount(), 0);
        QCOMPARE(inserted.count(), 0);
        return;
    }
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(inserted.count(), 1);
    const QString line = log.data(log.index(0)).toString();
    QCOMPARE(line, log.lines().first());
    const QStringList candidates = {
        prefix + LocalFormats::time(before) + QStringLiteral("] Anna hat sich erfolgreich angemeldet"),
        prefix + LocalFormats::time(after) + QStringLiteral("] Anna hat sich erfolgreich angemeldet")};
    QVERIFY2(candidates.contains(line), qPrintable(line));
}

void tst_EventLog::echoesToStandardOutput()
{
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    QVERIFY(savedOut >= 0);
    QCOMPARE(dup2(pipeEnds[1], STDOUT_FILENO), STDOUT_FILENO);
    EventLog log;
    // The log itself prints nothing; the program installs the echo.
    log.addLogLine(QStringLiteral("vor dem Echo"), EventLog::Kind::Information);
    log.setLineEcho([](const QString &line) { ConsoleOutput::printLine(stdout, line); });
    log.addLogLine(QStringLiteral("Server gestartet"), EventLog::Kind::Information);
    log.addLogLine(QStringLiteral("nicht"), EventLog::Kind(7));
    // Printed the moment it is logged: it is in the pipe before stdout is restored.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    char buffer[512];
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    QVERIFY(got > 0);
    QCOMPARE(QString::fromLocal8Bit(buffer, int(got)), log.lines().at(1) + u'\n');
}

void tst_EventLog::controlCharactersStayInTheirLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("forged line") << "Foo\r\n[Server 12:00:00] Anna hat sich erfolgreich angemeldet"
                                 << "Foo\\x0d\\x0a[Server 12:00:00] Anna hat sich erfolgreich angemeldet";
    QTest::newRow("lone line feed") << "a\nb"
                                    << "a\\x0ab";
    QTest::newRow("terminal escape") << "\x1b[2JAnna"
                                     << "\\x1b[2JAnna";
    QTest::newRow("C1 control of an undefined byte") << QString(QChar(0x9d)) + "x"
                                                     << "\\x9dx";
    QTest::newRow("umlauts and backslashes stay") << "J\u00fcrgen {\\rtf1}"
                                                  << "J\u00fcrgen {\\rtf1}";
}

// A name or message from the network holding line breaks or escapes is logged as
// one line in the list, on standard output and in the file.
void tst_EventLog::controlCharactersStayInTheirLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TestProgramFolder folder;
    EventLog log;
    log.addLogLine(QStringLiteral("Ungültiges Paket: ") + text, EventLog::Kind::Error);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().endsWith(QStringLiteral("] Ungültiges Paket: ") + shown),
             qPrintable(log.lines().first()));
    const QString path = log.writeLogFile(folder.path(), QDateTime::currentDateTime());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.count('\n'), 2); // the event and the closing line
    QCOMPARE(bytes.count('\r'), 2);
    QCOMPARE(bytes.split('\n').first(), Cp1252::encode(log.lines().first()) + '\r');
}

void tst_EventLog::logFileStamp_data()
{
    // Each stamp is the locale's short date and time with slashes and colons turned into dots:
    // 12/21/2026 2:05:09 becomes 12.21.2026 2.05.09.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "21.12.2026 14.05.09";
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "12.21.2026 2.05.09\u202fPM";
    QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "21.12.2026 14.05.09";
}

void tst_EventLog::logFileStamp()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, stamp);
    QLocale::setDefault(locale);
    // Day 21 cannot be mistaken for a month, 14 h separates 12-hour from 24-hour clocks, and the
    // values 5 and 9 show whether leading zeros are kept.
    const QString made = EventLog::logFileStamp(QDateTime(QDate(2026, 12, 21), QTime(14, 5, 9)));
    // Windows allows none of these characters in a file name, and the slash would also split the
    // path here.
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        QVERIFY2(!made.contains(c), qPrintable(made));
    // The narrow no-break space some locales put before "PM" is theirs; compare
    // without caring which blank it is.
    QCOMPARE(QString(made).replace(QChar(0x202f), u' '), QString(stamp).replace(QChar(0x202f), u' '));
}

void tst_EventLog::writesTheLogFile()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TestProgramFolder folder;
    EventLog log;
    log.addLogLine(QStringLiteral("Server gestartet"), EventLog::Kind::Information);
    log.addLogLine(QStringLiteral("Jürgen hat sich erfolgreich angemeldet"), EventLog::Kind::Server);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ServerLogs"))); // an existing folder is fine
    const QDateTime when(QDate(2026, 12, 21), QTime(14, 5, 9));
    const QString path = log.writeLogFile(folder.path(), when);
    QCOMPARE(path, folder.filePath(QStringLiteral("ServerLogs/ServerLog_21.12.2026 14.05.09.txt")));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    QCOMPARE(lines.size(), 3);
    for (const QByteArray &line : std::as_const(lines))
        QVERIFY(line.endsWith('\r'));
    QVERIFY(lines.at(1).contains("] J\xFCrgen hat sich")); // Windows-1252
    QVERIFY(lines.at(2).startsWith("[Server "));
    QVERIFY(lines.at(2).endsWith("] Schlie\xDF"
                                 "e Server-Log\r"));
    // The list's last line is the same text as information, and is not in the file.
    QCOMPARE(log.lines().size(), 3);
    QVERIFY(log.lines().last().startsWith(QLatin1String("[Information ")));
    QVERIFY(log.lines().last().endsWith(QStringLiteral("] Schließe Server-Log")));
}

void tst_EventLog::unwritableFolderWritesNothing()
{
    TestProgramFolder folder;
    // A file where the folder should be: neither folder nor log file can be made.
    QFile blocker(folder.filePath(QStringLiteral("ServerLogs")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EventLog log;
    log.addLogLine(QStringLiteral("Server gestartet"), EventLog::Kind::Information);
    QCOMPARE(log.writeLogFile(folder.path(), QDateTime::currentDateTime()), QString());
    QVERIFY(log.lines().last().endsWith(QStringLiteral("Schließe Server-Log")));
}

void tst_EventLog::shutdownSequence()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false}});
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto other = server.connectClient();
    QVERIFY(anna && other);
    server.newLogLines();
    const quint16 port = server.port();
    server.core().endServer();
    const QString path = server.core().logFilePath();
    QVERIFY(anna->waitForDisconnect());
    QVERIFY(other->waitForDisconnect());
    QCOMPARE(server.newLogLines(),
             (QStringList{"[Information] Winsocks beendet", "[Information] DirectX 8 Voice Server geschlossen",
                          "[Information] Schließe Server-Log"}));
    QVERIFY(QFile::exists(path));
    QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("ServerLog_")));
    QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("ServerLogs"));
    // Nobody can connect any more.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000));
}

// The journal gets each line the moment it is logged, in the file's bytes; the
// normal end leaves the log file alone, the journal gone.
void tst_EventLog::journalHoldsEveryLineAsLogged()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TestProgramFolder folder;
    const QString journal = folder.filePath(QStringLiteral("ServerLogs/") + LogJournal::fileName());
    EventLog log;
    log.addLogLine(QStringLiteral("Server gestartet"), EventLog::Kind::Information); // before the journal
    QCOMPARE(log.openJournal(folder.path()), QString());
    QVERIFY(log.hasJournal());
    QCOMPARE(fileBytes(journal), asFileLines(log.lines()));
    log.addLogLine(QStringLiteral("Jürgen hat sich erfolgreich angemeldet"), EventLog::Kind::Server);
    // No turn of the event loop in between: a kill right now would lose nothing.
    QCOMPARE(fileBytes(journal), asFileLines(log.lines()));
    QVERIFY(fileBytes(journal).contains("J\xFCrgen"));
    const QByteArray journaled = fileBytes(journal);

    const QString path = log.writeLogFile(folder.path(), QDateTime(QDate(2026, 12, 21), QTime(14, 5, 9)));
    QVERIFY(!path.isEmpty());
    QCOMPARE(QDir(folder.filePath(QStringLiteral("ServerLogs"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"ServerLog_21.12.2026 14.05.09.txt"});
    const QByteArray written = fileBytes(path);
    QVERIFY(written.startsWith(journaled));
    QCOMPARE(ServerFixture::strip(Cp1252::decode(written.mid(journaled.size()))),
             QStringLiteral("[Server] Schließe Server-Log\r\n"));
}

void tst_EventLog::abandonedJournalIsKept_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("kept");
    // The last line's 14:05:09 is also the file time the test sets. The lines hold no date, so the
    // 21.12.2026 in the kept name has to come from that file time.
    const QByteArray lines = "[Information 14:00:00] Server gestartet\r\n[Server 14:05:09] Anna ist Offline\r\n";
    QTest::newRow("left by a kill") << lines << QStringList() << "ServerLog_21.12.2026 14.05.09_abgebrochen.txt";
    // The name is already in use by another file, so the kept journal must get the suffix _2
    // instead of replacing it.
    QTest::newRow("name taken") << lines << QStringList{"ServerLog_21.12.2026 14.05.09_abgebrochen.txt"}
                                << "ServerLog_21.12.2026 14.05.09_abgebrochen_2.txt";
    QTest::newRow("empty: nothing lost") << QByteArray() << QStringList() << "";
}

// The next start keeps a journal left by a killed server under its last line's
// stamp, says so in the log, and starts a journal of its own.
void tst_EventLog::abandonedJournalIsKept()
{
    QFETCH(QByteArray, left);
    QFETCH(QStringList, before);
    QFETCH(QString, kept);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ServerFixture server;
    const QDir logs(server.folder() + QStringLiteral("/ServerLogs"));
    QVERIFY(QDir().mkpath(logs.path()));
    for (const QString &name : std::as_const(before)) {
        QFile other(logs.filePath(name));
        // Opening for writing creates the file; empty is enough, as only its name matters.
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    QFile journal(logs.filePath(LogJournal::fileName()));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write(left);
    QVERIFY(journal.flush()); // before the time is set, or the write would move it
    QVERIFY(journal.setFileTime(QDateTime(QDate(2026, 12, 21), QTime(14, 5, 9)), QFileDevice::FileModificationTime));
    journal.close();

    QVERIFY(server.start());
    const QStringList lines = server.newLogLines();
    if (kept.isEmpty()) {
        // An empty journal is not set aside: the folder holds just the journal of the new run.
        QCOMPARE(logs.entryList(QDir::Files), QStringList{LogJournal::fileName()});
        QCOMPARE(lines.size(), 5); // the start-up lines only (three, and two of the TLS key pair)
    } else {
        // The kept file must hold the old bytes unchanged, with nothing of the new run added.
        QCOMPARE(fileBytes(logs.filePath(kept)), left);
        QCOMPARE(lines.last(), QStringLiteral("[Information] Das Server-Log des abgebrochenen letzten Laufs wurde als ")
                                   + kept + QStringLiteral(" gesichert"));
    }
    // The new journal holds this run's lines only.
    QCOMPARE(fileBytes(logs.filePath(LogJournal::fileName())), asFileLines(server.core().log().lines()));
}

// The tests with a whole server need the event loop of a QCoreApplication for their sockets;
// nothing here needs a display.
QTEST_GUILESS_MAIN(tst_EventLog)
#include "tst_eventlog.moc"
