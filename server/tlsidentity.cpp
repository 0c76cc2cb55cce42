// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/tlsidentity.h"

#include "platform/tls/certificatemaker.h"
#include "shared/tlsconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Reads, checks and, where needed, creates the key and certificate for the TLS listener.
// loadOrMake() writes a new pair only if both files are missing, and then reads it back through
// load(), so a made pair passes the same checks as a given one. Failures come back as an identity
// that carries only an error text, so callers ask isValid() before using the rest.
TlsIdentity TlsIdentity::failed(const QString &error)
{
    TlsIdentity identity;
    identity.m_error = error;
    return identity;
}

bool TlsIdentity::writeNewFile(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    QFile file(path);
    // Created with its final permissions, so the key is never readable by others,
    // not even for a moment; NewOnly never replaces a file that appeared meanwhile.
    const QFile::Permissions permissions =
        ownerOnly ? QFile::ReadOwner | QFile::WriteOwner
                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        return false;
    // write() may only fill a buffer; flush() brings out an error such as a full disk while it can
    // still be reported.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // A partial file left behind would send the next start to load(), which would then fail on it.
    if (!written)
        file.remove();
    return written;
}

TlsIdentity TlsIdentity::loadOrMake(const QString &folder)
{
    const QDir dir(folder);
    const QString certificatePath = dir.filePath(certificateFileName());
    const QString keyPath = dir.filePath(keyFileName());
    // One existing file is enough to go to load(). Half a pair thus ends in an error message
    // instead of a new key beside an old certificate.
    if (QFileInfo::exists(certificatePath) || QFileInfo::exists(keyPath))
        return load(certificatePath, keyPath);

    const std::optional<PemKeyPair> pair = CertificateMaker::makeSelfSigned(commonName());
    if (!pair)
        return failed(QStringLiteral("Schlüssel und Zertifikat konnten nicht erzeugt werden (%1).")
                          .arg(CertificateMaker::errorString()));
    // The key goes first; if that fails, no certificate has been written yet and nothing needs
    // undoing.
    if (!writeNewFile(keyPath, pair->key, true))
        return failed(QStringLiteral("Der Schlüssel %1 konnte nicht geschrieben werden.").arg(keyPath));
    if (!writeNewFile(certificatePath, pair->certificate, false)) {
        QFile::remove(keyPath); // a key without its certificate would block the next start
        return failed(QStringLiteral("Das Zertifikat %1 konnte nicht geschrieben werden.").arg(certificatePath));
    }
    TlsIdentity identity = load(certificatePath, keyPath);
    // Set only after the reload succeeded, so wasMade() is never true for an identity that isn't
    // valid.
    identity.m_made = identity.isValid();
    return identity;
}

TlsIdentity TlsIdentity::load(const QString &certificateFile, const QString &keyFile)
{
    QFile certificateIn(certificateFile);
    if (!certificateIn.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Das Zertifikat %1 kann nicht gelesen werden.").arg(certificateFile));
    const QByteArray certificatePem = certificateIn.readAll();
    QFile keyIn(keyFile);
    if (!keyIn.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Der Schlüssel %1 kann nicht gelesen werden.").arg(keyFile));
    const QByteArray keyPem = keyIn.readAll();

    // A PEM file may hold several certificates. The first is taken as the server's own, the one
    // the key must match; the whole list is kept for the handshake.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificatePem, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull())
        return failed(QStringLiteral("%1 enthält kein Zertifikat im PEM-Format.").arg(certificateFile));
    QSslKey key;
    // QSslKey must be told the algorithm and is null when the data doesn't fit, so each is tried
    // until one parses. No passphrase is passed, which is why an encrypted key ends in the error
    // below.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        return failed(
            QStringLiteral("%1 enthält keinen unverschlüsselten privaten Schlüssel im PEM-Format.").arg(keyFile));
    // Both files can be well-formed and still belong to different pairs; this catches it at
    // loading rather than at the first handshake.
    if (!CertificateMaker::keyMatchesCertificate(keyPem, certificatePem))
        return failed(QStringLiteral("Der Schlüssel %1 gehört nicht zum Zertifikat %2.").arg(keyFile, certificateFile));

    TlsIdentity identity;
    identity.m_certificate = chain.first();
    identity.m_chain = chain;
    identity.m_key = key;
    identity.m_certificatePath = certificateFile;
    identity.m_keyPath = keyFile;
    return identity;
}

QString TlsIdentity::fingerprint() const
{
    return TlsConfig::fingerprint(m_certificate);
}

QSslConfiguration TlsIdentity::configuration() const
{
    QSslConfiguration configuration = TlsConfig::serverConfiguration(m_certificate, m_key);
    // serverConfiguration() gets only the first certificate; the full chain lets clients also
    // receive any intermediate certificates from the file.
    configuration.setLocalCertificateChain(m_chain);
    return configuration;
}
