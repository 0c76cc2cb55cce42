// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/tlsidentity.h"

#include "platform/tls/certificatemaker.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The server's key pair in real files: made once with the key readable by its
// owner only, read back unchanged, and refused (never replaced) when broken.
class tst_TlsIdentity : public QObject
{
    Q_OBJECT
private slots:
    void madeOnceThenReused();
    void brokenPairRefusedAndKept_data();
    void brokenPairRefusedAndKept();
    void unwritableFolderGivesNoPair();
};

namespace {

// A file that can't be opened reads as empty, just like an empty one. The before and after
// comparisons in brokenPairRefusedAndKept rely on this: a missing file gives no bytes both times,
// and one made in between would show up as a difference.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so the new bytes replace the old content whole. The QFile
// closes, and so flushes, when the function returns, before the caller loads the pair again.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void tst_TlsIdentity::madeOnceThenReused()
{
    QTemporaryDir folder;
    const TlsIdentity first = TlsIdentity::loadOrMake(folder.path());
    QVERIFY2(first.isValid(), qPrintable(first.errorString()));
    QVERIFY(first.wasMade());
    const QString keyPath = QDir(folder.path()).filePath("zwt9server.key");
    const QString certificatePath = QDir(folder.path()).filePath("zwt9server.crt");
    QCOMPARE(first.keyPath(), keyPath);
    QCOMPARE(first.certificatePath(), certificatePath);

    struct stat keyStat
    {
    };
    QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &keyStat), 0);
    // The mask 0777 drops the file type bits that st_mode also holds, leaving the permissions:
    // read and write for the owner, nothing for group and others.
    QCOMPARE(keyStat.st_mode & 0777, mode_t(0600));

    const QSslCertificate certificate = first.certificate();
    QVERIFY(certificate.isSelfSigned());
    QCOMPARE(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{"ZWT9Server"});
    QCOMPARE(certificate.publicKey().algorithm(), QSsl::Ec);
    QCOMPARE(certificate.publicKey().length(), 256);
    const qint64 days = certificate.effectiveDate().daysTo(certificate.expiryDate());
    // Ten years are 3650 days plus two or three leap days, so 3652 or 3653; the range leaves one
    // day more for rounding.
    QVERIFY2(days >= 3652 && days <= 3654, qPrintable(QString::number(days)));
    // The start of validity may lie up to ten minutes to either side of now, as qAbs drops the
    // sign.
    QVERIFY(qAbs(certificate.effectiveDate().secsTo(QDateTime::currentDateTimeUtc())) < 600);
    QVERIFY(!first.configuration().privateKey().isNull());

    // Read before the second load, so that a key rewritten by that load would differ from these
    // bytes. The fingerprint alone speaks for the certificate, not for the key file.
    const QByteArray keyBytes = readFile(keyPath);
    const TlsIdentity second = TlsIdentity::loadOrMake(folder.path());
    QVERIFY(second.isValid());
    QVERIFY(!second.wasMade());
    QCOMPARE(second.fingerprint(), first.fingerprint());
    QCOMPARE(readFile(keyPath), keyBytes);

    // Another folder, another key: the fingerprint tells them apart.
    QTemporaryDir other;
    QVERIFY(TlsIdentity::loadOrMake(other.path()).fingerprint() != first.fingerprint());
}

void tst_TlsIdentity::brokenPairRefusedAndKept_data()
{
    // The text in "damage" selects the branch in brokenPairRefusedAndKept, and "errorPart" is a
    // piece of the German message that must come back. For a missing file that piece names the
    // file that is gone, not the one still there.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("key without certificate") << "no certificate"
                                             << "zwt9server.crt kann nicht gelesen";
    QTest::newRow("certificate without key") << "no key"
                                             << "zwt9server.key kann nicht gelesen";
    QTest::newRow("certificate not PEM") << "garbage certificate"
                                         << "kein Zertifikat";
    QTest::newRow("key not PEM") << "garbage key"
                                 << "keinen unverschlüsselten privaten Schlüssel";
    QTest::newRow("another pair's key") << "foreign key"
                                        << "gehört nicht zum Zertifikat";
}

void tst_TlsIdentity::brokenPairRefusedAndKept()
{
    QFETCH(QString, damage);
    QFETCH(QString, errorPart);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    QVERIFY(TlsIdentity::loadOrMake(folder.path()).isValid());
    // The strings must match the rows exactly: one that fits none of the four comparisons ends up
    // in the last branch and is tested as a foreign key.
    if (damage == "no certificate")
        QVERIFY(QFile::remove(dir.filePath("zwt9server.crt")));
    else if (damage == "no key")
        QVERIFY(QFile::remove(dir.filePath("zwt9server.key")));
    else if (damage == "garbage certificate")
        QVERIFY(writeFile(dir.filePath("zwt9server.crt"), "kein PEM"));
    else if (damage == "garbage key")
        QVERIFY(writeFile(dir.filePath("zwt9server.key"), "kein PEM"));
    else {
        // This key is well formed and readable by itself, so the load can't fail on parsing it;
        // what must catch it is the comparison with the certificate.
        const auto foreign = CertificateMaker::makeSelfSigned(QStringLiteral("anderer"));
        QVERIFY(foreign);
        QVERIFY(writeFile(dir.filePath("zwt9server.key"), foreign->key));
    }
    // Taken after the damage, not before: the state to be kept is the broken one, including a file
    // that is missing.
    const QByteArray keyBefore = readFile(dir.filePath("zwt9server.key"));
    const QByteArray certificateBefore = readFile(dir.filePath("zwt9server.crt"));

    const TlsIdentity identity = TlsIdentity::loadOrMake(folder.path());
    QVERIFY(!identity.isValid());
    QVERIFY2(identity.errorString().contains(errorPart), qPrintable(identity.errorString()));
    // A pair that clients may have trusted is never overwritten behind their back.
    QCOMPARE(readFile(dir.filePath("zwt9server.key")), keyBefore);
    QCOMPARE(readFile(dir.filePath("zwt9server.crt")), certificateBefore);
}

void tst_TlsIdentity::unwritableFolderGivesNoPair()
{
    // Permission bits don't hold root back, so the folder below would still be writable and a pair
    // would be made.
    if (::geteuid() == 0)
        QSKIP("root writes into any folder");
    QTemporaryDir folder;
    // Without the write bit no file can be created in the folder, while read and execute still let
    // it be listed and entered.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    const TlsIdentity identity = TlsIdentity::loadOrMake(folder.path());
    // Write permission comes back before the first check, because a failing QVERIFY leaves the
    // function at once and would skip it.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!identity.isValid());
    QVERIFY2(identity.errorString().contains("konnte nicht geschrieben werden"), qPrintable(identity.errorString()));
    // Half a pair left behind would be refused on the next load, as the rows with one missing file
    // show, so a failed attempt must leave the folder empty.
    QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(tst_TlsIdentity)
#include "tst_tlsidentity.moc"
