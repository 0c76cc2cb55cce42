// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/textsocket.h"

#include "shared/tlsconfig.h"
#include "shared/wire.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

// What a connection refused to send or which kind it took the peer for; debug lines,
// off by default (QT_LOGGING_RULES="zw.shared.socket.debug=true").
Q_LOGGING_CATEGORY(lcSocket, "zw.shared.socket", QtWarningMsg)

TextSocket::TextSocket(QObject *parent) : QObject(parent)
{
    // A QSslSocket speaks plain TCP until it is asked for TLS.
    m_tls = new QSslSocket(this);
    m_socket = m_tls;
    attach();
}

TextSocket::TextSocket(QTcpSocket *accepted, QObject *parent) : QObject(parent), m_socket(accepted)
{
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    enableKeepAlive();
    m_tls = qobject_cast<QSslSocket *>(accepted);
    attach();
    if (m_tls && !m_tls->sslConfiguration().localCertificate().isNull()) {
        m_detecting = true;
        m_tlsTimer->start(PlainAfterSilenceMs);
    }
}

TextSocket::~TextSocket() = default;

void TextSocket::attach()
{
    m_tlsTimer = new QTimer(this);
    m_tlsTimer->setSingleShot(true);
    connect(m_tlsTimer, &QTimer::timeout, this, [this] {
        if (m_detecting && !firstByteWaiting())
            startPlain(); // a TLS client speaks first, at once: this one is plain
        else if (m_encryptedClient && !isEncrypted())
            failTls();
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        enableKeepAlive();
        if (m_encryptedClient) {
            m_tlsTimer->start(HandshakeTimeoutMs);
            return; // connected() waits for the handshake and the fingerprint's check
        }
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_detecting && (!detectKind() || isEncrypted() || m_tls->mode() != QSslSocket::UnencryptedMode))
            return; // the handshake's bytes are for the TLS layer
        if (m_encryptedClient && !m_peerConfirmed)
            return; // nothing is delivered from a server not yet trusted
        emit dataArrived();
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { m_bytesTaken += bytes; });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_error)
            return;
        // A connection whose server was trusted was TLS: its end is an end, whatever
        // the socket says about encryption once it is closed.
        if (m_encryptedClient && !isEncrypted() && !m_peerConfirmed)
            return failTls();
        m_peerClosed = true;
        emit peerClosed();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // reported as peerClosed()
        if (m_error) {
            qCDebug(lcSocket) << "ignored the error" << error << "after an earlier one";
            return;
        }
        // Reached the peer, but the handshake failed: it does not speak TLS (or not
        // the TLS we accept). The timer runs from the TCP connection to the handshake's end.
        if (m_encryptedClient && m_tlsTimer->isActive())
            return failTls();
        m_error = true;
        if (m_tls && m_tls->mode() == QSslSocket::SslServerMode && !isEncrypted()) {
            // A refused handshake: TLS sends its alert (why) once this returns, so
            // the owner closes the socket one turn later.
            QMetaObject::invokeMethod(
                this,
                [this, error] {
                    if (m_error)
                        emit errorOccurred(error);
                },
                Qt::QueuedConnection);
            return;
        }
        emit errorOccurred(error);
    });
    if (m_tls)
        connect(m_tls, &QSslSocket::encrypted, this, &TextSocket::onEncrypted);
}

void TextSocket::enableKeepAlive()
{
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0)
        return;
    // Failures leave the system's timing (hours): the connection works all the same.
    for (const auto &[option, value] :
         {std::pair{TCP_KEEPIDLE, KeepAliveIdleSeconds}, std::pair{TCP_KEEPINTVL, KeepAliveIntervalSeconds},
          std::pair{TCP_KEEPCNT, KeepAliveProbes}})
        ::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value);
#ifdef TCP_USER_TIMEOUT
    if (m_unacknowledgedTimeoutMs > 0) {
        const unsigned int timeout = unsigned(m_unacknowledgedTimeoutMs);
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
    }
#endif
}

void TextSocket::setUnacknowledgedTimeout(int ms)
{
    m_unacknowledgedTimeoutMs = ms;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        enableKeepAlive();
}

bool TextSocket::detectKind()
{
    char first = 0;
    if (m_tls->peek(&first, 1) != 1)
        return false;
    m_detecting = false;
    m_tlsTimer->stop();
    if (first != TlsConfig::HandshakeRecordByte) {
        qCDebug(lcSocket) << "the client at" << m_socket->peerAddress() << "speaks plain text";
        startPlain();
        return true;
    }
    qCDebug(lcSocket) << "the client at" << m_socket->peerAddress() << "starts a TLS handshake";
    // The client's hello stays in the socket, where the handshake reads it; what
    // was sent meanwhile leaves encrypted once the handshake is done.
    m_tls->startServerEncryption();
    if (!m_held.isEmpty())
        m_tls->write(std::exchange(m_held, QByteArray()));
    return true;
}

bool TextSocket::firstByteWaiting() const
{
    // Arrived but not yet read by Qt (its notice may be queued behind this timer).
    char first = 0;
    return ::recv(int(m_socket->socketDescriptor()), &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

void TextSocket::startPlain()
{
    m_detecting = false;
    m_tlsTimer->stop();
    if (!m_held.isEmpty())
        m_socket->write(std::exchange(m_held, QByteArray()));
}

void TextSocket::onEncrypted()
{
    if (!m_encryptedClient)
        return;
    m_tlsTimer->stop();
    emit encryptedUnconfirmed(TlsConfig::fingerprint(m_tls->peerCertificate()));
}

void TextSocket::confirmPeer()
{
    if (!m_encryptedClient || m_peerConfirmed || !isEncrypted() || m_error || m_peerClosed)
        return;
    m_peerConfirmed = true;
    emit connected();
    if (m_socket->bytesAvailable() > 0)
        emit dataArrived();
}

void TextSocket::failTls()
{
    if (m_error)
        return;
    m_tlsTimer->stop();
    qCDebug(lcSocket) << "the server at" << m_socket->peerAddress() << "completed no TLS handshake";
    m_peerLacksTls = true;
    m_error = true;
    emit errorOccurred(QAbstractSocket::SslHandshakeFailedError);
}

bool TextSocket::isEncrypted() const
{
    return m_tls && m_tls->isEncrypted();
}

bool TextSocket::isHandshaking() const
{
    return m_tls && m_tls->mode() != QSslSocket::UnencryptedMode && !m_tls->isEncrypted();
}

void TextSocket::connectToHost(const QString &host, quint16 port)
{
    close();
    m_bytesTaken = 0;
    m_socket->connectToHost(host, port);
}

void TextSocket::connectToHostEncrypted(const QString &host, quint16 port)
{
    close();
    m_bytesTaken = 0;
    m_encryptedClient = true;
    m_tls->setSslConfiguration(TlsConfig::clientConfiguration());
    m_tls->connectToHostEncrypted(host, port);
}

bool TextSocket::sendMessage(const QString &message)
{
    return sendBytes(Wire::frame(message));
}

bool TextSocket::sendBytes(const QByteArray &bytes)
{
    if (state() != State::Connected) {
        qCDebug(lcSocket) << "dropped" << bytes.size() << "bytes: the connection is not open";
        return false;
    }
    if (m_detecting) {
        m_held += bytes;
        return true;
    }
    return m_socket->write(bytes) == bytes.size();
}

bool TextSocket::sendBytesNow(const QByteArray &bytes)
{
    // The direct write spares the event loop arming and disarming a write watch for
    // every socket at every turn, which costs more the more sockets it watches.
    if (state() != State::Connected || m_detecting || (m_tls && m_tls->mode() != QSslSocket::UnencryptedMode)
        || m_socket->bytesToWrite() > 0 || bytes.isEmpty()) {
        const bool handed = sendBytes(bytes);
        m_socket->flush();
        return handed;
    }
    const ssize_t sent =
        ::send(int(m_socket->socketDescriptor()), bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == bytes.size()) {
        m_bytesTaken += sent;
        return true;
    }
    // The rest, or all of it after an error, goes the usual way: Qt sends it when
    // the socket can take more, or reports the error as for any send.
    const qsizetype done = std::max<qsizetype>(qsizetype(sent), 0);
    m_bytesTaken += done;
    return m_socket->write(bytes.constData() + done, bytes.size() - done) == bytes.size() - done;
}

QByteArray TextSocket::readAll()
{
    // Qt may report the end of a connection it has already closed itself (after a
    // send to a peer that reset it); nothing is left to read then, and reading
    // would print a warning for every such connection.
    if (!m_socket->isReadable())
        return QByteArray();
    if (m_detecting && !detectKind())
        return QByteArray();
    if (m_encryptedClient && !m_peerConfirmed)
        return QByteArray();
    return m_socket->readAll();
}

QByteArray TextSocket::read(qint64 maxBytes)
{
    if (m_detecting && !detectKind())
        return QByteArray();
    if (m_encryptedClient && !m_peerConfirmed)
        return QByteArray();
    return m_socket->read(maxBytes);
}

qint64 TextSocket::bytesAvailable() const
{
    // Before the kind is known the first bytes may be a TLS hello, not text.
    if (m_detecting || (m_encryptedClient && !m_peerConfirmed))
        return 0;
    return m_socket->bytesAvailable();
}

void TextSocket::setReadBufferLimit(qint64 bytes)
{
    m_socket->setReadBufferSize(bytes);
}

qintptr TextSocket::socketDescriptor() const
{
    return m_socket->socketDescriptor();
}

void TextSocket::flush()
{
    m_socket->flush();
}

qint64 TextSocket::pendingOutput() const
{
    // An encrypted socket holds its output twice: not yet encrypted, and encrypted
    // but not yet taken by the operating system.
    return m_socket->bytesToWrite() + m_held.size() + (m_tls ? m_tls->encryptedBytesToWrite() : 0);
}

void TextSocket::close()
{
    m_socket->blockSignals(true);
    m_socket->abort();
    m_socket->blockSignals(false);
    m_tlsTimer->stop();
    m_held.clear();
    m_detecting = m_encryptedClient = m_peerConfirmed = m_peerLacksTls = false;
    m_peerClosed = m_error = false;
}

TextSocket::State TextSocket::state() const
{
    if (m_peerClosed)
        return State::PeerClosed;
    if (m_error)
        return State::Error;
    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState:
        return m_encryptedClient && !m_peerConfirmed ? State::Connecting : State::Connected;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return State::Connecting;
    case QAbstractSocket::ClosingState:
        return State::PeerClosed;
    default:
        return State::Closed;
    }
}

QString TextSocket::peerAddress() const
{
    const QHostAddress address = m_socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QString TextSocket::errorString() const
{
    return m_socket->errorString();
}
