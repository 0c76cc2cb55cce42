// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/testclient.h"

#include "shared/wire.h"

#include <QtTest>

// Incoming bytes pass through onReadyRead() into m_buffer, which hands back whole messages;
// decoded, they gather in m_messages, where the wait functions look and take() empties them.
// Arrival hangs on readyRead, so the waits run the event loop through QTest::qWaitFor instead of
// sleeping.
TestClient::TestClient(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QSslSocket::readyRead, this, &TestClient::onReadyRead);
}

bool TestClient::connectTo(quint16 port, const QHostAddress &from)
{
    // Port 0 lets the system pick the source port; a null address skips the bind altogether.
    if (!from.isNull() && !m_socket.bind(from, 0))
        return false;
    // From an IPv6 address the server is reached on IPv6 loopback.
    const bool v6 = from.protocol() == QAbstractSocket::IPv6Protocol;
    m_socket.connectToHost(v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(5000);
}

bool TestClient::connectEncrypted(quint16 port)
{
    // QueryPeer asks for the certificate but goes on when it does not verify, so a self-signed one
    // passes.
    m_socket.setPeerVerifyMode(QSslSocket::QueryPeer);
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // The server may run in this thread: its side of the handshake needs the event loop.
    return QTest::qWaitFor([&] { return m_socket.isEncrypted(); }, 5000);
}

void TestClient::send(const QString &message)
{
    sendRaw(Wire::frame(message));
}

void TestClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void TestClient::onReadyRead()
{
    m_buffer.append(m_socket.readAll());
    while (const auto message = m_buffer.takeMessage())
        m_messages << Wire::decode(*message);
}

bool TestClient::waitForMessages(int count, int timeoutMs)
{
    // Messages already collected count too, so without a take() in between old ones can satisfy
    // the wait.
    return QTest::qWaitFor([&] { return m_messages.size() >= count; }, timeoutMs);
}

bool TestClient::waitFor(const QString &message, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_messages.contains(message); }, timeoutMs);
}

QStringList TestClient::take()
{
    QStringList taken = m_messages;
    m_messages.clear();
    return taken;
}

bool TestClient::waitForDisconnect(int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void TestClient::close()
{
    // With nothing left to write the socket may be unconnected at once, and then there is nothing
    // to wait for.
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(2000);
}
