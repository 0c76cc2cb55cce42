// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSocket>
#include <QObject>

class QSslSocket;
class QTcpSocket;
class QTimer;

/// One TCP connection that speaks the chat protocol's text: messages go out framed
/// in Windows-1252, arrived bytes are handed over as they are (cutting them into
/// messages is ReceiveBuffer's job). Small messages leave at once (TCP_NODELAY).
/// Connected sockets probe an idle peer (TCP keep-alive: 60 s idle, then 3 probes
/// 10 s apart), so a peer whose machine vanished without closing ends in an error
/// within about 90 s instead of staying connected for ever.
///
/// The states follow the socket control the programs were designed around: Closed
/// (0) before connecting and after close(), Connected (7), and PeerClosed (8) once
/// the other side has closed and until close() is called here.
///
/// Either end may be encrypted (TLS); the text that goes in and comes out is the
/// same, so the layers above never know which kind of connection they have.
class TextSocket : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed = 0, Connecting = 6, Connected = 7, PeerClosed = 8, Error = 9 };
    Q_ENUM(State)

    explicit TextSocket(QObject *parent = nullptr);
    /// Wraps an accepted connection and takes ownership of it. An accepted QSslSocket
    /// that carries a certificate lets its first byte decide: the start of a TLS
    /// handshake begins TLS with its configuration, anything else is the plain
    /// protocol (also when nothing arrives within PlainAfterSilenceMs). Until then
    /// the socket counts as connected and what is sent waits here.
    explicit TextSocket(QTcpSocket *accepted, QObject *parent = nullptr);
    ~TextSocket() override;

    void connectToHost(const QString &host, quint16 port);
    /// Connects with TLS. Once the handshake is done, encryptedUnconfirmed() hands
    /// over the server certificate's fingerprint; the socket stays Connecting (it
    /// sends and delivers nothing) until confirmPeer(), and close() refuses it.
    void connectToHostEncrypted(const QString &host, quint16 port);
    /// The fingerprint was found trustworthy: connected() follows.
    void confirmPeer();
    bool isEncrypted() const;
    /// A TLS handshake has begun and is not done yet.
    bool isHandshaking() const;
    /// The last encrypted attempt reached the peer, which did not complete a TLS
    /// handshake (it closed, answered without TLS, or said nothing in time).
    bool peerLacksTls() const { return m_peerLacksTls; }
    /// Sends the message and its terminator when connected; drops it otherwise.
    /// Returns whether it was handed to the operating system.
    bool sendMessage(const QString &message);
    /// Sends raw bytes when connected (for callers that frame themselves).
    bool sendBytes(const QByteArray &bytes);
    /// sendBytes, but a plain connection with nothing waiting hands the bytes to the
    /// operating system at once, past the event loop's write watch; what it does not
    /// take waits here as with sendBytes. For callers that gather a turn's output.
    bool sendBytesNow(const QByteArray &bytes);
    /// What has arrived; nothing once the socket is closed.
    QByteArray readAll();
    /// At most `maxBytes` of what has arrived.
    QByteArray read(qint64 maxBytes);
    qint64 bytesAvailable() const;
    /// Arrived bytes this socket holds at most; beyond them TCP holds the sender
    /// back (0: no limit).
    void setReadBufferLimit(qint64 bytes);
    /// Hands what waits to the operating system now, as far as it takes it without
    /// blocking, instead of at the event loop's next turn.
    void flush();
    /// Bytes handed to sendMessage/sendBytes that the operating system has not taken yet.
    qint64 pendingOutput() const;
    /// Bytes the operating system has taken for sending since the connection began.
    qint64 bytesTaken() const { return m_bytesTaken; }
    /// Closes and releases the operating-system socket; no signals follow.
    void close();

    State state() const;
    bool isConnected() const { return state() == State::Connected; }
    /// The peer's address: IPv4 (an IPv4-mapped one too) in dotted decimal, IPv6 as
    /// QHostAddress writes it ("::1"); an empty text without a peer.
    QString peerAddress() const;
    QString errorString() const;
    /// The operating-system socket, -1 when there is none.
    qintptr socketDescriptor() const;

    /// Keep-alive timing; the probes stop after KeepAliveProbes unanswered ones.
    static constexpr int KeepAliveIdleSeconds = 60;
    static constexpr int KeepAliveIntervalSeconds = 10;
    static constexpr int KeepAliveProbes = 3;
    /// Sent data that the peer has not acknowledged after `ms` ends the connection with
    /// an error (TCP_USER_TIMEOUT, also over the keep-alive probes); 0, the default,
    /// leaves the system's retransmission limit (many minutes). Applies from the next
    /// connection on, and to the current one at once.
    void setUnacknowledgedTimeout(int ms);

    /// Silence after which an accepted connection that may be TLS is taken as plain.
    /// A TLS client sends its hello together with its connection; a plain one may
    /// stay silent, and broadcasts wait for it no longer than this.
    static constexpr int PlainAfterSilenceMs = 100;
    /// Time an encrypted connect gives the peer to finish the handshake.
    static constexpr int HandshakeTimeoutMs = 5000;

signals:
    void connected();
    /// The TLS handshake of connectToHostEncrypted() is done; `fingerprint` as
    /// TlsConfig::fingerprint() gives it.
    void encryptedUnconfirmed(const QString &fingerprint);
    void dataArrived();
    void peerClosed();
    void errorOccurred(QAbstractSocket::SocketError error);

private:
    void attach();
    void enableKeepAlive();
    int m_unacknowledgedTimeoutMs = 0;
    /// The first bytes of an accepted connection have come (or silence): TLS or plain.
    bool detectKind();
    bool firstByteWaiting() const;
    void startPlain();
    void onEncrypted();
    /// A TLS connect that got as far as the peer and no further.
    void failTls();

    QTcpSocket *m_socket = nullptr;
    /// The same object as m_socket when it can speak TLS, else null.
    QSslSocket *m_tls = nullptr;
    /// Runs while an accepted connection's kind is open and during a TLS connect.
    QTimer *m_tlsTimer = nullptr;
    QByteArray m_held; // sent before an accepted connection's kind was known
    bool m_detecting = false;
    bool m_encryptedClient = false; // connectToHostEncrypted() is under way or done
    bool m_peerConfirmed = false;
    bool m_peerLacksTls = false;
    bool m_peerClosed = false;
    bool m_error = false;
    qint64 m_bytesTaken = 0;
};
