// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSslConfiguration>
#include <QString>

class QSslCertificate;
class QSslKey;

/// The TLS settings both programs use on the chat connection, in one place.
namespace TlsConfig {

/// The first byte of every TLS connection (a handshake record); no plain chat
/// message starts with it, since every one starts with a command word.
constexpr char HandshakeRecordByte = 0x16;

/// SHA-256 of the certificate's DER form as upper-case hex pairs joined by ":".
QString fingerprint(const QSslCertificate &certificate);

/// The server's side: this key and certificate, TLS 1.2 at least (1.3 when the
/// client has it), no client certificate asked for.
QSslConfiguration serverConfiguration(const QSslCertificate &certificate, const QSslKey &key);

/// The client's side: TLS 1.2 at least. The server's certificate is self-signed,
/// so no authority vouches for it; the client checks its fingerprint instead.
QSslConfiguration clientConfiguration();

} // namespace TlsConfig
