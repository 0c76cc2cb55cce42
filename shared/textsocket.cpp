#include "shared/textsocket.h"

#include "shared/wire.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

TextSocket::TextSocket(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    attach();
}

TextSocket::TextSocket(QTcpSocket *accepted, QObject *parent) : QObject(parent), m_socket(accepted)
{
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    enableKeepAlive();
    attach();
}

TextSocket::~TextSocket() = default;

void TextSocket::attach()
{
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        enableKeepAlive();
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &TextSocket::dataArrived);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { m_bytesTaken += bytes; });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_peerClosed = true;
        emit peerClosed();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // reported as peerClosed()
        m_error = true;
        emit errorOccurred(error);
    });
}

void TextSocket::enableKeepAlive()
{
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0)
        return;
    // Failures leave the system's timing (hours): the connection works all the same.
    for (const auto &[option, value] : {std::pair{TCP_KEEPIDLE, KeepAliveIdleSeconds},
                                       std::pair{TCP_KEEPINTVL, KeepAliveIntervalSeconds},
                                       std::pair{TCP_KEEPCNT, KeepAliveProbes}})
        ::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value);
}

void TextSocket::connectToHost(const QString &host, quint16 port)
{
    m_peerClosed = m_error = false;
    m_bytesTaken = 0;
    m_socket->abort();
    m_socket->connectToHost(host, port);
}

bool TextSocket::sendMessage(const QString &message)
{
    return sendBytes(Wire::frame(message));
}

bool TextSocket::sendBytes(const QByteArray &bytes)
{
    if (state() != State::Connected)
        return false;
    return m_socket->write(bytes) == bytes.size();
}

QByteArray TextSocket::readAll()
{
    // Qt may report the end of a connection it has already closed itself (after a
    // send to a peer that reset it); nothing is left to read then, and reading
    // would print a warning for every such connection.
    if (!m_socket->isReadable())
        return QByteArray();
    return m_socket->readAll();
}

QByteArray TextSocket::read(qint64 maxBytes)
{
    return m_socket->read(maxBytes);
}

qint64 TextSocket::bytesAvailable() const
{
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
    return m_socket->bytesToWrite();
}

void TextSocket::close()
{
    m_socket->blockSignals(true);
    m_socket->abort();
    m_socket->blockSignals(false);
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
        return State::Connected;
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
