// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

/// The server's TLS key and certificate. Made on the first start, self-signed, in
/// the program folder (the key readable by its owner only), and read from there on
/// every later start; or a pair the administrator names.
class TlsIdentity
{
public:
    static QString keyFileName() { return QStringLiteral("zwt9server.key"); }
    static QString certificateFileName() { return QStringLiteral("zwt9server.crt"); }
    /// The name the made certificate carries.
    static QString commonName() { return QStringLiteral("ZWT9Server"); }

    /// The pair in `folder`; when neither file is there, a new pair is made first.
    /// An existing file is never replaced.
    static TlsIdentity loadOrMake(const QString &folder);
    /// The pair in these two PEM files.
    static TlsIdentity load(const QString &certificateFile, const QString &keyFile);

    bool isValid() const { return m_error.isEmpty() && !m_certificate.isNull(); }
    /// A German sentence saying what went wrong; empty when valid.
    QString errorString() const { return m_error; }
    /// True when loadOrMake() made the pair now.
    bool wasMade() const { return m_made; }
    QString certificatePath() const { return m_certificatePath; }
    QString keyPath() const { return m_keyPath; }
    QSslCertificate certificate() const { return m_certificate; }
    /// SHA-256, as the clients show it.
    QString fingerprint() const;
    /// What the listener hands every TLS connection.
    QSslConfiguration configuration() const;

private:
    static TlsIdentity failed(const QString &error);
    static bool writeNewFile(const QString &path, const QByteArray &bytes, bool ownerOnly);

    QSslCertificate m_certificate;
    QList<QSslCertificate> m_chain;
    QSslKey m_key;
    QString m_certificatePath;
    QString m_keyPath;
    QString m_error;
    bool m_made = false;
};
