// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/passworddigest.h"
#include "server/userfile.h"
#include "server/userregistry.h"
#include "shared/clscrc.h"
#include "tests/support/programfolder.h"

#include <QFile>
#include <QtTest>

#include <sodium.h>

// Checks how user.txt becomes the table of users, how stored passwords are verified, and how fixed
// administrator rights are read again later. Most tests write raw bytes into a fresh folder, load
// a registry from it and compare the rows, so the file format is checked byte by byte. The digest
// tests need no folder and call the password functions directly. One test goes the other way and
// compares the bytes that writing produces. The tests share no state and do not depend on their
// order.
class tst_UserRegistry : public QObject
{
    Q_OBJECT
private slots:
    void missingFileLeavesTableEmpty();
    void loads_data();
    void loads();
    void legacyDigestForm_data();
    void legacyDigestForm();
    void verifiesLegacyAndArgon2id_data();
    void verifiesLegacyAndArgon2id();
    void argon2idStrength();
    void findsExactNames();
    void restoresAdminFromFile_data();
    void restoresAdminFromFile();
    void writesCrLfWindows1252();

private:
    // Writes the bytes as they are, with no conversion of line ends or characters. Opening for
    // writing empties an existing file, so a second call replaces the contents. QVERIFY needs a
    // function returning void, and its return leaves only this helper, not the calling test.
    static void writeRaw(const TestProgramFolder &folder, const QByteArray &bytes)
    {
        QFile file(folder.filePath(QStringLiteral("user.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// A missing file is reported by the return value and leaves an empty table whose last index is -1.
// Searching it, even for an empty name, must find nothing.
void tst_UserRegistry::missingFileLeavesTableEmpty()
{
    TestProgramFolder folder;
    UserRegistry users(folder.path());
    QVERIFY(!users.loadUsers());
    QCOMPARE(users.lastUserIndex(), -1);
    QCOMPARE(users.findUserByName(QString()), -1);
}

// The format is lenient about damage but strict about rights: odd digests and flags still load,
// yet only the exact word "true" makes an administrator.
void tst_UserRegistry::loads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("digests");
    QTest::addColumn<QList<bool>>("admins");

    QTest::newRow("two users") << QByteArray("Anna\r\n-12345\r\ntrue\r\nBernd\r\n678\r\nfalse\r\n")
                               << QStringList{"Anna", "Bernd"} << QStringList{"-12345", "678"}
                               << QList<bool>{true, false};
    QTest::newRow("True is not exact") << QByteArray("Anna\r\n1\r\nTrue\r\n") << QStringList{"Anna"} << QStringList{"1"}
                                       << QList<bool>{false};
    // The byte FC is "ü" in Windows-1252 and is not valid UTF-8 by itself, so the row fails if the
    // file is decoded as UTF-8.
    QTest::newRow("umlaut name in Windows-1252")
        << QByteArray("J\xFCrgen\r\n5\r\nfalse\r\n") << QStringList{QStringLiteral("Jürgen")} << QStringList{"5"}
        << QList<bool>{false};
    // Five lines make one full group of three and two left over. Bernd has no flag line and must
    // not appear with a guessed one.
    QTest::newRow("incomplete last group left out") << QByteArray("Anna\r\n1\r\ntrue\r\nBernd\r\n2\r\n")
                                                    << QStringList{"Anna"} << QStringList{"1"} << QList<bool>{true};
    QTest::newRow("only a name") << QByteArray("Anna\r\n") << QStringList{} << QStringList{} << QList<bool>{};
    QTest::newRow("non-number digest kept as written")
        << QByteArray("Anna\r\nkaputt\r\nfalse\r\n") << QStringList{"Anna"} << QStringList{"kaputt"}
        << QList<bool>{false};
    QTest::newRow("unreadable flag gives no rights")
        << QByteArray("Anna\r\n1\r\nvielleicht\r\n") << QStringList{"Anna"} << QStringList{"1"} << QList<bool>{false};
    QTest::newRow("LF only and no final line end")
        << QByteArray("Anna\n1\ntrue") << QStringList{"Anna"} << QStringList{"1"} << QList<bool>{true};
    // Unlike a missing file, an empty one loads successfully, with no users.
    QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{} << QList<bool>{};
    // The length is passed because the data begins with a zero byte, at which a plain C string
    // would already end.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\r\n\x01\r\n\x02", 9)
                                 << QStringList{QString(QChar(0)) + QChar(0xff)} << QStringList{"\x01"}
                                 << QList<bool>{false};
}

void tst_UserRegistry::loads()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QStringList, digests);
    QFETCH(QList<bool>, admins);
    TestProgramFolder folder;
    writeRaw(folder, file);
    UserRegistry users(folder.path());
    QVERIFY(users.loadUsers());
    QCOMPARE(users.count(), names.size());
    for (int i = 0; i < users.count(); ++i) {
        QCOMPARE(users.user(i).name, names.at(i));
        QCOMPARE(users.user(i).password, digests.at(i));
        QCOMPARE(users.user(i).admin, admins.at(i));
        // These fields are not in the file. A freshly loaded user must be offline, shown by -1 in
        // both IDs, with no ban time and no bytes counted.
        QCOMPARE(users.user(i).wscID, -1);
        QCOMPARE(users.user(i).voiceID, -1);
        QCOMPARE(users.user(i).banTime, qint16(0));
        QCOMPARE(users.user(i).bytesSent, 0);
    }
}

// A line is legacy only if it is written exactly as a signed 32-bit number would be printed.
// 2147483647 is the largest such value, so 2147483648 fails, and "0123" fails because 123 is
// printed without the zero.
void tst_UserRegistry::legacyDigestForm_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("legacy");
    QTest::newRow("positive") << "123" << true;
    QTest::newRow("negative") << "-2147483648" << true;
    QTest::newRow("maximum") << "2147483647" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("too large") << "2147483648" << false;
    QTest::newRow("leading zero") << "0123" << false;
    QTest::newRow("plus sign") << "+5" << false;
    QTest::newRow("minus zero") << "-0" << false;
    QTest::newRow("blank") << " 5" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("word") << "abc" << false;
}

void tst_UserRegistry::legacyDigestForm()
{
    QFETCH(QString, line);
    QFETCH(bool, legacy);
    QCOMPARE(PasswordDigest::legacyValue(line).has_value(), legacy);
}

// The legacy value is computed from the password and the name, so it only fits when verified for
// Anna. The Argon2id value is created from the password alone.
void tst_UserRegistry::verifiesLegacyAndArgon2id_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    const QString legacy = QString::number(*clsCRC::passwordDigest(QStringLiteral("geheim"), QStringLiteral("Anna")));
    const QString argon = *PasswordDigest::create(QStringLiteral("geheim"));
    QTest::newRow("legacy right") << legacy << "geheim" << true;
    QTest::newRow("legacy wrong") << legacy << "Geheim" << false;
    QTest::newRow("argon2id right") << argon << "geheim" << true;
    // The trailing space counts: passwords are not trimmed before they are compared.
    QTest::newRow("argon2id wrong") << argon << "geheim " << false;
    QTest::newRow("damaged line") << "kaputt"
                                  << "geheim" << false;
    // The first 30 characters still carry the right prefix, so recognising the start of the line
    // is not enough for a match.
    QTest::newRow("argon2id cut short") << argon.left(30) << "geheim" << false;
    // The algorithm's name is changed and the rest is kept. Only argon2id is accepted, not its
    // relative argon2i.
    QTest::newRow("other algorithm") << QString(argon).replace("argon2id", "argon2i") << "geheim" << false;
}

void tst_UserRegistry::verifiesLegacyAndArgon2id()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(bool, matches);
    QCOMPARE(PasswordDigest::verify(stored, password, QStringLiteral("Anna")), matches);
}

void tst_UserRegistry::argon2idStrength()
{
    const QString first = *PasswordDigest::create(QStringLiteral("pw"));
    QVERIFY(first.startsWith(QLatin1String("$argon2id$")));
    // The memory cost is given in KiB: 19456 / 1024 = 19 MiB. Lowering either cost makes this line
    // fail.
    QVERIFY2(first.contains(QLatin1String("m=19456,t=2")), qPrintable(first)); // 19 MiB, two passes
    QVERIFY(first != *PasswordDigest::create(QStringLiteral("pw")));           // salted
    // An empty password also gets a real digest, so "no password" is not stored as an empty line.
    QVERIFY(!PasswordDigest::create(QString())->isEmpty());
}

// The file holds "Anna" twice, at rows 0 and 2, with "anna" between them. The search respects case
// and returns the first match, so the second "Anna" cannot be reached by name.
void tst_UserRegistry::findsExactNames()
{
    TestProgramFolder folder;
    writeRaw(folder, "Anna\r\n1\r\nfalse\r\nanna\r\n2\r\nfalse\r\nAnna\r\n3\r\nfalse\r\n");
    UserRegistry users(folder.path());
    QVERIFY(users.loadUsers());
    QCOMPARE(users.findUserByName(QStringLiteral("Anna")), 0); // the first of two
    QCOMPARE(users.findUserByName(QStringLiteral("anna")), 1);
    QCOMPARE(users.findUserByName(QStringLiteral("ANNA")), -1);
    users.user(2).wscID = 4;
    QCOMPARE(users.findUserBySlot(4), 2);
    QVERIFY(users.slotHasUser(4));
    // Users 0 and 1 have -1 as their wscID. A plain comparison would return user 0 here, so -1 has
    // to be ruled out as a slot.
    QCOMPARE(users.findUserBySlot(-1), -1); // offline users are on no slot
}

// The index refers to the table loaded beforehand, in the order Anna, Bernd, Carla, Dora, while
// the bytes are what the file holds when the rights are restored. The result and the rights
// afterwards are separate columns because they can differ.
void tst_UserRegistry::restoresAdminFromFile_data()
{
    QTest::addColumn<QByteArray>("fileAtRestore");
    QTest::addColumn<bool>("adminNow");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("adminAfter");
    const QByteArray file("Anna\r\n1\r\ntrue\r\nBernd\r\n2\r\nfalse\r\nCarla\r\n3\r\nTRUE\r\nDora\r\n4\r\nnein\r\n");
    QTest::newRow("fixed rights come back") << file << false << 0 << true << true;
    // Nothing has to be restored, so the result is false although the user is an administrator
    // before and after.
    QTest::newRow("has rights now") << file << true << 0 << false << true;
    QTest::newRow("no fixed rights") << file << false << 1 << false << false;
    // Carla's flag in capitals gives her the rights, yet the call returns false. Callers cannot
    // take false to mean that nothing changed.
    QTest::newRow("TRUE sets but reports false") << file << false << 2 << false << true;
    QTest::newRow("unreadable flag changes nothing") << file << false << 3 << false << false;
    QTest::newRow("user not in the file") << QByteArray("Anna\r\n1\r\ntrue\r\n") << false << 1 << false << false;
    // Found by name: the file may have been edited since the table was loaded.
    const QByteArray annaRemoved("Bernd\r\n2\r\nfalse\r\nCarla\r\n3\r\ntrue\r\nDora\r\n4\r\nfalse\r\n");
    // Index 1 is Bernd, but row 1 of this file is Carla with "true". Looking up by position would
    // give Bernd her rights; looking up by name finds his "false".
    QTest::newRow("an earlier user removed") << annaRemoved << false << 1 << false << false;
    QTest::newRow("the user removed") << annaRemoved << false << 0 << false << false;
    // Anna is index 0 in the table and row 1 in the file. Her "true" must be found there, not
    // Bernd's "false" in row 0.
    QTest::newRow("moved to another row")
        << QByteArray("Bernd\r\n2\r\nfalse\r\nAnna\r\n1\r\ntrue\r\n") << false << 0 << true << true;
    // Empty bytes tell the test to delete the file rather than to write an empty one.
    QTest::newRow("file gone") << QByteArray() << false << 0 << false << false;
}

void tst_UserRegistry::restoresAdminFromFile()
{
    QFETCH(QByteArray, fileAtRestore);
    QFETCH(bool, adminNow);
    QFETCH(int, index);
    QFETCH(bool, result);
    QFETCH(bool, adminAfter);
    TestProgramFolder folder;
    writeRaw(folder, "Anna\r\n1\r\ntrue\r\nBernd\r\n2\r\nfalse\r\nCarla\r\n3\r\nfalse\r\nDora\r\n4\r\nfalse\r\n");
    UserRegistry users(folder.path());
    QVERIFY(users.loadUsers());
    // Sets the current rights by hand, so that a row can start from a state different from the one
    // the file gave.
    users.user(index).admin = adminNow;
    if (fileAtRestore.isEmpty())
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("user.txt"))));
    else
        writeRaw(folder, fileAtRestore);
    QCOMPARE(users.restoreAdminFromFile(index), result);
    QCOMPARE(users.user(index).admin, adminAfter);
}

// The counterpart to loading. The bytes must be exact: CR LF after each line including the last,
// and "ü" as the single byte FC. The digests are written as given, even the one that is no
// complete Argon2id string.
void tst_UserRegistry::writesCrLfWindows1252()
{
    TestProgramFolder folder;
    QVERIFY(UserFile::write(folder.path(),
                            {{QStringLiteral("Jürgen"), QStringLiteral("-5"), QStringLiteral("true")},
                             {QStringLiteral("Bo"), QStringLiteral("$argon2id$x"), QStringLiteral("false")}}));
    QFile file(folder.filePath(QStringLiteral("user.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("J\xFCrgen\r\n-5\r\ntrue\r\nBo\r\n$argon2id$x\r\nfalse\r\n"));
}

QTEST_GUILESS_MAIN(tst_UserRegistry)
#include "tst_userregistry.moc"
