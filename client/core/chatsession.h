// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/loginform.h"
#include "client/core/servermessages.h"
#include "client/core/servertrust.h"
#include "client/core/sessionend.h"
#include "shared/ports.h"
#include "shared/receivebuffer.h"
#include "shared/textsocket.h"

#include <QObject>
#include <QString>
#include <QTimer>

/// The client's one connection to the server and its life: connecting, logging in,
/// watching the connection, going online and offline. The window observes it
/// through signals; every failure ends in ended() with its reason, then
/// loginRequired(); whether the login dialog shows again or the connection is tried
/// again by itself is the Reconnector's decision.
///
/// The timers' ticks are public so tests can drive them without waiting.
class ChatSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int GetDataIntervalMs = 25;
    static constexpr int ConnectIntervalMs = 1000;
    static constexpr int LoginTimeoutMs = 10000;
    static constexpr int ConnectionCheckIntervalMs = 500;
    static constexpr int ConnectGiveUpTicks = 10;
    /// A message the server has not acknowledged for this long means the link is
    /// gone (Wi-Fi lost, cable pulled): the connection ends and is tried again.
    static constexpr int UnacknowledgedTimeoutMs = 15000;

    explicit ChatSession(QObject *parent = nullptr);

    /// The port to connect to when the login names none; the program uses
    /// Ports::Chat, tests an ephemeral one.
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    /// The port of the last connectTo(): the login's own, or port().
    quint16 serverPort() const { return m_serverPort; }

    /// The own name, once for the whole client: the features ask for it here.
    QString ownName() const { return m_ownName; }
    QString ownPassword() const { return m_ownPassword; }
    /// The server's host as the login gave it: an address or a host name.
    QString serverAddress() const { return m_serverAddress; }
    /// The address the connection reached (IPv4-mapped ones as IPv4), so a second
    /// connection to the server comes from the same address family; serverAddress()
    /// while there is none.
    QString connectedAddress() const;

    /// "Verbinden" went through: keeps the login, closes any old connection, starts
    /// the connect watch and connects to the login's port (port() when it names
    /// none); a host name's addresses are tried one after the other. With encryption it connects with TLS, and the
    /// server's certificate must pass the trust check before the login leaves;
    /// there is no fallback to plain text.
    void connectTo(const LoginRequest &request);
    bool isEncrypted() const { return m_encrypted; }
    /// The fingerprint of the certificate this connection trusted (empty for plain):
    /// a file relay on the same server must show the same one.
    QString trustedFingerprint() const { return m_trustedFingerprint; }
    /// Who is asked about a server's certificate (null: unknown servers are refused).
    void setTrustPrompt(TrustPrompt *prompt) { m_trust.setPrompt(prompt); }
    /// True while the user is being asked whether to trust the server.
    bool isAskingTrust() const { return m_askingTrust; }
    static QString noTlsStatusText();
    static QString changedCertificateStatusText();
    static QString declinedStatusText();
    /// A "deny" while online: the server let a newer login of this user take over.
    static QString takenOverStatusText();

    /// Sends the message and its terminator when connected; otherwise it is lost.
    void sendData(const QString &message);

    void handleLoginAnswer(LoginAnswer answer);
    void goOnline();
    void goOffline();
    /// "Ausloggen": offline and back to the login dialog; nothing is sent.
    void logOut();
    /// The end of the program: no more ticks, the socket closed.
    void shutDown();

    bool isOnline() const { return m_online; }
    TextSocket::State socketState() const { return m_socket->state(); }
    quint16 connectTicks() const { return m_connectTicks; }
    bool connectTimerActive() const { return m_tmrConnect.isActive(); }
    bool loginTimerActive() const { return m_tmrLogin.isActive(); }
    bool connectionCheckActive() const { return m_tmrConnectionCheck.isActive(); }
    const ReceiveBuffer &receiveBuffer() const { return m_receiveBuffer; }
    /// Bytes that have arrived from the server since this session was made.
    qint64 bytesReceived() const { return m_bytesReceived; }
    /// The status text when the server sends more than the receive buffer holds
    /// without a terminator; the session then goes offline and back to the login.
    static QString overflowStatusText();

    // Timer ticks.
    void tickGetData();
    void tickConnect();
    void tickLoginTimeout();
    void tickConnectionCheck();

signals:
    void statusTextChanged(const QString &text);
    /// One complete message from the server, out of the buffer already.
    void messageReceived(const QString &message);
    void wentOnline();
    void wentOffline();
    /// The session went offline for `reason`; loginRequired() follows at once.
    void ended(SessionEnd reason);
    /// The login cycle must run: show the login dialog.
    void loginRequired();

private:
    void onDataArrived();
    void onSocketError();
    void onPeerCertificate(const QString &fingerprint);
    void fail(const QString &statusText, SessionEnd reason);

    TextSocket *m_socket;
    ServerTrust m_trust;
    QString m_trustedFingerprint;
    bool m_encrypted = false;
    bool m_askingTrust = false;
    quint32 m_attempt = 0; // a trust answer for an older attempt is ignored
    ReceiveBuffer m_receiveBuffer;
    QTimer m_tmrGetData;
    QTimer m_tmrConnect;
    QTimer m_tmrLogin;
    QTimer m_tmrConnectionCheck;
    quint16 m_port = Ports::Chat;
    quint16 m_connectTicks = 0;
    qint64 m_bytesReceived = 0;
    bool m_online = false;
    QString m_ownName;
    QString m_ownPassword;
    QString m_serverAddress;
    quint16 m_serverPort = Ports::Chat;
};
