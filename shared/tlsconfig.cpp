/*
 * Produces the TLS configuration for each end of the chat connection and the readable digest by
 * which a client can recognise a self-signed certificate. Both configurations start from a copy of
 * Qt's default one, so the changes made here stay in the returned object.
 */
#include "shared/tlsconfig.h"

#include <QSslCertificate>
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
