// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/clienthelpers.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace ClientHelpers;

// Checks free functions that turn text, dates and file names into other text, mostly from tables
// of input and expected output. The file tests work in a temporary folder that is deleted at the
// end of the test. Dates and sizes depend on the default locale, which is shared by the whole
// process, so the tests that change it put the old one back.
class tst_ClientHelpers : public QObject
{
    Q_OBJECT
private slots:
    void rot13_data();
    void rot13();
    void serverAddress_data();
    void serverAddress();
    void dateFileNameGerman();
    void dateFileNameReplacesSlashes();
    void fileNamePart_data();
    void fileNamePart();
    void uniqueFileName();
    void fileSizeAndContent();
};

void tst_ClientHelpers::rot13_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("lower") << "hallo"
                           << "unyyb";
    QTest::newRow("upper and digits") << "ANNA 42"
                                      << "NAAN 42";
    QTest::newRow("address") << "192.168.0.1"
                             << "192.168.0.1";
    // Only the letters A to Z and a to z are shifted; ü and ß pass through while their neighbours
    // change.
    QTest::newRow("umlauts stay") << QStringLiteral("Jürgen ß") << QStringLiteral("Wüetra ß");
    // Tests the ends of both ranges: m goes to z and n wraps to a, while @, [, ` and {, the
    // characters just outside the ranges, stay.
    QTest::newRow("bounds") << "amnzAMNZ@[`{"
                            << "nzamNZAM@[`{";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_ClientHelpers::rot13()
{
    QFETCH(QString, plain);
    QFETCH(QString, encoded);
    QCOMPARE(ClientHelpers::rot13(plain), encoded);
    // Two shifts of 13 make 26, the whole alphabet, so the same function also decodes.
    QCOMPARE(ClientHelpers::rot13(encoded), plain);
}

void tst_ClientHelpers::serverAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("max") << "255.255.255.255" << true;
    QTest::newRow("256") << "10.0.0.256" << false;
    // Leading zeros are allowed, since each part is judged by its value: this reads as 1.2.3.4.
    QTest::newRow("leading zeros") << "0001.02.003.4" << true;
    QTest::newRow("leading zeros above 255") << "0256.0.0.1" << false;
    // Just short enough in length, so the last part, 2001, has to be rejected for its value.
    QTest::newRow("part above 255 in 16 characters") << "192.168.100.2001" << false;
    QTest::newRow("exactly 16 characters valid") << "0192.168.100.200" << true;
    QTest::newRow("three parts") << "10.0.0" << false;
    QTest::newRow("five parts") << "10.0.0.1.5" << false;
    QTest::newRow("letters") << "a.b.c.d" << false;
    // Apart from "localhost", in any case, no host name is accepted.
    QTest::newRow("host name") << "server1" << false;
    // Begins with "localhost" but is a different name, so a comparison of the beginning alone
    // would be wrong.
    QTest::newRow("17 characters") << "localhost.invalid" << false;
    QTest::newRow("17 characters numeric") << "010.010.010.01000" << false;
    QTest::newRow("empty part") << "10..0.1" << false;
    QTest::newRow("negative") << "10.-1.0.1" << false;
    QTest::newRow("blank") << "10.0.0. 1" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ClientHelpers::serverAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(isValidServerAddress(address), valid);
}

void tst_ClientHelpers::dateFileNameGerman()
{
    // A default-constructed QLocale is the current default, kept here to be put back at the end.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(dateFileName(QDate(2026, 12, 21)), QStringLiteral("21.12.2026"));
    QLocale::setDefault(old);
}

void tst_ClientHelpers::dateFileNameReplacesSlashes()
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString name = dateFileName(QDate(2026, 3, 4));
    // Put back before the checks, because a failing check leaves the function at once.
    QLocale::setDefault(old);
    QVERIFY2(!name.contains(u'/'), qPrintable(name));
    QVERIFY2(name.contains(QStringLiteral("2026")), qPrintable(name));
    // The order of the American date stays, month before day, the slashes become dots and the year
    // has four digits. A slash would separate folders in a file name.
    QCOMPARE(name, QStringLiteral("3.4.2026"));
}

void tst_ClientHelpers::fileNamePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("no separator") << "bild.png"
                                  << "bild.png";
    QTest::newRow("slash") << "/home/anna/bild.png"
                           << "bild.png";
    // The backslash separates folders on every platform, since a path may come from a Windows
    // machine.
    QTest::newRow("backslash") << "C:\\Daten\\bild.png"
                               << "bild.png";
    // A path that ends in a separator has no name part, and the result is empty rather than
    // "anna".
    QTest::newRow("trailing") << "/home/anna/"
                              << "";
}

void tst_ClientHelpers::fileNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ClientHelpers::fileNamePart(path), name);
}

void tst_ClientHelpers::uniqueFileName()
{
    QTemporaryDir dir;
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    // A name that is still free comes back unchanged.
    QCOMPARE(ClientHelpers::uniqueFileName(dir.filePath("a.txt")), dir.filePath("a.txt"));
    touch("a.txt");
    touch("a(1).txt");
    // a.txt and a(1).txt are both taken, so counting goes on to 2, with the number placed before
    // the extension.
    QCOMPARE(ClientHelpers::uniqueFileName(dir.filePath("a.txt")), dir.filePath("a(2).txt"));
    touch("README");
    // Without an extension the number goes to the end.
    QCOMPARE(ClientHelpers::uniqueFileName(dir.filePath("README")), dir.filePath("README(1)"));
    // The dot in the folder's name must not be taken for the start of an extension, which would
    // give "ord(1).ner/liesmich".
    QVERIFY(QDir(dir.path()).mkdir("ord.ner"));
    touch("ord.ner/liesmich");
    QCOMPARE(ClientHelpers::uniqueFileName(dir.filePath("ord.ner/liesmich")), dir.filePath("ord.ner/liesmich(1)"));
}

void tst_ClientHelpers::fileSizeAndContent()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("x.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes FC and DF are ü and ß in a one-byte encoding. The literal is split because "e" is
    // a hex digit and would otherwise be read as part of the escape.
    f.write("Gr\xFC\xDF"
            "e");
    f.close();
    QCOMPARE(readWholeFile(f.fileName()), QStringLiteral("Grüße"));
    // One byte for each of the five letters; in UTF-8 it would be 7.
    QCOMPARE(fileSizeText(f.fileName()), QStringLiteral("5 Byte"));
    // A missing file reads as empty text, the same as an empty file.
    QCOMPARE(readWholeFile(dir.filePath("fehlt")), QString());
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QFile big(dir.filePath("gross.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 3.5 GB lies beyond a signed 32-bit size. The sum is 3584 * 1024 * 1024 bytes and is shown as
    // 3584 MB. The qint64 factor keeps the multiplication itself from overflowing.
    QVERIFY(big.resize(qint64(3) * 1024 * 1024 * 1024 + 512 * 1024 * 1024)); // sparse: no disk used
    big.close();
    QCOMPARE(fileSizeText(big.fileName()), QStringLiteral("3584 MB"));
    QFile mid(dir.filePath("mittel.bin"));
    QVERIFY(mid.open(QIODevice::WriteOnly));
    QVERIFY(mid.resize(1536));
    mid.close();
    // 1536 / 1024 = 1.5, written with the comma of the German locale.
    QCOMPARE(fileSizeText(mid.fileName()), QStringLiteral("1,5 KB"));
    QLocale::setDefault(old);
    // A folder has no size text, even though it exists.
    QCOMPARE(fileSizeText(dir.path()), QString());
    QVERIFY(folderExists(dir.path()));
    // An existing path is not enough: a plain file is not a folder.
    QVERIFY(!folderExists(f.fileName()));
    QVERIFY(!folderExists(dir.filePath("fehlt")));
}

QTEST_GUILESS_MAIN(tst_ClientHelpers)
#include "tst_clienthelpers.moc"
