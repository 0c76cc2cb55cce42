// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// A key pair in PEM form: the private key (PKCS#8) and its certificate.
struct PemKeyPair
{
    QByteArray key;
    QByteArray certificate;
};

/// Makes a new ECDSA P-256 key and a self-signed X.509 v3 certificate for it
/// (signed with SHA-256, subject and issuer CN = `commonName`, valid from now for
/// `validDays` days). The OpenSSL headers stay in the .cpp.
class CertificateMaker
{
public:
    static constexpr int TenYearsInDays = 3653;

    /// Empty when OpenSSL failed; errorString() then says why.
    static std::optional<PemKeyPair> makeSelfSigned(const QString &commonName, int validDays = TenYearsInDays);
    /// Whether the PEM private key belongs to the PEM certificate's public key.
    static bool keyMatchesCertificate(const QByteArray &keyPem, const QByteArray &certificatePem);
    /// The last failure's OpenSSL error text.
    static QString errorString();
};
