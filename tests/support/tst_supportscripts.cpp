// SPDX-License-Identifier: GPL-3.0-or-later
// The shell scripts the README tells to run as commands (the service wrappers of
// tests/support, the build and install scripts) carry their execute bit, so
// "tests/support/run-audio.sh build-bench/bench/..." runs as written.
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

class tst_SupportScripts : public QObject
{
    Q_OBJECT
private slots:
    void scriptsAreExecutable_data();
    void scriptsAreExecutable();
    void wrapperRunsAsACommand();
};

void tst_SupportScripts::scriptsAreExecutable_data()
{
    QTest::addColumn<QString>("path");
    const QDir source(QStringLiteral(ZW_SOURCE_DIR));
    for (const QString &folder : {QStringLiteral("."), QStringLiteral("tests/support"), QStringLiteral("scripts"),
                                  QStringLiteral("bench"), QStringLiteral("packaging")}) {
        const auto flags = folder == QLatin1String(".") ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories;
        QDirIterator it(source.filePath(folder), {QStringLiteral("*.sh")}, QDir::Files, flags);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(source.relativeFilePath(path))) << path;
        }
    }
}

void tst_SupportScripts::scriptsAreExecutable()
{
    QFETCH(QString, path);
    QVERIFY(QFile::exists(path));
    const QFile::Permissions permissions = QFile::permissions(path);
    QVERIFY2(permissions & QFile::ExeOwner, qPrintable(path));
    QVERIFY2(permissions & QFile::ExeOther, qPrintable(path)); // as git gives 100755 to everyone
}

// Run directly, not through bash: the kernel needs the bit, and the exit code comes back.
void tst_SupportScripts::wrapperRunsAsACommand()
{
    QProcess process;
    process.start(QStringLiteral(ZW_SOURCE_DIR "/tests/support/run-private-home.sh"),
                  {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("test \"$HOME\" != \"$0\" && exit 3"),
                   QDir::homePath()});
    QVERIFY2(process.waitForFinished(20000), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
}

QTEST_GUILESS_MAIN(tst_SupportScripts)
#include "tst_supportscripts.moc"
