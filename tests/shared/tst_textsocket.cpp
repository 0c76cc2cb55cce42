// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/textsocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Exercises TextSocket over real loopback connections: framing and encoding of what is sent, the
// state after either end closes, and a refused connection. Before each test init() opens a fresh
// listener, and cleanup() deletes whatever the test left in the shared pointers. Tests that need
// two connected ends call connectPair() first, which fills m_client and m_accepted.
class tst_TextSocket : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendsFramedWindows1252();
    void dropsWhenNotConnected();
    void peerCloseIsItsOwnState();
    void closeReleasesTheSocket();
    void connectFailureIsAnError();

private:
    void connectPair();

    QTcpServer *m_server = nullptr;
    TextSocket *m_client = nullptr;
    TextSocket *m_accepted = nullptr;
};

void tst_TextSocket::init()
{
    m_server = new QTcpServer(this);
    // Port 0 lets the system choose a free port, so parallel runs do not collide.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
}

void tst_TextSocket::cleanup()
{
    delete m_client;
    // nextPendingConnection() hands out a child of the server, so the TextSocket built on it goes
    // before the server does. Tests without connectPair() leave both ends null, which delete
    // accepts.
    delete m_accepted;
    delete m_server;
    m_client = m_accepted = nullptr;
    m_server = nullptr;
}

void tst_TextSocket::connectPair()
{
    m_client = new TextSocket;
    QSignalSpy connected(m_client, &TextSocket::connected);
    m_client->connectToHost(QStringLiteral("127.0.0.1"), m_server->serverPort());
    QVERIFY(m_server->waitForNewConnection(5000));
    m_accepted = new TextSocket(m_server->nextPendingConnection());
    // The signal may already have come during the wait for the server side; wait() would then time
    // out, as it counts new emissions only.
    QVERIFY(connected.count() == 1 || connected.wait(5000));
    QCOMPARE(m_client->state(), TextSocket::State::Connected);
    QCOMPARE(m_accepted->state(), TextSocket::State::Connected);
}

void tst_TextSocket::sendsFramedWindows1252()
{
    connectPair();
    QSignalSpy arrived(m_accepted, &TextSocket::dataArrived);
    QVERIFY(m_client->sendMessage(QStringLiteral("login|Jürgen|€")));
    QByteArray received;
    // TCP may deliver the bytes in several parts, so each evaluation of the condition appends what
    // has arrived since the last one.
    QTRY_VERIFY_WITH_TIMEOUT((received += m_accepted->readAll()).size() >= 16, 5000);
    QCOMPARE(received, QByteArray("login|J\xfcrgen|\x80|||"));
    QCOMPARE(m_accepted->peerAddress(), QStringLiteral("127.0.0.1"));
}

void tst_TextSocket::dropsWhenNotConnected()
{
    TextSocket socket;
    QCOMPARE(socket.state(), TextSocket::State::Closed);
    QVERIFY(!socket.sendMessage(QStringLiteral("typing|true")));
}

void tst_TextSocket::peerCloseIsItsOwnState()
{
    connectPair();
    QSignalSpy closed(m_accepted, &TextSocket::peerClosed);
    m_client->close();
    QVERIFY(closed.wait(5000));
    QCOMPARE(m_accepted->state(), TextSocket::State::PeerClosed);
    QVERIFY(!m_accepted->sendMessage(QStringLiteral("message|x")));
    m_accepted->close();
    QCOMPARE(m_accepted->state(), TextSocket::State::Closed);
}

void tst_TextSocket::closeReleasesTheSocket()
{
    connectPair();
    QSignalSpy closedByServer(m_client, &TextSocket::peerClosed);
    QSignalSpy ownClose(m_accepted, &TextSocket::peerClosed);
    m_accepted->close();
    QVERIFY(closedByServer.wait(5000));
    // Closing one's own end is not reported as a close by the peer. The wait above ran the event
    // loop, so a stray signal would have had time to show up.
    QCOMPARE(ownClose.count(), 0);
}

void tst_TextSocket::connectFailureIsAnError()
{
    // Read before close(), because serverPort() returns 0 once the server no longer listens.
    const quint16 port = m_server->serverPort();
    m_server->close(); // nobody listens there now
    TextSocket socket;
    QSignalSpy failed(&socket, &TextSocket::errorOccurred);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(socket.state(), TextSocket::State::Error);
}

QTEST_GUILESS_MAIN(tst_TextSocket)
#include "tst_textsocket.moc"
