// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/tlsconfig.h"

#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>

namespace TlsConfig {

QString fingerprint(const QSslCertificate &certificate)
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QString text;
    // Every two hex digits gain at most one colon: 64 digits reserve 96 characters, and 95 are
    // used because no colon precedes the first pair.
    text.reserve(digest.size() * 3 / 2);
    for (qsizetype i = 0; i < digest.size(); i += 2) {
        if (i > 0)
            text += u':';
        text += QLatin1String(digest.constData() + i, 2);
    }
    return text;
}

QSslConfiguration serverConfiguration(const QSslCertificate &certificate, const QSslKey &key)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // TLS 1.3 as OpenSSL offers it; TLS 1.2 only with forward secrecy and AEAD for
    // our ECDSA key: no CBC with SHA-1, and no PSK suites the server cannot complete.
    static const QStringList Tls12 = {QStringLiteral("ECDHE-ECDSA-AES256-GCM-SHA384"),
                                      QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"),
                                      QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256")};
    QList<QSslCipher> ciphers;
    for (const QSslCipher &cipher : QSslConfiguration::supportedCiphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3 || Tls12.contains(cipher.name()))
            ciphers.append(cipher);
    }
    configuration.setCiphers(ciphers);
    return configuration;
}

QSslConfiguration clientConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // The chain is not judged (it is self-signed); the peer's certificate is still
    // taken so that its fingerprint can be compared.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    return configuration;
}

} // namespace TlsConfig
