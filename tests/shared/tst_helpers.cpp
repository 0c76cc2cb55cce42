// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/files.h"
#include "shared/formatsize.h"
#include "shared/localformats.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The member tests share the process-wide default locale: init sets it to German before every test
// and data row, and cleanup sets the C locale afterwards. A test that needs another locale sets it
// in its own body, after init has run. Several members have the name of the free function they
// test and hide it, hence the leading :: in those calls.
class tst_Helpers : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void formatSize_data();
    void formatSize();
    void formatSizeUsesTheLocale();
    void fileExists();
    void programFolder();
    void dataFolder_data();
    void dataFolder();
    void localFormats_data();
    void localFormats();
};

void tst_Helpers::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << qint64(0) << QStringLiteral("0 Byte");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1024 Byte");
    // A unit is left only when its limit is exceeded: 1024 is still shown in bytes, and 1025 /
    // 1024 = 1.00098 rounds to 1 KB, without decimals that are zero.
    QTest::newRow("1025") << qint64(1025) << QStringLiteral("1 KB");
    QTest::newRow("1536") << qint64(1536) << QStringLiteral("1,5 KB");
    QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1024 KB");
    QTest::newRow("1048577") << qint64(1048577) << QStringLiteral("1 MB");
    QTest::newRow("two decimals") << qint64(1300) << QStringLiteral("1,27 KB");      // 1.26953…
    QTest::newRow("rounds to a whole") << qint64(1029) << QStringLiteral("1 KB");    // 1.0048828125
    // These sizes fall exactly between two results, and ties go to the even last digit: 1152 /
    // 1024 = 1.125 becomes 1,12, while 1408 / 1024 = 1.375 becomes 1,38. Plain rounding up would
    // give 1,13 for the first.
    QTest::newRow("x.125 halves down") << qint64(1152) << QStringLiteral("1,12 KB"); // 1.125
    QTest::newRow("x.375 halves up") << qint64(1408) << QStringLiteral("1,38 KB");   // 1.375
    QTest::newRow("x.625 halves down") << qint64(1664) << QStringLiteral("1,62 KB"); // 1.625
    QTest::newRow("MB halves to even") << qint64(1048576 * 3 + 1048576 / 8) << QStringLiteral("3,12 MB");
    // The unit is chosen from the byte count before rounding: 1048575 is not above 1048576, so it
    // stays in KB although 1023.999 rounds to 1024.
    QTest::newRow("rounds up to a whole") << qint64(1048575) << QStringLiteral("1024 KB");
    QTest::newRow("MB rounds up to a whole") << qint64(1048576 * 2 - 1) << QStringLiteral("2 MB");
    // MB is the largest unit expected, so 2047.999999 MB becomes 2048 MB and not a value in GB.
    QTest::newRow("2 GiB - 1") << qint64(2147483647) << QStringLiteral("2048 MB");
    // The first factor is a qint64 so that the product does not overflow int: 5 * 1024 MB plus a
    // quarter MB is 5120.25 MB.
    QTest::newRow("past 4 GiB") << qint64(5) * 1024 * 1048576 + 1048576 / 4 << QStringLiteral("5120,25 MB");
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("-5 Byte");
}

void tst_Helpers::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(::formatSize(bytes), text);
}

void tst_Helpers::formatSizeUsesTheLocale()
{
    // Replaces the German locale from init for this test; the decimal separator must follow the
    // default locale at the time of the call.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(::formatSize(1536), QStringLiteral("1.5 KB"));
}

void tst_Helpers::fileExists()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("user.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(::fileExists(file.fileName()));
    // A folder exists too but is not a file, so the answer must be false.
    QVERIFY(!::fileExists(dir.path()));
    QVERIFY(!::fileExists(dir.filePath(QStringLiteral("missing.txt"))));
    QVERIFY(!::fileExists(QString()));
}

void tst_Helpers::programFolder()
{
    const QString folder = ::programFolder();
    QVERIFY(!folder.endsWith(u'/'));
    // Proves that the folder is the right one by finding the running test program in it.
    QVERIFY(QFileInfo::exists(folder + u'/' + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));

    // The tests' folder has no marker, writable as it is: the program's own data folder.
    QVERIFY(!isPortableFolder(folder));
    QTemporaryDir data;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString written = ::writableFolder();
    // Put back before the checks, because a failing QCOMPARE leaves the function at once and would
    // keep the variable pointing at the temporary folder.
    qputenv("XDG_DATA_HOME", previous);
    QCOMPARE(written, data.filePath(QStringLiteral("tst_helpers")));
    // The temporary folder was new and empty, so writableFolder itself must have created the
    // directory it returns.
    QVERIFY(QFileInfo(written).isDir());

    // The marker makes a folder portable; a folder of that name does not.
    QTemporaryDir portable;
    QVERIFY(!isPortableFolder(portable.path()));
    QVERIFY(QDir(portable.path()).mkdir(QStringLiteral("zwatter.portable")));
    QVERIFY(!isPortableFolder(portable.path()));
    QTemporaryDir marked;
    QFile marker(marked.filePath(QStringLiteral("zwatter.portable")));
    // The marker stays empty: that the file exists is enough.
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QVERIFY(isPortableFolder(marked.path()));
}

void tst_Helpers::localFormats_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // The sample date and time make mistakes visible: 21 cannot be a month, hour 14 shows whether
    // the clock has 12 or 24 hours, and minute 5 and second 9 show the leading zeros. Both locales
    // are expected to give a four-digit year.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("21.12.2026")
                            << QStringLiteral("14:05:09");
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("12/21/2026")
                                << QStringLiteral("2:05:09 PM");
}

void tst_Helpers::localFormats()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QLocale::setDefault(locale);
    QCOMPARE(LocalFormats::date(QDate(2026, 12, 21)), date);
    QCOMPARE(LocalFormats::time(QTime(14, 5, 9)), time);
}

void tst_Helpers::dataFolder_data()
{
    QTest::addColumn<QStringList>("folders"); // made below the root
    QTest::addColumn<QString>("found");       // for the program in root/bin
    // Both places hold Smilies here, so this row fixes the order: the folder beside the program
    // wins over share/zwatter.
    QTest::newRow("a build: data beside the program") << QStringList{"bin/Smilies", "share/zwatter/Smilies"} << "bin";
    QTest::newRow("installed: share/zwatter") << QStringList{"bin", "share/zwatter/Smilies"} << "share/zwatter";
    // The folder share/zwatter alone does not count; without Smilies in it the result falls back
    // to the program's folder.
    QTest::newRow("share/zwatter without data") << QStringList{"bin", "share/zwatter"} << "bin";
    QTest::newRow("nowhere: the program folder") << QStringList{"bin"} << "bin";
}

void tst_Helpers::dataFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, found);
    QTemporaryDir root;
    for (const QString &folder : folders)
        QVERIFY(QDir(root.path()).mkpath(folder));
    // The system's data folders must not answer for the test's layout.
    qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("elsewhere")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("elsewhere")).toLocal8Bit());
    // The program folder is passed in as an argument, so each layout can be tried without moving
    // the test program.
    QCOMPARE(dataFolderFor(root.filePath(QStringLiteral("bin"))), root.filePath(found));
}

QTEST_GUILESS_MAIN(tst_Helpers)
#include "tst_helpers.moc"
