// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tls/certificatemaker.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QtTest>

// The key pair as OpenSSL makes it, read back through Qt as the server reads it.
class tst_CertificateMaker : public QObject
{
    Q_OBJECT
private slots:
    void selfSignedPair();
    void keyBelongsToItsCertificateOnly();
};

void tst_CertificateMaker::selfSignedPair()
{
    const auto pair = CertificateMaker::makeSelfSigned(QStringLiteral("Prüfserver"), 30);
    QVERIFY2(pair, qPrintable(CertificateMaker::errorString()));
    QVERIFY(pair->key.startsWith("-----BEGIN PRIVATE KEY-----"));
    const QSslKey key(pair->key, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    QVERIFY(!key.isNull());
    QCOMPARE(key.length(), 256);

    const QSslCertificate certificate(pair->certificate, QSsl::Pem);
    QVERIFY(!certificate.isNull());
    QVERIFY(certificate.isSelfSigned());
    QCOMPARE(certificate.version(), QByteArray("3"));
    QCOMPARE(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{"Prüfserver"});
    QCOMPARE(certificate.issuerInfo(QSslCertificate::CommonName), QStringList{"Prüfserver"});
    QCOMPARE(certificate.effectiveDate().daysTo(certificate.expiryDate()), 30);
    QCOMPARE(certificate.publicKey().algorithm(), QSsl::Ec);
    // Two pairs never share a serial number or a key.
    const auto other = CertificateMaker::makeSelfSigned(QStringLiteral("Prüfserver"), 30);
    QVERIFY(other);
    const QSslCertificate otherCertificate(other->certificate, QSsl::Pem);
    QVERIFY(otherCertificate.serialNumber() != certificate.serialNumber());
    QVERIFY(otherCertificate.publicKey().toDer() != certificate.publicKey().toDer());
}

void tst_CertificateMaker::keyBelongsToItsCertificateOnly()
{
    const auto first = CertificateMaker::makeSelfSigned(QStringLiteral("eins"));
    const auto second = CertificateMaker::makeSelfSigned(QStringLiteral("zwei"));
    QVERIFY(first && second);
    QVERIFY(CertificateMaker::keyMatchesCertificate(first->key, first->certificate));
    QVERIFY(!CertificateMaker::keyMatchesCertificate(second->key, first->certificate));
    QVERIFY(!CertificateMaker::keyMatchesCertificate("kein Schlüssel", first->certificate));
    QVERIFY(!CertificateMaker::keyMatchesCertificate(first->key, "kein Zertifikat"));
}

QTEST_GUILESS_MAIN(tst_CertificateMaker)
#include "tst_certificatemaker.moc"
