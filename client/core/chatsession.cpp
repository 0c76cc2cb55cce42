// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/chatsession.h"

#include "client/core/clientlogging.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

#include <QPointer>

namespace {
// Drives a login cycle as a chain of timers around one socket. connectTo starts the connect timer,
// whose tick sends the login once the socket is connected and hands over to the login timer; an
// accepting answer ends that wait and starts the connection check. Incoming bytes take a separate
// path: onDataArrived fills the buffer, and the receive timer emits the complete messages.
// Failures run through fail, which uses goOffline to stop the cycle's timers. m_attempt changes
// with each start and each end, which exposes late trust answers.
const QString NoConnection = QStringLiteral("Es konnte keine Verbindung hergestellt werden...");
}

ChatSession::ChatSession(QObject *parent) : QObject(parent), m_socket(new TextSocket(this))
{
    m_socket->setUnacknowledgedTimeout(UnacknowledgedTimeoutMs);
    m_tmrGetData.setInterval(GetDataIntervalMs);
    m_tmrConnect.setInterval(ConnectIntervalMs);
    m_tmrLogin.setInterval(LoginTimeoutMs);
    m_tmrLogin.setSingleShot(true);
    m_tmrConnectionCheck.setInterval(ConnectionCheckIntervalMs);
    connect(&m_tmrGetData, &QTimer::timeout, this, &ChatSession::tickGetData);
    connect(&m_tmrConnect, &QTimer::timeout, this, &ChatSession::tickConnect);
    connect(&m_tmrLogin, &QTimer::timeout, this, &ChatSession::tickLoginTimeout);
    connect(&m_tmrConnectionCheck, &QTimer::timeout, this, &ChatSession::tickConnectionCheck);
    connect(m_socket, &TextSocket::dataArrived, this, &ChatSession::onDataArrived);
    connect(m_socket, &TextSocket::errorOccurred, this, &ChatSession::onSocketError);
    connect(m_socket, &TextSocket::encryptedUnconfirmed, this, &ChatSession::onPeerCertificate);
    // The receive loop runs from start to end, online or not.
    m_tmrGetData.start();
}

void ChatSession::connectTo(const LoginRequest &request)
{
    m_ownName = request.name;
    m_ownPassword = request.password;
    m_serverAddress = request.serverAddress;
    m_serverPort = request.port != 0 ? request.port : m_port;
    m_encrypted = request.encrypted;
    m_tmrConnect.start();
    m_socket->close(); // synchronous: the state is Closed when it returns
    // A trust question still open for the old connection now carries an outdated number, so its
    // answer is dropped.
    ++m_attempt;
    if (m_encrypted)
        m_socket->connectToHostEncrypted(m_serverAddress, m_serverPort);
    else
        m_socket->connectToHost(m_serverAddress, m_serverPort);
}

QString ChatSession::connectedAddress() const
{
    const QString reached = m_socket->peerAddress();
    return reached.isEmpty() ? m_serverAddress : reached;
}

QString ChatSession::noTlsStatusText()
{
    return QStringLiteral("Der Server unterstützt keine verschlüsselte Verbindung");
}

QString ChatSession::changedCertificateStatusText()
{
    return QStringLiteral("Das Zertifikat des Servers hat sich geändert... Die Verbindung wurde abgelehnt.");
}

QString ChatSession::takenOverStatusText()
{
    return QStringLiteral(
        "Der Benutzer hat sich an einem anderen Ort neu angemeldet... Die Verbindung wurde getrennt.");
}

QString ChatSession::declinedStatusText()
{
    return QStringLiteral("Dem Server wurde nicht vertraut... Es wurde keine Verbindung hergestellt.");
}

void ChatSession::onPeerCertificate(const QString &fingerprint)
{
    // Set before the check, so that a verdict delivered at once is not taken for a stale one.
    // While it is set, tickConnect neither counts nor sends.
    m_askingTrust = true;
    QPointer<ChatSession> self(this);
    m_trust.check(m_serverAddress, m_serverPort, fingerprint,
                  [self, attempt = m_attempt, fingerprint](ServerTrust::Verdict verdict) {
                      // An answer is stale when the session is gone, when connectTo or goOffline
                      // has moved the attempt number on, or when the question is closed already.
                      // The pointer is tested first because the other two tests read through it.
                      if (!self || self->m_attempt != attempt || !self->m_askingTrust)
                          return;
                      self->m_askingTrust = false;
                      switch (verdict) {
                      case ServerTrust::Verdict::Trusted:
                          self->m_trustedFingerprint = fingerprint;
                          self->m_socket->confirmPeer(); // the next connect tick sends the login
                          break;
                      case ServerTrust::Verdict::Declined:
                          self->fail(declinedStatusText(), SessionEnd::TrustDeclined);
                          break;
                      case ServerTrust::Verdict::Changed:
                          self->fail(changedCertificateStatusText(), SessionEnd::CertificateChanged);
                          break;
                      }
                  });
}

void ChatSession::sendData(const QString &message)
{
    // Only the part before the first bar is logged, which keeps the name and password of a login
    // message out of the log.
    if (m_socket->state() != TextSocket::State::Connected)
        qCDebug(lcSession) << "not connected, message lost:" << message.section(u'|', 0, 0);
    m_socket->sendMessage(message);
}

void ChatSession::tickGetData()
{
    // Each message leaves the buffer before it is handled, so a handler that lets
    // the event loop run can never see the same message twice.
    while (const auto message = m_receiveBuffer.takeMessage())
        emit messageReceived(Wire::decode(*message));
}

void ChatSession::onDataArrived()
{
    const QByteArray bytes = m_socket->readAll();
    m_bytesReceived += bytes.size();
    m_receiveBuffer.append(bytes);
    if (m_receiveBuffer.overflowed()) {
        // A server that sends a megabyte without a terminator is broken; the
        // buffer must not grow without bound.
        m_receiveBuffer.clear();
        // Follows the clear, because the signals sent by fail may lead straight to a new
        // connection, which must not find the old bytes.
        fail(overflowStatusText(), SessionEnd::Overflow);
    }
}

QString ChatSession::overflowStatusText()
{
    return QStringLiteral("Der Server hat eine zu lange Nachricht gesendet... Die Verbindung wurde getrennt.");
}

void ChatSession::onSocketError()
{
    // Missing TLS gets its own reason. For other errors m_online separates a lost connection from
    // one that never came about; it is read before fail resets it.
    if (m_socket->peerLacksTls())
        fail(noTlsStatusText(), SessionEnd::NoTls);
    else
        fail(NoConnection, m_online ? SessionEnd::Disconnected : SessionEnd::NoConnection);
}

// The order matters to listeners: by the time ended() is emitted the timers are stopped and the
// session is offline, so a handler can call connectTo without goOffline undoing it afterwards.
void ChatSession::fail(const QString &statusText, SessionEnd reason)
{
    emit statusTextChanged(statusText);
    goOffline();
    emit ended(reason);
    emit loginRequired();
}

void ChatSession::tickConnect()
{
    if (m_askingTrust)
        return; // the user is reading the fingerprint: that takes no connect time
    // With 1000 ms between ticks, the tenth counted tick gives up after about ten seconds, not
    // counting time spent on the trust question.
    ++m_connectTicks;
    // The state is polled, so even a connection made within milliseconds waits for the next tick
    // before the login is sent.
    if (m_socket->state() == TextSocket::State::Connected) {
        m_connectTicks = 0;
        emit statusTextChanged(QStringLiteral("Verbunden... Sende Login Anforderung..."));
        // Stopped before sending, so the login goes out once per connection; from here the login
        // timer limits the wait.
        m_tmrConnect.stop();
        m_tmrLogin.start();
        sendData(Wire::join({QLatin1String(MessageWord::Login), m_ownName, m_ownPassword}));
    } else if (m_connectTicks == ConnectGiveUpTicks) {
        fail(NoConnection, SessionEnd::NoConnection);
    }
}

void ChatSession::handleLoginAnswer(LoginAnswer answer)
{
    if (answer == LoginAnswer::Accepted) {
        m_tmrLogin.stop();
        emit statusTextChanged(QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
        // Started before goOnline, so that if a wentOnline handler takes the session offline
        // again, the timer stays stopped.
        m_tmrConnectionCheck.start();
        goOnline();
    } else if (m_online) {
        // Online already: the server refuses this connection because the same user
        // logged in again from the same address and took it over.
        fail(takenOverStatusText(), SessionEnd::TakenOver);
    } else {
        fail(QStringLiteral("Der Server hat die Login Anforderung nicht akzeptiert... Falsches Passwort?"),
             SessionEnd::LoginRefused);
    }
}

void ChatSession::tickLoginTimeout()
{
    m_tmrLogin.stop();
    fail(QStringLiteral("Der Server antwortet nicht auf die Login Anforderung..."), SessionEnd::NoLoginAnswer);
}

void ChatSession::tickConnectionCheck()
{
    // This watch starts with an accepted login; until then the connect and login timers limit the
    // wait.
    const TextSocket::State state = m_socket->state();
    if (state == TextSocket::State::PeerClosed || state == TextSocket::State::Closed)
        fail(QStringLiteral("Sie wurden vom Server getrennt..."), SessionEnd::Disconnected);
}

void ChatSession::goOnline()
{
    // The flag is set before the signal, so listeners that ask isOnline() already get true.
    m_online = true;
    emit wentOnline();
}

// Can be called at any stage of the cycle; wentOffline is emitted even if the session never got
// online. The receive timer keeps running, so complete messages already in the buffer are still
// delivered.
void ChatSession::goOffline()
{
    m_socket->close();
    m_askingTrust = false;
    // Invalidates a trust question that is still open, as its answer must not act on a connection
    // that has ended.
    ++m_attempt;
    m_tmrConnect.stop();
    m_tmrConnectionCheck.stop();
    m_tmrLogin.stop();
    m_connectTicks = 0;
    m_online = false;
    emit wentOffline();
}

void ChatSession::logOut()
{
    // Ends like fail, but without a status text and with a reason that marks the user's own wish.
    goOffline();
    emit ended(SessionEnd::LoggedOut);
    emit loginRequired();
}

// Emits no signals of its own, unlike goOffline, so it does not ask for a new login while the
// program ends. It also stops the receive timer, which only the constructor starts.
void ChatSession::shutDown()
{
    m_tmrGetData.stop();
    m_tmrConnect.stop();
    m_tmrLogin.stop();
    m_tmrConnectionCheck.stop();
    m_socket->close();
    m_online = false;
}
