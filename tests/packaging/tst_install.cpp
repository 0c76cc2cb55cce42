// SPDX-License-Identifier: GPL-3.0-or-later
// cmake --install of this build into a temporary prefix: the files a desktop and a
// service manager expect, checked by the desktop's and AppStream's own validators,
// and the installed programs running from there; the Debian package made from the
// same build, checked by lintian, and its maintainer scripts.
#include "shared/files.h"
#include "tests/support/testclient.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

namespace {

// Installs the build into a temporary prefix in initTestCase(); later tests inspect the files
// there, hand them to validators and start the programs from there. Qt Test runs none of them if
// that step fails, so they may take the prefix as filled. Programs that end by themselves go
// through run(), which turns a failed start, a timeout or a crash into exit code -1; the server
// and the client under test get a QProcess of their own and end by SIGTERM. The systemd unit, the
// maintainer scripts and the Debian package are tested outside that prefix.
struct Run
{
    // Stays at -1 unless a process ended normally, so a check for 0 cannot pass on a program that
    // never ran.
    int exitCode = -1;
    QString out;
    QString errors;
};

// Blocks for up to 10 seconds until the start and 120 until the end. On a timeout the output so
// far is dropped, and the QProcess destructor kills the process.
Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, {}, QStringLiteral("%1 does not start").arg(program)};
    process.write(input);
    // Gives the program an end of file on its standard input; one that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return {-1, {}, QStringLiteral("%1 does not end").arg(program)};
    // After a crash exitCode() means nothing, so death by a signal is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

/// No display and a home of its own below `home`: what a program writes for its
/// user lands there.
QProcessEnvironment isolatedEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, since a value such as "offscreen" from the caller would hide
    // that a program needs a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    for (const char *folder : {"data", "config", "cache", "runtime"})
        QDir(home).mkpath(QLatin1String(folder));
    // The runtime folder must belong to its user alone (0700). Qt warns on stderr about other
    // permissions, and some tests compare stderr exactly.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // Nothing listens at this address, so a program cannot reach the session bus of whoever runs
    // the tests.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    return environment;
}

/// As root, the program sees `varLib` as /var/lib (a private mount namespace), so a
/// test never touches the machine's service folder; other users run it as it is.
std::pair<QString, QStringList> withVarLib(const QString &varLib, const QString &program, const QStringList &arguments)
{
    // Only root is sent through the mount below, which needs its rights. Callers always start the
    // returned pair, never their own program directly.
    if (geteuid() != 0)
        return {program, arguments};
    // The shell takes varLib as $0 and the program with its arguments as $@, so no path needs
    // quoting inside the script. For "/tmp/v", "/p/bin/ZWT9Server" and "--add-user Dora" it mounts
    // /tmp/v and runs the other three words. exec puts the program in the shell's place, so its
    // exit code reaches run() unchanged.
    return {QStringLiteral("unshare"),
            QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$0\" /var/lib && exec \"$@\""), varLib, program}
                + arguments};
}

// Port 0 lets the system choose. The probe gives the port up on return, so that the server can
// bind it; ask for it right before the start.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace

// Qt Test calls initTestCase() first and then the other slots in the order declared; a slot ending
// in _data fills the rows for the slot it is named after.
class tst_Install : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void expectedFiles_data();
    void expectedFiles();
    void noSystemFilesInAUserPrefix();
    void validatorsAccept_data();
    void validatorsAccept();
    void unitRunsTheInstalledServer();
    void manualPagesRender_data();
    void manualPagesRender();
    void commandLines_data();
    void commandLines();
    void programsFindTheirData();
    void installedServerRuns();
    void installedCopyWritesNothingBesideItsBinaries();
    void rootAdministersTheServiceFolder();
    void maintainerScripts();
    void lintianFindsNoErrorOrWarning();

private:
    // Filled by initTestCase() and shared by the tests after it. It is deleted with its contents
    // when the test object goes, so nothing may be kept there.
    QTemporaryDir m_prefix;
    QString path(const QString &relative) const { return m_prefix.filePath(relative); }
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // --prefix overrides the prefix the build was configured with, so the install stays inside the
    // temporary folder.
    const Run install =
        run(QStringLiteral(ZW_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(ZW_BINARY_DIR), QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.errors));
}

void tst_Install::expectedFiles_data()
{
    QTest::addColumn<QString>("file");
    // Checked in both directions: a program without the executable bit fails, and so does a data
    // file that has it.
    QTest::addColumn<bool>("executable");
    for (const char *program : {"bin/ZWT9Server", "bin/Zwatter", "bin/rtfconv"})
        QTest::newRow(program) << QString::fromLatin1(program) << true;
    QStringList data{"share/zwatter/Credits.rtf",
                     "share/zwatter/help.txt",
                     "share/zwatter/Sounds/nudge.wav",
                     "share/zwatter/Sounds/online.wav",
                     "share/zwatter/Sounds/send.wav",
                     "share/zwatter/Sounds/file_voice.wav",
                     "share/applications/org.zwatter.Zwatter.desktop",
                     "share/applications/org.zwatter.ZWT9Server.desktop",
                     "share/metainfo/org.zwatter.Zwatter.metainfo.xml",
                     "share/icons/hicolor/scalable/apps/zwatter.svg",
                     "share/man/man1/ZWT9Server.1.gz",
                     "share/man/man1/Zwatter.1.gz",
                     "share/man/man1/rtfconv.1.gz",
                     "share/doc/zwatter/copyright",
                     "share/doc/zwatter/changelog.gz",
                     "share/lintian/overrides/zwatter"};
    // Both ends count: Smilie0.rtf to Smilie38.rtf are 39 files.
    for (int i = 0; i <= 38; ++i)
        data << QStringLiteral("share/zwatter/Smilies/Smilie%1.rtf").arg(i);
    // arg() replaces both places at once, so 48 gives "48x48".
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        data << QStringLiteral("share/icons/hicolor/%1x%1/apps/zwatter.png").arg(size);
    for (const QString &file : data)
        QTest::newRow(qPrintable(file)) << file << false;
}

void tst_Install::expectedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, executable);
    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
    if (file.endsWith(QLatin1String(".png"))) {
        // Each size holds a picture of that size.
        QFile png(info.filePath());
        QVERIFY(png.open(QIODevice::ReadOnly));
        // 24 bytes reach just far enough: 8 of signature, 8 for the length and type of the first
        // chunk, then width and height as big-endian numbers at 16 and 20.
        const QByteArray header = png.read(24);
        QVERIFY(header.startsWith("\x89PNG"));
        // The expected side comes from the path: in share/icons/hicolor/48x48/apps/zwatter.png the
        // part at index 3 is "48x48", and what stands before the x is 48.
        const int side = file.section(u'/', 3, 3).section(u'x', 0, 0).toInt();
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 16), quint32(side));
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 20), quint32(side));
    }
}

// The counterpart of unitRunsTheInstalledServer(), which passes ZW_INSTALL_SERVICE=ON and expects
// files in both of these folders.
void tst_Install::noSystemFilesInAUserPrefix()
{
    // Nothing reads a unit or a sysusers file below ~/.local or a test's prefix.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("lib/systemd"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("lib/sysusers.d"))));
}

void tst_Install::validatorsAccept_data()
{
    QTest::addColumn<QString>("validator");
    // The last argument of a row has to be the file, relative to the prefix: validatorsAccept()
    // turns that one into a full path.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("org.zwatter.Zwatter.desktop")
        << "desktop-file-validate" << QStringList{"share/applications/org.zwatter.Zwatter.desktop"};
    QTest::newRow("org.zwatter.ZWT9Server.desktop")
        << "desktop-file-validate" << QStringList{"share/applications/org.zwatter.ZWT9Server.desktop"};
    // --no-net keeps appstreamcli from looking up the addresses in the file, so the result does
    // not hang on a network.
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net", "share/metainfo/org.zwatter.Zwatter.metainfo.xml"};
}

void tst_Install::validatorsAccept()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    // A missing validator fails the test instead of skipping it, so a machine without the tool
    // cannot look like a pass.
    const QString tool = QStandardPaths::findExecutable(validator);
    QVERIFY2(!tool.isEmpty(),
             qPrintable(validator + QStringLiteral(" is missing: scripts/install-deps.sh installs it")));
    arguments.last() = path(arguments.last());
    const Run checked = run(tool, arguments);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.errors));
    // This tool can exit with 0 and still print hints, so its output has to be empty too. For
    // appstreamcli the exit code decides, as it prints a report on success as well.
    if (validator == QLatin1String("desktop-file-validate"))
        QCOMPARE(checked.out + checked.errors, QString()); // not even a hint
}

void tst_Install::unitRunsTheInstalledServer()
{
    // The unit is installed where systemd reads it, or where it is asked for.
    QTemporaryDir prefix;
    // Runs the generated install script itself, because that way variables can be set for a single
    // install. The -D options must stand before -P, or the script does not see them.
    const Run install =
        run(QStringLiteral(ZW_CMAKE_COMMAND),
            {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix.path(), QStringLiteral("-DZW_INSTALL_SERVICE=ON"),
             QStringLiteral("-P"), QStringLiteral(ZW_BINARY_DIR "/cmake_install.cmake")});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.errors));
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("lib/sysusers.d/zwt9server.conf"))).isFile());
    QFile unit(prefix.filePath(QStringLiteral("lib/systemd/system/zwt9server.service")));
    QVERIFY(unit.open(QIODevice::ReadOnly | QIODevice::Text));
    // Whole lines are compared, so a commented "#User=zwt9server" does not count. ExecStart must
    // name this test's prefix, which is new on each run, so the path has to be filled in at
    // install time.
    const QStringList lines = QString::fromUtf8(unit.readAll()).split(u'\n');
    for (const QString &expected :
         {QStringLiteral("ExecStart=%1 --folder /var/lib/zwt9server")
              .arg(prefix.filePath(QStringLiteral("bin/ZWT9Server"))),
          QStringLiteral("User=zwt9server"), QStringLiteral("StateDirectory=zwt9server"),
          QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE"), QStringLiteral("KillSignal=SIGTERM"),
          QStringLiteral("Restart=on-failure"), QStringLiteral("StartLimitIntervalSec=60"),
          QStringLiteral("StartLimitBurst=3"), QStringLiteral("UMask=0077"),
          QStringLiteral("Documentation=man:ZWT9Server(1)"), QStringLiteral("WantedBy=multi-user.target")})
        QVERIFY2(lines.contains(expected), qPrintable(expected));
    // What follows needs systemd's own tool and is skipped without it; the lines of the unit have
    // been checked by then.
    const QString analyzer = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyzer.isEmpty())
        QSKIP("systemd-analyze is not here");
    // The unit's own syntax; the user and the binary need not exist for that.
    const Run verified = run(analyzer, {QStringLiteral("verify"), QStringLiteral("--man=no"), unit.fileName()});
    QVERIFY2(verified.exitCode == 0, qPrintable(verified.errors));
    // verify can warn and still exit with 0. Only messages that name this unit count, not those
    // about other units on the machine.
    QVERIFY2(!verified.errors.contains(QLatin1String("zwt9server.service:")), qPrintable(verified.errors));

    // The exposure systemd sees in the unit's sandbox: 2.0 at most.
    const Run security = run(analyzer, {QStringLiteral("security"), QStringLiteral("--offline=true"), unit.fileName()});
    if (security.errors.contains(QLatin1String("--offline")))
        QSKIP("this systemd-analyze has no --offline");
    const QRegularExpression overall(QStringLiteral("Overall exposure level for zwt9server.service: ([0-9.]+)"));
    const QRegularExpressionMatch level = overall.match(security.out);
    QVERIFY2(level.hasMatch(), qPrintable(security.out + security.errors));
    QVERIFY2(level.captured(1).toDouble() <= 2.0, qPrintable(level.captured(0)));
}

void tst_Install::manualPagesRender_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    for (const char *program : {"ZWT9Server", "Zwatter", "rtfconv"})
        QTest::newRow(program) << QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(program))
                               << QString::fromLatin1(program);
}

void tst_Install::manualPagesRender()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not here");
    // Width and locale are fixed because the checks compare text: another width moves the line
    // breaks, and a locale without UTF-8 changes the umlauts in the headings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // -l renders the given file instead of searching the manual path, where a page from an
    // installed package could answer. --warnings lets groff's complaints reach stderr.
    const Run rendered = run(man, {QStringLiteral("--warnings"), QStringLiteral("-l"), path(page)}, {}, environment);
    QCOMPARE(rendered.exitCode, 0);
    QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors)); // groff says nothing
    // German sections, the page's own name first.
    QVERIFY2(rendered.out.contains(QStringLiteral("\nNAME\n       %1 ").arg(name)), qPrintable(rendered.out.left(400)));
    // A heading has to fill a line from its first column, so the same word inside indented text
    // does not count.
    for (const char *section : {"ÜBERSICHT", "BESCHREIBUNG", "OPTIONEN", "SIEHE AUCH", "LIZENZ"})
        QVERIFY2(rendered.out.contains(QStringLiteral("\n%1\n").arg(QString::fromUtf8(section))), section);
    QVERIFY(rendered.out.contains(QLatin1String("--help")));
    QVERIFY(rendered.out.contains(QLatin1String("--version")));
}

void tst_Install::commandLines_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    // The start of stdout, including the line break, so the first line is compared in full and
    // nothing may be printed before it.
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QStringList>("mentions");
    // Shared by the --version rows, so the three programs must give the same licence notice.
    const QStringList licence{"GPLv3+", "das Zwatter-Team", "KEINE GARANTIE"};
    QTest::newRow("ZWT9Server --help") << "ZWT9Server"
                                       << "--help"
                                       << "Aufruf: ZWT9Server [Optionen]\n"
                                       << QStringList{"Zeigt diese Hilfe.",  "--add-user <name>",
                                                      "--port <port>",       "~/.local/share/ZWT9Server",
                                                      "/var/lib/zwt9server", "zwatter.portable"};
    // With no mentions, this row checks that the short option begins like --help and holds no
    // English.
    QTest::newRow("ZWT9Server -h") << "ZWT9Server"
                                   << "-h"
                                   << "Aufruf: ZWT9Server [Optionen]\n"
                                   << QStringList{};
    // The version is written out here and in the other --version rows, so they change together
    // with the program's version.
    QTest::newRow("ZWT9Server --version") << "ZWT9Server"
                                          << "--version"
                                          << "ZWT9Server 9.0\n"
                                          << licence;
    QTest::newRow("Zwatter --help") << "Zwatter"
                                    << "--help"
                                    << "Aufruf: Zwatter [Optionen]\n"
                                    << QStringList{"ZWATTER_SERVER", "ZWATTER_CHAT_PORT", "-h, --help"};
    QTest::newRow("Zwatter --version") << "Zwatter"
                                       << "--version"
                                       << "Zwatter 9.0\n"
                                       << licence;
    QTest::newRow("rtfconv --help") << "rtfconv"
                                    << "--help"
                                    << "Aufruf: rtfconv --to text|html|json|rtf DATEI\n"
                                    << QStringList{"--to <format>", "Zeigt Version und Lizenz."};
    QTest::newRow("rtfconv --version") << "rtfconv"
                                       << "--version"
                                       << "rtfconv 9.0\n"
                                       << licence;
}

void tst_Install::commandLines()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, begins);
    QFETCH(QStringList, mentions);
    QTemporaryDir home;
    // No display: the answer must come before any window system is asked.
    const Run answered = run(path(QStringLiteral("bin/") + program), {option}, {}, isolatedEnvironment(home.path()));
    QCOMPARE(answered.exitCode, 0);
    QCOMPARE(answered.errors, QString());
    QVERIFY2(answered.out.startsWith(begins), qPrintable(answered.out));
    for (const QString &text : mentions)
        QVERIFY2(answered.out.contains(text), qPrintable(text));
    // These are pieces of the help texts Qt's command line parser brings along in English; finding
    // one means a text is not translated.
    for (const char *english : {"Usage", "Displays", "Options:", "help on"})
        QVERIFY2(!answered.out.contains(QLatin1String(english)), english);
}

void tst_Install::programsFindTheirData()
{
    // Both sides are cleaned, so a doubled slash or a ".." in one of them does not count as a
    // difference.
    const QString bin = QDir::cleanPath(path(QStringLiteral("bin")));
    QCOMPARE(dataFolderFor(bin), QDir::cleanPath(path(QStringLiteral("share/zwatter"))));
    // Reads a file from the installed data folder, so this covers the installed converter and the
    // installed credits in one go.
    const Run converted = run(path(QStringLiteral("bin/rtfconv")), {QStringLiteral("--to"), QStringLiteral("text"),
                                                                    path(QStringLiteral("share/zwatter/Credits.rtf"))});
    QCOMPARE(converted.exitCode, 0);
    QVERIFY(!converted.out.trimmed().isEmpty());
}

void tst_Install::installedServerRuns()
{
    QTemporaryDir folder;
    QTemporaryDir runtime;
    const QString server = path(QStringLiteral("bin/ZWT9Server"));
    // The password arrives as a line on standard input. The login further down uses the same name
    // and password, so it proves that the server reads back what this separate process stored.
    QCOMPARE(run(server,
                 {QStringLiteral("--folder"), folder.path(), QStringLiteral("--add-user"), QStringLiteral("Dora")},
                 "Wolke\n")
                 .exitCode,
             0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // A runtime folder of its own keeps this server apart from one the user may be running; the
    // data goes to --folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    const quint16 port = freePort();
    process.start(server, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--folder"), folder.path()});
    QVERIFY(process.waitForStarted(5000));
    QByteArray output;
    // The output can arrive in pieces, so it is collected and searched as a whole. The loop ends
    // with the message, when the process ends, or after 10 seconds without new output.
    while (!output.contains("1 Benutzer geladen") && process.waitForReadyRead(10000))
        output += process.readAllStandardOutput();
    QVERIFY2(output.contains("1 Benutzer geladen"), output.constData());

    TestClient dora;
    QVERIFY(dora.connectTo(port));
    dora.send(QStringLiteral("login|Dora|Wolke"));
    QVERIFY(dora.waitFor(QStringLiteral("login|accept")));
    ::kill(pid_t(process.processId()), SIGTERM);
    // SIGTERM has to lead to an orderly end: a server killed by the signal itself would not count
    // as a normal exit.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    // The run with --add-user used the same folder, and still exactly one log file is expected. A
    // missing ServerLogs folder gives an empty list and fails too.
    QCOMPARE(QDir(folder.filePath(QStringLiteral("ServerLogs"))).entryList(QDir::Files).size(), 1);
}

void tst_Install::installedCopyWritesNothingBesideItsBinaries()
{
    QTemporaryDir home;
    QTemporaryDir varLib; // as root: a machine without the service
    const QProcessEnvironment environment = isolatedEnvironment(home.path());
    // XDG_DATA_HOME from isolatedEnvironment() plus the program's name: where the server should
    // settle when it gets no --folder and finds no service folder.
    const QString own = home.filePath(QStringLiteral("data/ZWT9Server"));
    const auto [program, arguments] = withVarLib(varLib.path(), path(QStringLiteral("bin/ZWT9Server")),
                                                 {QStringLiteral("--add-user"), QStringLiteral("Dora")});
    const Run added = run(program, arguments, "Wolke\n", environment);
    QVERIFY2(added.exitCode == 0, qPrintable(added.errors));
    // stderr has to be exactly this line, so an additional warning fails the test as well.
    QCOMPARE(added.errors, QStringLiteral("Ordner: %1\n").arg(own));
    QVERIFY(QFileInfo(own + QStringLiteral("/user.txt")).isFile());

    // The client, until it has started and made its data folder, then ended in order.
    QProcess client;
    // The client needs a window system, which isolatedEnvironment() has taken away; offscreen
    // stands in for it in this copy only.
    QProcessEnvironment clientEnvironment = environment;
    clientEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(clientEnvironment);
    client.start(path(QStringLiteral("bin/Zwatter")), {});
    QVERIFY(client.waitForStarted(10000));
    // The folder appears some time after the start, so it is polled for up to 20 seconds. A client
    // ended before that would not yet have shown where it writes.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.filePath(QStringLiteral("data/Zwatter"))).isDir(), 20000);
    ::kill(pid_t(client.processId()), SIGTERM);
    QVERIFY(client.waitForFinished(20000));

    // Hidden entries are listed too, so a dot file left beside the programs is noticed.
    QStringList beside =
        QDir(path(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorts by character code to match the list below: capitals come before small letters, so
    // ZWT9Server stands before Zwatter whatever order the folder listing uses.
    beside.sort();
    QCOMPARE(beside, (QStringList{"ZWT9Server", "Zwatter", "rtfconv"}));
    // Says something only as root, when the server saw this folder as /var/lib; for other users it
    // was never mounted.
    QVERIFY(QDir(varLib.path()).isEmpty());
}

void tst_Install::rootAdministersTheServiceFolder()
{
    if (geteuid() != 0)
        QSKIP("needs root: the service folder is root's and the service's");
    QTemporaryDir home;
    // QTemporaryDir creates its folder with access for the owner alone.
    QTemporaryDir varLib;
    // Open to the service's user as the real /var/lib is.
    QVERIFY(QFile::setPermissions(
        varLib.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                           | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // The folder must exist before the server starts: with an empty /var/lib,
    // installedCopyWritesNothingBesideItsBinaries() expects the user's own data folder instead.
    const QString service = varLib.filePath(QStringLiteral("zwt9server"));
    QVERIFY(QDir().mkdir(service));
    // With the package installed, root acts as the service's user, which owns the folder.
    if (const passwd *user = getpwnam("zwt9server"))
        QCOMPARE(::chown(QFile::encodeName(service).constData(), user->pw_uid, user->pw_gid), 0);
    const auto [program, arguments] =
        withVarLib(varLib.path(), path(QStringLiteral("bin/ZWT9Server")),
                   {QStringLiteral("--add-user"), QStringLiteral("anna"), QStringLiteral("--admin")});
    const Run added = run(program, arguments, "Sonne\n", isolatedEnvironment(home.path()));
    QVERIFY2(added.exitCode == 0, qPrintable(added.errors));
    // The server names the path it sees inside its mount namespace; outside, the same folder is
    // the one in `service`.
    QCOMPARE(added.errors, QStringLiteral("Ordner: /var/lib/zwt9server\n"));
    QCOMPARE(added.out, QStringLiteral("Benutzer \"anna\" mit festen Administratorrechten registriert.\n"));
    const QFileInfo users(service + QStringLiteral("/user.txt"));
    QVERIFY(users.isFile());
    // Without a zwt9server user on the machine both belong to root; with one, root has to leave
    // the new file to that user.
    QCOMPARE(users.ownerId(), QFileInfo(service).ownerId()); // readable for the service
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data/ZWT9Server"))));

    // --folder still wins.
    QTemporaryDir other;
    // The same /var/lib, which now holds anna, is mounted again. The other folder is empty, so a
    // single name in the output would show that the wrong one was read.
    const auto [listing, listArguments] =
        withVarLib(varLib.path(), path(QStringLiteral("bin/ZWT9Server")),
                   {QStringLiteral("--folder"), other.path(), QStringLiteral("--list-users")});
    const Run listed = run(listing, listArguments, {}, isolatedEnvironment(home.path()));
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.errors, QStringLiteral("Ordner: %1\n").arg(other.path()));
    QCOMPARE(listed.out, QString());
}

void tst_Install::maintainerScripts()
{
    const QString scripts = QStringLiteral(ZW_SOURCE_DIR "/packaging/debian/");
    // sh -n parses a script without running it, so this finds syntax errors and changes nothing on
    // the machine.
    for (const char *script : {"postinst", "prerm", "postrm"}) {
        const Run parsed = run(QStringLiteral("sh"), {QStringLiteral("-n"), scripts + QLatin1String(script)});
        QVERIFY2(parsed.exitCode == 0, qPrintable(parsed.errors));
    }

    // postrm against a root of its own, with systemd's tools recorded instead of run.
    QTemporaryDir root;
    QTemporaryDir tools;
    const QString calls = tools.filePath(QStringLiteral("calls"));
    for (const char *tool : {"deb-systemd-helper", "systemctl", "deb-systemd-invoke"}) {
        QFile stub(tools.filePath(QLatin1String(tool)));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // Each stub appends its name and arguments as one line, such as "deb-systemd-helper purge
        // zwt9server.service". It must append, since the three share one file and are called
        // several times.
        stub.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(QLatin1String(tool), calls).toUtf8());
        // Closed before use, so that the text is written out and the system will execute a file
        // nobody holds open for writing.
        stub.close();
        QVERIFY(stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    for (const char *file :
         {"var/lib/zwt9server/user.txt", "var/lib/zwt9server/ServerLogs/log.txt", "var/lib/other/keep.txt"}) {
        // Opening a QFile for writing creates the file but not its folders.
        QDir().mkpath(QFileInfo(root.filePath(QLatin1String(file))).path());
        QFile made(root.filePath(QLatin1String(file)));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // dpkg's variable for a root other than /; it points the script at the tree made above instead
    // of the machine's own /var/lib.
    environment.insert(QStringLiteral("DPKG_ROOT"), root.path());
    // The stubs come first and hide the real tools of the same names; the system folders supply
    // the ordinary commands a shell script needs.
    environment.insert(QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/sbin:/usr/bin:/sbin:/bin"));

    // A removal keeps the users; a purge takes them, and only them.
    QCOMPARE(run(QStringLiteral("sh"), {scripts + QStringLiteral("postrm"), QStringLiteral("remove")}, {}, environment)
                 .exitCode,
             0);
    // The order matters: both calls work on one tree, and after the purge there would be no users
    // left to keep.
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("var/lib/zwt9server/user.txt"))));
    QCOMPARE(run(QStringLiteral("sh"), {scripts + QStringLiteral("postrm"), QStringLiteral("purge")}, {}, environment)
                 .exitCode,
             0);
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("var/lib/zwt9server"))));
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("var/lib/other/keep.txt"))));
    QFile recorded(calls);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The record covers both calls, so the checks below show that each command was given, not by
    // which of the two.
    const QStringList lines = QString::fromUtf8(recorded.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("deb-systemd-helper mask zwt9server.service")),
             qPrintable(lines.join(u'|')));
    QVERIFY2(lines.contains(QStringLiteral("deb-systemd-helper purge zwt9server.service")),
             qPrintable(lines.join(u'|')));
}

void tst_Install::lintianFindsNoErrorOrWarning()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is missing: scripts/install-deps.sh installs it");
    // Takes the cpack that lies beside the configured cmake, so another one on the PATH is not
    // used.
    const QString cpack = QFileInfo(QStringLiteral(ZW_CMAKE_COMMAND)).dir().filePath(QStringLiteral("cpack"));
    QTemporaryDir output;
    // -B sends the package to the temporary folder, where no earlier package can be mistaken for
    // it.
    const Run packed = run(cpack, {QStringLiteral("--config"), QStringLiteral(ZW_BINARY_DIR "/CPackConfig.cmake"),
                                   QStringLiteral("-B"), output.path()});
    QVERIFY2(packed.exitCode == 0, qPrintable(packed.out + packed.errors));
    const QStringList packages = QDir(output.path()).entryList({QStringLiteral("zwatter_*.deb")}, QDir::Files);
    // Also guards first() below, which must not be called on an empty list.
    QCOMPARE(packages.size(), 1);
    // Asks for everything: experimental and info tags, verbose output and, as the value for -L,
    // the pedantic level. A display limit of 0 means none, so repeated tags are not cut off.
    const Run checked =
        run(lintian, {QStringLiteral("-EvIL"), QStringLiteral("+pedantic"), QStringLiteral("--tag-display-limit"),
                      QStringLiteral("0"), output.filePath(packages.first())});
    // Lines starting with "E: " or "W: " decide; the info and pedantic tags requested above may
    // appear without failing the test.
    QStringList faults;
    for (const QString &line : checked.out.split(u'\n'))
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            faults << line;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // lintian ran to the end: with -v it names the package it checked.
    QVERIFY2(checked.errors.contains(QLatin1String("zwatter")) || checked.out.contains(QLatin1String("zwatter")),
             qPrintable(checked.out + checked.errors));
}

// This process needs no GUI application of its own, so the tests also run on a machine without a
// display.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
