// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

/// A TCP relay on 127.0.0.1 and an ephemeral port in front of a server port: what
/// a client and the server send each other passes through unchanged and is
/// recorded, as a capture of the wire would show it.
class RecordingRelay : public QObject
{
    Q_OBJECT
public:
    explicit RecordingRelay(quint16 targetPort) : m_target(targetPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                ++m_connections;
                auto *upstream = new QTcpSocket(client);
                connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
                    const QByteArray bytes = client->readAll();
                    m_toServer += bytes;
                    m_pendingUp += bytes;
                    if (upstream->state() == QAbstractSocket::ConnectedState)
                        upstream->write(std::exchange(m_pendingUp, QByteArray()));
                });
                connect(upstream, &QTcpSocket::connected, upstream,
                        [this, upstream] { upstream->write(std::exchange(m_pendingUp, QByteArray())); });
                connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                    const QByteArray bytes = upstream->readAll();
                    m_toClient += bytes;
                    client->write(bytes);
                });
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                upstream->connectToHost(QHostAddress::LocalHost, m_target);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    /// Every byte the clients sent, and every byte the server sent back.
    const QByteArray &toServer() const { return m_toServer; }
    const QByteArray &toClient() const { return m_toClient; }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    quint16 m_target;
    QByteArray m_toServer;
    QByteArray m_toClient;
    QByteArray m_pendingUp; // arrived before the server's side was connected
    int m_connections = 0;
};
