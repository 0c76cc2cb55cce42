// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shared/receivebuffer.h"
#include "shared/wire.h"

#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

/// A scripted stand-in for the chat server on 127.0.0.1 and an ephemeral port: it
/// accepts one client at a time, collects what the client sends and sends what the
/// test tells it to.
class FakeServer : public QObject
{
    Q_OBJECT
public:
    FakeServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            m_buffer.clear();
            connect(m_client, &QTcpSocket::readyRead, this, [this, client = m_client] {
                m_buffer.append(client->readAll());
                while (const auto message = m_buffer.takeMessage())
                    m_messages << Wire::decode(*message);
            });
            emit clientConnected();
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    QStringList messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }
    void send(const QString &message) { sendRaw(Wire::frame(message)); }
    void sendRaw(const QByteArray &bytes)
    {
        if (m_client) {
            m_client->write(bytes);
            m_client->flush();
        }
    }
    void dropClient()
    {
        if (m_client)
            m_client->disconnectFromHost();
    }

signals:
    void clientConnected();

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    ReceiveBuffer m_buffer;
    QStringList m_messages;
};
