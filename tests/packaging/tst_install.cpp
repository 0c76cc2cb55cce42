// cmake --install of this build into a temporary prefix: the files a desktop and a
// service manager expect, checked by the desktop's and AppStream's own validators,
// and the installed programs running from there.
#include "shared/files.h"
#include "tests/support/testclient.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString errors;
};

Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, {}, QStringLiteral("%1 does not start").arg(program)};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return {-1, {}, QStringLiteral("%1 does not end").arg(program)};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace

class tst_Install : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void expectedFiles_data();
    void expectedFiles();
    void validatorsAccept_data();
    void validatorsAccept();
    void unitRunsTheInstalledServer();
    void programsFindTheirData();
    void installedServerRuns();

private:
    QTemporaryDir m_prefix;
    QString path(const QString &relative) const { return m_prefix.filePath(relative); }
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Run install = run(QStringLiteral(ZW_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(ZW_BINARY_DIR), QStringLiteral("--prefix"),
                             m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.errors));
}

void tst_Install::expectedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("executable");
    for (const char *program : {"bin/ZWT9Server", "bin/Zwatter", "bin/rtfconv"})
        QTest::newRow(program) << QString::fromLatin1(program) << true;
    QStringList data{"share/zwatter/Credits.rtf", "share/zwatter/help.txt", "share/zwatter/Sounds/nudge.wav",
                     "share/zwatter/Sounds/online.wav", "share/zwatter/Sounds/send.wav",
                     "share/zwatter/Sounds/file_voice.wav", "share/applications/org.zwatter.Zwatter.desktop",
                     "share/applications/org.zwatter.ZWT9Server.desktop", "share/metainfo/org.zwatter.Zwatter.metainfo.xml",
                     "share/icons/hicolor/scalable/apps/zwatter.svg", "lib/systemd/system/zwt9server.service",
                     "lib/sysusers.d/zwt9server.conf"};
    for (int i = 0; i <= 38; ++i)
        data << QStringLiteral("share/zwatter/Smilies/Smilie%1.rtf").arg(i);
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
        const QByteArray header = png.read(24);
        QVERIFY(header.startsWith("\x89PNG"));
        const int side = file.section(u'/', 3, 3).section(u'x', 0, 0).toInt();
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 16), quint32(side));
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 20), quint32(side));
    }
}

void tst_Install::validatorsAccept_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("org.zwatter.Zwatter.desktop") << "desktop-file-validate" << QStringList{"share/applications/org.zwatter.Zwatter.desktop"};
    QTest::newRow("org.zwatter.ZWT9Server.desktop") << "desktop-file-validate"
                                        << QStringList{"share/applications/org.zwatter.ZWT9Server.desktop"};
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net", "share/metainfo/org.zwatter.Zwatter.metainfo.xml"};
}

void tst_Install::validatorsAccept()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    const QString tool = QStandardPaths::findExecutable(validator);
    QVERIFY2(!tool.isEmpty(), qPrintable(validator + QStringLiteral(" is missing: scripts/install-deps.sh installs it")));
    arguments.last() = path(arguments.last());
    const Run checked = run(tool, arguments);
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.errors));
    if (validator == QLatin1String("desktop-file-validate"))
        QCOMPARE(checked.out + checked.errors, QString()); // not even a hint
}

void tst_Install::unitRunsTheInstalledServer()
{
    QFile unit(path(QStringLiteral("lib/systemd/system/zwt9server.service")));
    QVERIFY(unit.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(unit.readAll()).split(u'\n');
    for (const QString &expected :
         {QStringLiteral("ExecStart=%1 --folder /var/lib/zwt9server").arg(path(QStringLiteral("bin/ZWT9Server"))),
          QStringLiteral("User=zwt9server"), QStringLiteral("StateDirectory=zwt9server"),
          QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE"), QStringLiteral("KillSignal=SIGTERM"),
          QStringLiteral("Restart=on-failure"), QStringLiteral("WantedBy=multi-user.target")})
        QVERIFY2(lines.contains(expected), qPrintable(expected));
    const QString analyzer = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyzer.isEmpty())
        QSKIP("systemd-analyze is not here");
    // The unit's own syntax; the user and the binary need not exist for that.
    const Run verified = run(analyzer, {QStringLiteral("verify"), QStringLiteral("--man=no"), unit.fileName()});
    QVERIFY2(verified.exitCode == 0, qPrintable(verified.errors));
    QVERIFY2(!verified.errors.contains(QLatin1String("zwt9server.service:")), qPrintable(verified.errors));
}

void tst_Install::programsFindTheirData()
{
    const QString bin = QDir::cleanPath(path(QStringLiteral("bin")));
    QCOMPARE(dataFolderFor(bin), QDir::cleanPath(path(QStringLiteral("share/zwatter"))));
    const Run converted = run(path(QStringLiteral("bin/rtfconv")),
                              {QStringLiteral("--to"), QStringLiteral("text"), path(QStringLiteral("share/zwatter/Credits.rtf"))});
    QCOMPARE(converted.exitCode, 0);
    QVERIFY(!converted.out.trimmed().isEmpty());
}

void tst_Install::installedServerRuns()
{
    QTemporaryDir folder;
    QTemporaryDir runtime;
    const QString server = path(QStringLiteral("bin/ZWT9Server"));
    QCOMPARE(run(server, {QStringLiteral("--folder"), folder.path(), QStringLiteral("--add-user"), QStringLiteral("Dora")},
                 "Wolke\n")
                 .exitCode,
             0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    const quint16 port = freePort();
    process.start(server, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--folder"), folder.path()});
    QVERIFY(process.waitForStarted(5000));
    QByteArray output;
    while (!output.contains("1 Benutzer geladen") && process.waitForReadyRead(10000))
        output += process.readAllStandardOutput();
    QVERIFY2(output.contains("1 Benutzer geladen"), output.constData());

    TestClient dora;
    QVERIFY(dora.connectTo(port));
    dora.send(QStringLiteral("login|Dora|Wolke"));
    QVERIFY(dora.waitFor(QStringLiteral("login|accept")));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QDir(folder.filePath(QStringLiteral("ServerLogs"))).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
