// SPDX-License-Identifier: GPL-3.0-or-later
// The user administration of the built ZWT9Server on the command line: each
// command against a real user.txt in a temporary folder, the password from a pipe
// or from a real terminal (a pseudo-terminal), a running server's folder lock, and
// a user made here logging in over a real socket.
#include "server/passworddigest.h"
#include "server/userfile.h"
#include "tests/support/programfolder.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"

#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one run left behind. A default-constructed value stands for a run that gave no usable
// result.
struct Outcome
{
    // -1 means not started, not finished in time, or crashed. The tests expect 0 or 1, so such a
    // run cannot pass as an ordinary refusal.
    int exitCode = -1;
    QString out;
    QString errors; ///< without the line that names the folder
    // Whether the error output began with the line naming exactly this folder. It is kept apart
    // because the folder is a new temporary path in each test.
    bool namedFolder = false;
};

/// One run of the program on `folder`, `input` on its standard input (a pipe).
Outcome administer(const QString &folder, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    // The macro is a string literal that the compiler joins with the file name. The folder option
    // comes first, and the arguments under test follow unchanged.
    process.start(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server"),
                  QStringList{QStringLiteral("--folder"), folder} + arguments);
    if (!process.waitForStarted(5000))
        return {};
    process.write(input);
    // Closing the pipe gives the program an end of input. Without it, a password with no line end,
    // or none at all, would leave the program waiting until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000))
        return {};
    // exitCode() means nothing after a crash, so a crash is mapped to -1.
    Outcome outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                    QString::fromUtf8(process.readAllStandardOutput()),
                    QString::fromUtf8(process.readAllStandardError())};
    // Every command that runs first says where it acts.
    const QString folderLine = QStringLiteral("Ordner: %1\n").arg(folder);
    // The line is cut off only if it stands at the very start. Anywhere else it stays in the
    // errors and makes the comparison fail.
    outcome.namedFolder = outcome.errors.startsWith(folderLine);
    if (outcome.namedFolder)
        outcome.errors.remove(0, folderLine.size());
    return outcome;
}

/// The file's users as "name<TAB>flag".
QStringList usersIn(const QString &folder)
{
    QStringList users;
    // A missing or unreadable file counts as one without users, so an empty result alone does not
    // prove that the file exists.
    for (const UserFileEntry &entry : UserFile::read(folder).value_or(QVector<UserFileEntry>{}))
        users << entry.name + u'\t' + entry.admin;
    return users;
}

// Compares names with case and returns the first match. An unknown user gives an empty string,
// which then fails the digest checks instead of crashing the test.
QString digestOf(const QString &folder, const QString &name)
{
    for (const UserFileEntry &entry : UserFile::read(folder).value_or(QVector<UserFileEntry>{}))
        if (entry.name == name)
            return entry.digest;
    return {};
}

/// Reads the terminal's master side until `text` appeared or it closed; bounded.
bool readUntil(int master, QByteArray &seen, const QByteArray &text, int timeoutMs = 20000)
{
    // One deadline covers the whole wait, not each poll. What was read is added to the caller's
    // buffer, so text that arrived early, together with an earlier prompt, is found without
    // reading again.
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text)) {
        pollfd fd{master, POLLIN, 0};
        // Passes on the time left, for example 19700 ms once 300 of the 20000 are used. The lower
        // limit of 1 keeps the value positive, since poll() takes a negative timeout as waiting
        // without end.
        const int ready = ::poll(&fd, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (ready <= 0)
            return false;
        // The chunk size does not limit what can be found: a text split over two reads is complete
        // once both parts are appended.
        char buffer[256];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // On Linux, reading the master side fails once the child has closed its terminal, so an
        // error here is the normal end of the output.
        if (got <= 0)
            return seen.contains(text);
        seen.append(buffer, int(got));
    }
    return true;
}

} // namespace

// The tests share no members. Each one makes its own program folder, so they can run singly and in
// any order.
class tst_UserCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void passwordFromTerminalIsAskedTwiceUnseen_data();
    void passwordFromTerminalIsAskedTwiceUnseen();
    void runningServerKeepsTheFileToItself();
    void userAddedHereLogsIn();
};

// Qt Test runs this first and skips the other tests if it fails, so a missing program gives one
// clear message instead of a failure in each row.
void tst_UserCommands::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server")), "ZWT9Server is not built");
}

// Each row is a full command line with its input and the exact texts expected on both outputs.
// Refusals go to the error output with exit code 1 and must leave Anna as she was.
void tst_UserCommands::commands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QStringList>("usersAfter");
    QTest::addColumn<QString>("password"); // then the first changed user's digest must verify it

    // Every row starts with Anna, an administrator with the password "pw".
    const QStringList anna{"Anna\ttrue"};
    QTest::newRow("add") << QStringList{"--add-user", "Bernd"} << QByteArray("geheim\n") << 0
                         << "Benutzer \"Bernd\" registriert.\n"
                         << QString() << QStringList{"Anna\ttrue", "Bernd\tfalse"} << "geheim";
    // The input ends without a line break, so the end of the pipe has to complete the password.
    QTest::newRow("add administrator, no line end")
        << QStringList{"--add-user", "Bernd", "--admin"} << QByteArray("geheim") << 0
        << "Benutzer \"Bernd\" mit festen Administratorrechten registriert.\n"
        << QString() << QStringList{"Anna\ttrue", "Bernd\ttrue"} << "geheim";
    QTest::newRow("add twice")
        << QStringList{"--add-user", "Anna"} << QByteArray("neu\n") << 1 << QString()
        << "Der Benutzername \"Anna\" existiert bereits; ein neues Passwort setzt --set-password.\n"
        << anna << QString();
    QTest::newRow("add: name differs in case only")
        << QStringList{"--add-user", "anna"} << QByteArray("x\n") << 0 << "Benutzer \"anna\" registriert.\n"
        << QString() << QStringList{"Anna\ttrue", "anna\tfalse"} << "x";
    // The login message separates its fields with this character, as in "login|Carla|Sonne", so
    // such a name would be split at the wrong place.
    QTest::newRow("bar in a name")
        << QStringList{"--add-user", "An|na"} << QByteArray("x\n") << 1 << QString()
        << "Der Benutzername \"An|na\" enthält \"|\"; mit ihm könnte sich niemand anmelden.\n"
        << anna << QString();
    // user.txt gives each user three lines. A break inside a name would add a fourth and shift the
    // entries after it.
    QTest::newRow("line break in a name") << QStringList{"--add-user", "An\nna"} << QByteArray("x\n") << 1 << QString()
                                          << "Ein Benutzername darf keinen Zeilenumbruch enthalten.\n"
                                          << anna << QString();
    // The file is written in Windows-1252, which has no code for this letter. Refusing is better
    // than storing a replacement character, under which the user could not be found.
    QTest::newRow("name outside Windows-1252")
        << QStringList{"--add-user", QStringLiteral("Łukasz")} << QByteArray("x\n") << 1 << QString()
        << QStringLiteral("Das Zeichen \"Ł\" im Benutzernamen \"Łukasz\" kann in user.txt nicht gespeichert werden.\n")
        << anna << QString();
    // The single line break is a password that was given and is empty. The row "no password on
    // standard input" sends nothing at all and gets a different message.
    QTest::newRow("empty name and password")
        << QStringList{"--add-user", ""} << QByteArray("\n") << 1 << QString()
        << "Ein Benutzer ohne Namen und ohne Passwort kann nicht angelegt werden.\n"
        << anna << QString();
    QTest::newRow("no password on standard input") << QStringList{"--add-user", "Bernd"} << QByteArray() << 1
                                                   << QString() << "Kein Passwort auf der Standardeingabe.\n"
                                                   << anna << QString();
    // Anna is the only user and an administrator, and removing her is still allowed.
    QTest::newRow("remove") << QStringList{"--remove-user", "Anna"} << QByteArray() << 0
                            << "Der Benutzer \"Anna\" wurde entfernt.\n"
                            << QString() << QStringList{} << QString();
    QTest::newRow("remove unknown") << QStringList{"--remove-user", "Bob"} << QByteArray() << 1 << QString()
                                    << "Der Benutzer \"Bob\" ist nicht registriert.\n"
                                    << anna << QString();
    // The input ends in CR LF. The digest must verify for "neu" alone, so the CR may not become
    // part of the password.
    QTest::newRow("set password keeps the rights") << QStringList{"--set-password", "Anna"} << QByteArray("neu\r\n")
                                                   << 0 << "Das Passwort von \"Anna\" wurde geändert.\n"
                                                   << QString() << anna << "neu";
    QTest::newRow("set password of unknown") << QStringList{"--set-password", "Bob"} << QByteArray("neu\n") << 1
                                             << QString() << "Der Benutzer \"Bob\" ist nicht registriert.\n"
                                             << anna << QString();
    // A legacy entry is marked: its digest can be forged, so the administrator resets it.
    QTest::newRow("list") << QStringList{"--list-users"} << QByteArray() << 0 << "Anna\ttrue\tCRC-32 (veraltet)\n"
                          << QString() << anna << QString();
    // The refused pair contains --remove-user Anna, so her remaining in the list shows that
    // neither command was carried out.
    QTest::newRow("two commands at once")
        << QStringList{"--list-users", "--remove-user", "Anna"} << QByteArray() << 1 << QString()
        << "Bitte nur eine der Optionen --add-user, --remove-user, --set-password und --list-users auf einmal.\n"
        << anna << QString();
    QTest::newRow("admin without add") << QStringList{"--remove-user", "Anna", "--admin"} << QByteArray() << 1
                                       << QString() << "--admin gilt nur zusammen mit --add-user.\n"
                                       << anna << QString();
}

// Runs one command on a fresh folder and then checks both outputs, the exit code, the users,
// leftover files, permissions and digests. The error text is compared first because it explains a
// failure best.
void tst_UserCommands::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errors);
    QFETCH(QStringList, usersAfter);
    QFETCH(QString, password);

    TestProgramFolder folder;
    // Anna starts with a legacy digest; the row "list" expects her to be shown as CRC-32. This
    // lets --set-password prove that it also moves an entry to Argon2id.
    QVERIFY(ServerFixture::writeUsers(folder.path(), {{QStringLiteral("Anna"), QStringLiteral("pw"), true}}, true));
    const QString annaBefore = digestOf(folder.path(), QStringLiteral("Anna"));
    // As an older version left it: readable by everyone.
    const QString userFile = UserFile::userFilePath(folder.path());
    QVERIFY(
        QFile::setPermissions(userFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const Outcome outcome = administer(folder.path(), arguments, input);
    QCOMPARE(outcome.errors, errors);
    QCOMPARE(outcome.out, out);
    // Options that do not fit together are refused before any folder is chosen.
    const bool optionsRefused = errors.startsWith(QLatin1String("Bitte nur eine der Optionen"))
                                || errors.startsWith(QLatin1String("--admin gilt nur"));
    QCOMPARE(outcome.namedFolder, !optionsRefused);
    QCOMPARE(outcome.exitCode, exitCode);
    QCOMPARE(usersIn(folder.path()), usersAfter);
    // Neither the backup nor the folder lock may outlast the command, whether it succeeded or was
    // refused.
    QVERIFY(!QFile::exists(UserFile::backupFilePath(folder.path())));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("ZWT9Server-Ordner.lock"))));
    // Qt reports the current user's access in separate bits beside the owner's. They are masked
    // out, and what remains must be exactly read and write for the owner.
    if (exitCode == 0 && arguments.first() != QLatin1String("--list-users")) // rewritten: the digests are private
        QCOMPARE(QFile::permissions(userFile) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    if (!password.isEmpty()) {
        // In the rows that expect a password, the name follows directly after the command option.
        const QString name = arguments.at(1);
        const QString digest = digestOf(folder.path(), name);
        QVERIFY2(PasswordDigest::isArgon2id(digest), qPrintable(digest));
        QVERIFY(PasswordDigest::verify(digest, password, name));
        // "pw" was Anna's password before, so after --set-password this shows that the old one no
        // longer works.
        QVERIFY(!PasswordDigest::verify(digest, QStringLiteral("pw"), name));
    }
    // Comparing names and flags would not notice a changed password, so the digest is checked as
    // well. After a refusal it must be the same string as before.
    if (exitCode != 0)
        QCOMPARE(digestOf(folder.path(), QStringLiteral("Anna")), annaBefore);
}

// The expected texts are byte arrays because they are searched for in the raw terminal output,
// where the umlaut takes two bytes in UTF-8.
void tst_UserCommands::passwordFromTerminalIsAskedTwiceUnseen_data()
{
    QTest::addColumn<QByteArray>("repeated");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("the same twice") << QByteArray("Tastatur7") << 0 << QByteArray("Benutzer \"Bernd\" registriert.");
    QTest::newRow("typed differently") << QByteArray("Tastatur8") << 1
                                       << QByteArray("Die beiden Passwörter stimmen nicht überein.");
}

// Runs the program on a pseudo-terminal, since on a pipe it would take one password without
// asking. Here it must ask twice, accept only two equal answers and never show them.
void tst_UserCommands::passwordFromTerminalIsAskedTwiceUnseen()
{
    QFETCH(QByteArray, repeated);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    TestProgramFolder folder;
    // The strings are prepared before the fork, so the child only has to call execl() with
    // pointers that already exist.
    const QByteArray program = ZW_PROGRAM_FOLDER "/ZWT9Server";
    const QByteArray folderPath = folder.path().toLocal8Bit();

    int master = -1;
    // The child gets the new terminal as standard input, output and error output, while the test
    // keeps the master side and plays the person at the keyboard.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    // execl() returns only on failure. _exit() then ends the child without running the test
    // program's exit handlers, and 127 matches neither expected exit code.
    if (child == 0) {
        ::execl(program.constData(), program.constData(), "--folder", folderPath.constData(), "--add-user", "Bernd",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Each answer is typed only once its question shows, as a person would.
    QByteArray seen;
    QVERIFY2(readUntil(master, seen, "Passwort für Bernd: "), seen.constData());
    // Nine characters and the line break that completes the answer make ten bytes.
    QCOMPARE(::write(master, "Tastatur7\n", 10), ssize_t(10));
    QVERIFY2(readUntil(master, seen, "Passwort wiederholen: "), seen.constData());
    const QByteArray second = repeated + '\n';
    QCOMPARE(::write(master, second.constData(), size_t(second.size())), ssize_t(second.size()));
    // Reading on until the result appears also takes in the output that follows the second answer,
    // before the test waits for the child.
    QVERIFY2(readUntil(master, seen, said), seen.constData());
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::close(master);
    // The exit code may only be taken from the status of a process that ended normally, so this
    // check has to come first.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), exitCode);
    // "Tastatur" is the common beginning of Tastatur7 and Tastatur8, so one search covers both
    // typed passwords.
    QVERIFY2(!seen.contains("Tastatur"), seen.constData()); // never echoed
    if (exitCode == 0)
        QVERIFY(PasswordDigest::verify(digestOf(folder.path(), QStringLiteral("Bernd")), QStringLiteral("Tastatur7"),
                                       QStringLiteral("Bernd")));
    else
        QVERIFY(usersIn(folder.path()).isEmpty());
}

// While a server runs in a folder, the commands must refuse to work there, because the server
// changes the same file. The refusal is tied to the running process: once it has ended, an add
// succeeds.
void tst_UserCommands::runningServerKeepsTheFileToItself()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QVERIFY(ServerFixture::writeUsers(folder.path(), {{QStringLiteral("Anna"), QStringLiteral("pw"), true}}, true));
    ServerProcess server(folder.path(), runtime.path());
    server.start(freePort());
    // Waits for the server to report that it is up. Started any earlier, a command could get in
    // before the server has taken the folder.
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));

    const QString refusal = QStringLiteral("Im Ordner %1 läuft ein Server. Beenden Sie ihn zuerst: die Benutzer "
                                           "ändert immer nur einer.\n")
                                .arg(folder.path());
    // Listing changes nothing but is refused like the others. All three runs receive a password on
    // their input, so a missing one cannot be the cause of the refusal.
    for (const QStringList &arguments :
         {QStringList{"--add-user", "Bernd"}, QStringList{"--remove-user", "Anna"}, QStringList{"--list-users"}}) {
        const Outcome outcome = administer(folder.path(), arguments, "geheim\n");
        QCOMPARE(outcome.errors, refusal);
        QCOMPARE(outcome.exitCode, 1);
    }
    // Bernd was not added and Anna was not removed, which shows that the refusals came before any
    // write.
    QCOMPARE(usersIn(folder.path()), QStringList{"Anna\ttrue"});

    // Once the server has ended, the same command goes through.
    server.signal(SIGTERM);
    // The signal only asks the server to stop. The command may start once the process is really
    // gone.
    QVERIFY(server.waitForFinished());
    const Outcome after = administer(folder.path(), {"--add-user", "Bernd"}, "geheim\n");
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(usersIn(folder.path()), (QStringList{"Anna\ttrue", "Bernd\tfalse"}));
}

// Follows an account through both programs' views: the command line creates user.txt in a folder
// without one, the server loads it, and a client logs in with that password.
void tst_UserCommands::userAddedHereLogsIn()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QCOMPARE(administer(folder.path(), {"--add-user", "Carla", "--admin"}, "Sonne\n").exitCode, 0);
    ServerProcess server(folder.path(), runtime.path());
    const quint16 port = freePort();
    server.start(port);
    // The server reads the users at its start, so the account has to exist before. The count shows
    // that it was found.
    QVERIFY(server.waitForOutput(QStringLiteral("1 Benutzer geladen")));

    // The wrong password is tried first, on its own connection. It shows that the later acceptance
    // depends on the password, and that one refusal does not lock the account.
    TestClient wrong;
    QVERIFY(wrong.connectTo(port));
    wrong.send(QStringLiteral("login|Carla|Mond"));
    QVERIFY(wrong.waitFor(QStringLiteral("login|deny")));

    TestClient carla;
    QVERIFY(carla.connectTo(port));
    carla.send(QStringLiteral("login|Carla|Sonne"));
    QVERIFY(carla.waitFor(QStringLiteral("login|accept")));
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
}

QTEST_GUILESS_MAIN(tst_UserCommands)
#include "tst_usercommands.moc"
