// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/clscrc.h"

#include <QTemporaryDir>
#include <QtTest>

// Most checks rest on one known result: the CRC-32 of "123456789" is 0xCBF43926, which as a signed
// 32-bit number is -873187034. The same value is reached in one call, in pieces, from a loaded
// register, from a file and through the password digest, so a failure in just one test points to
// that route and not to the algorithm.
class tst_clsCRC : public QObject
{
    Q_OBJECT
private slots:
    void checkValues_data();
    void checkValues();
    void piecesEqualTheWhole_data();
    void piecesEqualTheWhole();
    void switchingAlgorithmsClears();
    void valueWriteLoadsTheRegister();
    void emptyInputHasNoResult();
    void files();
    void passwordDigest();
};

void tst_clsCRC::checkValues_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("crc");

    QTest::newRow("CRC-32 catalogue check") << clsCRC::Crc32 << QStringLiteral("123456789") << qint32(-873187034);
    // The result is 32 bits wide for both algorithms, so a CRC-16 such as 0x31C3 stays positive,
    // while a CRC-32 with its top bit set, such as 0xE8B7BE43, comes out negative.
    QTest::newRow("CRC-16 catalogue check") << clsCRC::Crc16 << QStringLiteral("123456789") << qint32(0x31C3);
    QTest::newRow("CRC-32 one byte") << clsCRC::Crc32 << QStringLiteral("a") << qint32(0xE8B7BE43);
    // The text must be reduced to one byte per character: "ä" is the single byte 0xE4 here,
    // whereas UTF-8 would feed two bytes and give another CRC.
    QTest::newRow("CRC-32 Windows-1252 byte")
        << clsCRC::Crc32 << QStringLiteral("ä") << qint32(0x7565C9EC); // CRC-32 of the byte 0xE4
}

void tst_clsCRC::checkValues()
{
    QFETCH(int, algorithm);
    QFETCH(QString, text);
    QFETCH(qint32, crc);

    clsCRC engine;
    // A new engine uses CRC-32 before any algorithm is set.
    QCOMPARE(engine.algorithm(), clsCRC::Crc32);
    engine.setAlgorithm(algorithm);
    QCOMPARE(engine.calculateString(text), std::optional<qint32>(crc));
    QCOMPARE(engine.value(), crc);
    // Runs on the same engine without a clear in between, so the calculate calls must start afresh
    // each time. toLatin1 gives the same bytes as Windows-1252 for the characters used in the
    // table.
    QCOMPARE(engine.calculateBytes(text.toLatin1()), std::optional<qint32>(crc));
}

void tst_clsCRC::piecesEqualTheWhole_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::newRow("CRC-32") << clsCRC::Crc32;
    QTest::newRow("CRC-16") << clsCRC::Crc16;
}

void tst_clsCRC::piecesEqualTheWhole()
{
    QFETCH(int, algorithm);
    clsCRC engine;
    engine.setAlgorithm(algorithm);
    const auto whole = engine.calculateString(QStringLiteral("Hallo Welt, grüß dich"));
    // The add calls continue from the current register, which still holds the state after the
    // whole text. Without this the pieces would be appended to it.
    engine.clear();
    engine.addString(QStringLiteral("Hallo Welt, "));
    QCOMPARE(engine.addString(QStringLiteral("grüß dich")), whole);
    QCOMPARE(engine.value(), *whole);
}

void tst_clsCRC::switchingAlgorithmsClears()
{
    clsCRC engine;
    engine.addString(QStringLiteral("abc"));
    engine.setAlgorithm(clsCRC::Crc16);
    QCOMPARE(engine.value(), 0);
    engine.addString(QStringLiteral("abc"));
    // Makes sure the CRC-16 register is not zero, so that the switch back has something to clear.
    QVERIFY(engine.value() != 0);
    engine.setAlgorithm(clsCRC::Crc32);
    QCOMPARE(engine.value(), 0); // complement of the cleared 0xFFFFFFFF register
    QCOMPARE(engine.addString(QStringLiteral("123456789")), std::optional<qint32>(-873187034));
}

void tst_clsCRC::valueWriteLoadsTheRegister()
{
    // Loading the register of a CRC over "1234" and continuing with "56789" gives the
    // CRC of the whole text.
    clsCRC engine;
    engine.calculateString(QStringLiteral("1234"));
    // For CRC-32 value() returns the complement of the register while setValue() takes the
    // register itself, so the value has to be inverted before it can be loaded into another
    // engine.
    const qint32 running = ~engine.value();
    clsCRC other;
    other.setValue(running);
    QCOMPARE(other.addString(QStringLiteral("56789")), std::optional<qint32>(-873187034));

    // Switching clears the register, so the value must be set after the algorithm. CRC-16 has no
    // complement: what is written reads back unchanged.
    other.setAlgorithm(clsCRC::Crc16);
    other.setValue(0x1234);
    QCOMPARE(other.value(), 0x1234);
}

void tst_clsCRC::emptyInputHasNoResult()
{
    clsCRC engine;
    engine.addString(QStringLiteral("abc"));
    const qint32 before = engine.value();
    // Empty input returns no result and leaves the running CRC as it was, so the "abc" added
    // before is not lost.
    QCOMPARE(engine.addBytes({}), std::nullopt);
    QCOMPARE(engine.value(), before);
    QCOMPARE(engine.calculateString(QString()), std::nullopt);
}

void tst_clsCRC::files()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("check.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("123456789");
    // Closing flushes the nine bytes to disk; calculateFile opens the file by name and would
    // otherwise not be sure to see them.
    file.close();
    QFile empty(dir.filePath(QStringLiteral("empty.txt")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    clsCRC engine;
    QCOMPARE(engine.calculateFile(file.fileName()), std::optional<qint32>(-873187034));
    // An empty file and a missing one both give an empty optional, so a caller cannot tell them
    // apart by the result.
    QCOMPARE(engine.calculateFile(empty.fileName()), std::nullopt);
    QCOMPARE(engine.calculateFile(dir.filePath(QStringLiteral("missing.txt"))), std::nullopt);
}

void tst_clsCRC::passwordDigest()
{
    // The password immediately followed by the name, nothing between them.
    QCOMPARE(clsCRC::passwordDigest(QStringLiteral("12345"), QStringLiteral("6789")),
             std::optional<qint32>(-873187034));
    // The case of the name counts: "anna" and "Anna" with the same password give different
    // digests.
    QVERIFY(clsCRC::passwordDigest(QStringLiteral("geheim"), QStringLiteral("anna"))
            != clsCRC::passwordDigest(QStringLiteral("geheim"), QStringLiteral("Anna")));
    QCOMPARE(clsCRC::passwordDigest(QString(), QString()), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_clsCRC)
#include "tst_clscrc.moc"
