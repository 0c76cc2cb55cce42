// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filechannel.h"

#include "client/transfer/filesender.h"
#include "client/transfer/resumestream.h"
#include "shared/formatsize.h"
#include "shared/tlsconfig.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

// Brings up one TCP connection for a file transfer, runs the file over it and reports the end.
// tickStart resolves the partner's address, then tickSuccess swaps listening and connecting until
// a socket works, or turns to the relay when there is a token. Direct, accepted and relayed
// sockets all meet in takeConnection, which hands the socket to a FileSender or has readArrived
// feed the FileReceiver. Success, failure, stall and cancel all start m_tmrEnd, and tickEnd closes
// everything and emits finished once, guarded by m_ended. At most one server and one socket are
// held at a time, and dropSockets clears both.
FileChannel::FileChannel(const Setup &setup, QObject *parent) : QObject(parent), m_setup(setup)
{
    m_tmrStart.setInterval(StartDelayMs);
    m_tmrStart.setSingleShot(true);
    m_tmrSuccess.setInterval(SuccessIntervalMs);
    m_tmrSpeed.setInterval(SpeedIntervalMs);
    m_tmrConnectionCheck.setInterval(ConnectionCheckIntervalMs);
    m_tmrEnd.setInterval(EndDelayMs);
    m_tmrEnd.setSingleShot(true);
    m_connectRetry.setInterval(ConnectRetryMs);
    m_connectRetry.setSingleShot(true);
    connect(&m_tmrStart, &QTimer::timeout, this, &FileChannel::tickStart);
    connect(&m_tmrSuccess, &QTimer::timeout, this, &FileChannel::tickSuccess);
    connect(&m_tmrSpeed, &QTimer::timeout, this, &FileChannel::tickSpeed);
    connect(&m_tmrConnectionCheck, &QTimer::timeout, this, &FileChannel::tickConnectionCheck);
    connect(&m_tmrEnd, &QTimer::timeout, this, &FileChannel::tickEnd);
    connect(&m_connectRetry, &QTimer::timeout, this, &FileChannel::connectToPartner);
    // The receiver exists from the start, so filePath() and totalSize() can ask it before any
    // connection. The sender side gets its FileSender only in takeConnection, because that needs
    // the socket.
    if (!m_setup.isSender) {
        m_receiver = std::make_unique<FileReceiver>(m_setup.filePath);
        m_receiver->setAcceptedSizeText(m_setup.acceptedSizeText);
        // Both a path and a positive length are needed; otherwise the receiver expects a whole
        // file.
        if (!m_setup.resumePath.isEmpty() && m_setup.resumeHeld > 0)
            m_receiver->expectResume(m_setup.resumePath, m_setup.resumeHeld);
    }
}

FileChannel::~FileChannel()
{
    // -1 means that no lookup is running. One still under way is cancelled, since its callback
    // uses this object.
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    dropSockets();
}

void FileChannel::start()
{
    m_tmrStart.start();
}

QString FileChannel::caption() const
{
    return (m_setup.isSender ? QStringLiteral("Sende Datei an ") : QStringLiteral("Empfange Datei von "))
           + m_setup.partner;
}

QString FileChannel::filePath() const
{
    return m_receiver ? m_receiver->filePath() : m_setup.filePath;
}

// Counts from whichever end exists. A sender that has no connection yet has no m_sender and
// reports 0.
qint64 FileChannel::bytesDone() const
{
    if (m_receiver)
        return m_receiver->bytesReceived();
    return m_sender ? m_sender->bytesSent() : 0;
}

// -1 stands for "not known yet"; readArrived relies on that to tell whether the header has been
// read.
qint64 FileChannel::totalSize() const
{
    if (m_receiver)
        return m_receiver->expectedSize();
    return m_sender ? m_sender->size() : -1;
}

QString FileChannel::closingMessage(bool isSender, bool fileDone, const QString &filePath)
{
    QString ending;
    if (isSender)
        ending = fileDone ? QStringLiteral(" wurde vollständig gesendet!")
                          : QStringLiteral(" wurde NICHT vollständig gesendet!");
    else
        ending = fileDone ? QStringLiteral(" wurde vollständig empfangen!")
                          : QStringLiteral(" wurde NICHT vollständig empfangen!");
    return QStringLiteral("Die Datei ") + filePath + ending;
}

void FileChannel::tickStart()
{
    m_tmrStart.stop();
    dropSockets();
    // The partner's address may be a name ("localhost" when the chat server was
    // given so); incoming connections are compared with what it resolves to.
    const QHostAddress literal(m_setup.partnerAddress);
    // A QHostAddress built from text that is no numeric address is null, so a name falls through
    // to the lookup below.
    if (!literal.isNull()) {
        m_partnerAddresses = {literal};
        beginConnecting();
        return;
    }
    // The lookup runs asynchronously, and the attempts are counted only from beginConnecting on,
    // so a slow lookup does not use up any of them. If it fails, the address list is empty:
    // isPartner then refuses every incoming connection, while outgoing attempts still use the name
    // itself.
    m_lookupId = QHostInfo::lookupHost(m_setup.partnerAddress, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        m_partnerAddresses = info.addresses();
        beginConnecting();
    });
}

void FileChannel::beginConnecting()
{
    // The lookup can finish after the transfer was cancelled. Without this check it would open
    // sockets and restart m_tmrSuccess for a channel that is closing.
    if (m_ended || m_tmrEnd.isActive())
        return;
    // The sender listens first, the receiver connects first.
    m_listenRole = m_setup.isSender;
    takeRole();
    m_tmrSuccess.start();
}

// Runs every 2 s until connected. With a relay token, a sender listens from 0 s, connects from 2
// s, listens from 4 s, connects from 6 s and turns to the relay at the fourth tick, 8 s. Without
// one the swapping goes on, and the twentieth tick, at 40 s, gives up through m_tmrEnd with
// m_fileDone still false.
void FileChannel::tickSuccess()
{
    ++m_connectAttempts;
    if (m_connectAttempts >= MaxConnectAttempts) {
        m_tmrSuccess.stop();
        m_tmrEnd.start();
        return;
    }
    // A partner that got through just now is still waiting in the queue.
    if (m_server && !m_connected)
        m_server->waitForNewConnection(0);
    // Polling the server can run onNewConnection at once, so m_connected may have changed since
    // the test above. Going on to takeRole would drop the socket just accepted.
    if (m_connected) {
        m_tmrSuccess.stop();
        return;
    }
    if (m_relaying) {
        // A relay connection that failed is tried once more each check.
        if (!m_socket)
            connectToRelay();
        return;
    }
    if (!m_setup.relay.token.isEmpty() && m_connectAttempts >= RelayAfterAttempts) {
        // Never set back. From here on connectToPartner and onConnectFailed do nothing, so a late
        // retry cannot replace the relay socket.
        m_relaying = true;
        connectToRelay();
        return;
    }
    m_listenRole = !m_listenRole;
    takeRole();
}

// Replaces whatever direct attempt is open. A failure only drops the socket; the empty m_socket is
// what tells the next tickSuccess to call this again, so retries come at most every 2 s and count
// towards MaxConnectAttempts.
void FileChannel::connectToRelay()
{
    dropSockets();
    if (m_setup.relay.tls) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        socket->setSslConfiguration(TlsConfig::clientConfiguration());
        connect(socket, &QSslSocket::sslErrors, socket, [socket] {
            // The certificate is self-signed; what counts is that it is the chat
            // server's, checked once the handshake is through.
            socket->ignoreSslErrors();
        });
        // Waits for encrypted and not for connected: before the handshake is done there is no peer
        // certificate to compare, and the token would have to wait anyway.
        connect(socket, &QSslSocket::encrypted, this, &FileChannel::onRelayConnected);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
            // An error may come from a socket that has already been replaced, or after the stream
            // has begun. Neither may tear down the current connection here; once connected,
            // tickConnectionCheck deals with a loss.
            if (m_socket == socket && !m_connected)
                dropSockets();
        });
        socket->connectToHostEncrypted(m_setup.relayHost, m_setup.relay.port);
        return;
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &FileChannel::onRelayConnected);
    QTcpSocket *socket = m_socket;
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (m_socket == socket && !m_connected)
            dropSockets();
    });
    m_socket->connectToHost(m_setup.relayHost, m_setup.relay.port);
}

void FileChannel::onRelayConnected()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    // Only a TLS socket has a certificate to compare. On a mismatch m_socket becomes null, so
    // nothing has been written and the next tickSuccess starts a new attempt.
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        if (TlsConfig::fingerprint(tls->peerCertificate()) != m_setup.relayFingerprint) {
            // Somebody else answers on the relay port: the file does not go there.
            dropSockets();
            return;
        }
    }
    // The token must be the first bytes on the connection, so it is written before takeConnection,
    // which may start the sender at once.
    socket->write("<relay " + m_setup.relay.token.toLatin1() + '>');
    // Set before takeConnection emits connected(), so that a slot calling routeText() or
    // isRelayed() already gets the right answer.
    m_relayed = true;
    socket->disconnect(this);
    takeConnection(socket);
}

void FileChannel::takeRole()
{
    dropSockets();
    if (m_listenRole)
        listen();
    else
        connectToPartner();
}

// Safe to call with nothing open, and used before each new attempt as well as at the end. The
// socket's signals to this object are cut before abort(), otherwise the abort could call back into
// the handlers. Deletion is deferred because the call may come from a signal of that same socket
// or server.
void FileChannel::dropSockets()
{
    m_connectRetry.stop();
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void FileChannel::listen()
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &FileChannel::onNewConnection);
    // A side that cannot listen (port taken, no right) waits for its turn to connect.
    m_server->listen(m_setup.localAddress, m_setup.port);
}

// Compares only the address, not the port, as an outgoing connection has an arbitrary source port.
// The conversion flags make an IPv4 address equal to its IPv6-mapped form, and the IPv6 loopback
// equal to the IPv4 one, so a dual-stack listener still recognises the partner.
bool FileChannel::isPartner(const QHostAddress &address) const
{
    for (const QHostAddress &partner : m_partnerAddresses) {
        if (partner.isEqual(address, QHostAddress::ConvertV4MappedToIPv4 | QHostAddress::ConvertLocalHost))
            return true;
    }
    return false;
}

void FileChannel::onNewConnection()
{
    // Several connections can be queued behind one signal, so the queue is emptied until the
    // partner turns up. A refused one does not end the loop.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (m_connected || !isPartner(socket->peerAddress())) {
            // A stranger: refused, and the partner is still awaited.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Only one connection is ever accepted: no more listening.
        socket->setParent(this);
        m_server->close();
        // A pending socket is a child of its server and would be destroyed along with it; the new
        // parent set above keeps it alive.
        m_server->deleteLater();
        m_server = nullptr;
        takeConnection(socket);
        return;
    }
}

void FileChannel::connectToPartner()
{
    // Also the slot of m_connectRetry, so the situation may have changed since the timer was
    // started.
    if (m_listenRole || m_connected || m_ended || m_relaying)
        return;
    // The previous failed attempt is still held here. It is disconnected first, so that aborting
    // it cannot report another failure and start the retry timer again.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &FileChannel::onOutgoingConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &FileChannel::onConnectFailed);
    // Port 0 lets the system choose the source port while the address stays fixed; the partner's
    // isPartner check sees this address.
    if (m_setup.localAddress != QHostAddress(QHostAddress::Any))
        m_socket->bind(m_setup.localAddress, 0);
    m_socket->connectToHost(m_setup.partnerAddress, m_setup.port);
}

void FileChannel::onConnectFailed()
{
    // Refused or unreachable: again shortly, as long as this side is connecting.
    if (!m_connected && !m_listenRole && !m_ended && !m_relaying)
        m_connectRetry.start();
}

void FileChannel::onOutgoingConnected()
{
    QTcpSocket *socket = m_socket;
    // Connecting to one's own listening port on the same machine can meet oneself
    // (TCP's simultaneous open); that is nobody's transfer.
    if (socket->localPort() == socket->peerPort() && socket->localAddress() == socket->peerAddress()) {
        // The socket connected to itself stays open until the retry, 100 ms later, when
        // connectToPartner aborts it and tries afresh.
        onConnectFailed();
        return;
    }
    socket->disconnect(this);
    takeConnection(socket);
}

// The single point where connecting turns into transferring. All timers and sockets of the search
// are stopped before the stream starts, and connected() goes out before the first byte is sent or
// read here. Must be called on the thread of this object, with a socket that is already connected.
void FileChannel::takeConnection(QTcpSocket *socket)
{
    if (m_socket == socket)
        m_socket = nullptr; // the own outgoing connection: kept
    // Removes the handlers of the connecting phase; a later error must not be taken for a failed
    // attempt.
    socket->disconnect(this);
    dropSockets();
    m_tmrStart.stop();
    socket->setParent(this);
    m_socket = socket;
    m_connected = true;
    m_connectRetry.stop();
    m_tmrSuccess.stop();
    m_tmrSpeed.start();
    m_tmrConnectionCheck.start();
    m_sinceLabels.start();
    emit connected();
    if (m_setup.isSender) {
        m_sender = new FileSender(socket, m_setup.filePath, this);
        // The offset has to be known before start(). It is 0, the whole file, unless the
        // receiver's partial file matches.
        m_sender->setResumeOffset(checkedResumeOffset());
        connect(m_sender, &FileSender::progress, this,
                [this](qint64 sent, qint64 size) { updateProgress(sent, size, true); });
        // finished marks the file as done before the end timer runs; failed leaves m_fileDone
        // false. That flag picks the closing message and how tickEnd closes the socket.
        connect(m_sender, &FileSender::finished, this, [this] {
            m_fileDone = true;
            m_tmrConnectionCheck.stop();
            m_tmrEnd.start();
        });
        connect(m_sender, &FileSender::failed, this, [this] { m_tmrEnd.start(); });
        m_location = m_setup.filePath;
        if (!m_sender->start()) {
            m_tmrEnd.start();
            emit labelsChanged();
            return;
        }
        m_sizeText = formatSize(m_sender->size());
        emit labelsChanged();
        return;
    }
    // The receiver holds at most this much besides what it writes.
    socket->setReadBufferSize(ReadChunk);
    connect(socket, &QTcpSocket::readyRead, this, &FileChannel::readArrived);
    // Bytes that came in before readyRead was connected raise no new signal by themselves, so they
    // are read right away.
    readArrived();
}

// Continues only if the local file has exactly the size the receiver names and its first held
// bytes have the same SHA-256. With held 600 and size 1000, the file must be 1000 bytes long and
// the hash of bytes 0 to 599 must match; then 600 is returned. A held of 0 or of 1000 leaves
// nothing to continue and gives 0.
qint64 FileChannel::checkedResumeOffset() const
{
    const ResumeRequest &resume = m_setup.resume;
    if (resume.held <= 0 || resume.held >= resume.size || QFileInfo(m_setup.filePath).size() != resume.size)
        return 0;
    // A file changed since the first attempt starts again from 0.
    const auto hash = ResumeStream::sha256(m_setup.filePath, resume.held);
    // toHex() gives lower-case digits, hence toLower() on the received text. A hash that could not
    // be computed also means starting from 0.
    if (!hash || QString::fromLatin1(hash->toHex()) != resume.sha256.toLower())
        return 0;
    return resume.held;
}

qint64 FileChannel::resumedAt() const
{
    if (m_receiver)
        return m_receiver->resumedAt();
    return m_sender ? m_sender->resumeOffset() : 0;
}

QString FileChannel::routeText() const
{
    QStringList parts;
    if (m_relayed)
        parts << QStringLiteral("über den Server");
    if (resumedAt() > 0)
        parts << QStringLiteral("fortgesetzt bei ") + formatSize(resumedAt());
    return parts.join(QStringLiteral(", "));
}

void FileChannel::readArrived()
{
    if (!m_socket || !m_receiver || m_receiver->isFinished())
        return;
    // Remembers whether the size was known before this call, so that the location and size labels
    // are filled exactly when the header completes.
    const bool hadHeader = m_receiver->expectedSize() >= 0;
    // One buffer for every read: a fresh megabyte each time would cost more than
    // the copy.
    m_readBuffer.resize(ReadChunk);
    // Stops once the receiver is finished, even if bytes remain. With the read buffer limited,
    // leaving data unread would stall the sender, hence the loop until the socket is empty.
    while (m_socket->bytesAvailable() > 0 && !m_receiver->isFinished()) {
        const qint64 n = m_socket->read(m_readBuffer.data(), m_readBuffer.size());
        if (n <= 0)
            break;
        m_receiver->feed(QByteArrayView(m_readBuffer.constData(), n));
    }
    if (!hadHeader && m_receiver->expectedSize() >= 0) {
        m_location = m_receiver->filePath();
        m_sizeText = formatSize(m_receiver->expectedSize());
    }
    switch (m_receiver->status()) {
    case FileReceiver::Status::Complete:
        m_fileDone = true;
        m_tmrConnectionCheck.stop();
        m_tmrEnd.start();
        break;
    case FileReceiver::Status::Failed:
        m_tmrEnd.start();
        break;
    case FileReceiver::Status::WaitingForHeader:
    case FileReceiver::Status::Receiving:
        break;
    }
    // The first call after the header and the last one are forced, so that a small file arriving
    // in one go still shows its final numbers.
    if (m_receiver->expectedSize() >= 0)
        updateProgress(m_receiver->bytesReceived(), m_receiver->expectedSize(), m_receiver->isFinished() || !hadHeader);
}

// Limits label updates to one per LabelIntervalMs unless forced. The percentage is rounded down:
// 1999 of 2000 bytes gives 99. An empty file counts as 100, which also avoids dividing by zero.
void FileChannel::updateProgress(qint64 done, qint64 size, bool force)
{
    if (!force && m_sinceLabels.elapsed() < LabelIntervalMs)
        return;
    m_sinceLabels.restart();
    m_doneText = formatSize(done);
    m_progress = size > 0 ? int(done * 100 / size) : 100;
    emit labelsChanged();
}

void FileChannel::tickSpeed()
{
    ++m_speedSeconds;
    // An average since the connection came up, not the current rate: 3145728 bytes after 3 ticks
    // are divided by 3072, giving 1024.
    m_speedText = formatQuotient(bytesDone(), qint64(1024) * m_speedSeconds) + QStringLiteral(" kb/s");
    emit labelsChanged();
}

void FileChannel::tickConnectionCheck()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Any change in the byte count restarts the stall clock; the invalid timer covers the
        // first check. With the default of 30000 ms and a check every 500 ms, a silent link ends
        // about 30 s after its last byte.
        if (bytesDone() != m_lastDone || !m_sinceProgress.isValid()) {
            m_lastDone = bytesDone();
            m_sinceProgress.start();
        } else if (m_sinceProgress.elapsed() >= m_setup.stallTimeoutMs && !m_tmrEnd.isActive() && !m_ended) {
            unload();
        }
        return;
    }
    if (!m_socket)
        return;
    // What arrived before the partner closed still counts: a complete file must not
    // be reported as incomplete because the close was seen first.
    readArrived();
    // If readArrived just completed or failed the transfer, m_tmrEnd is already running and the
    // outcome stands.
    if (!m_tmrEnd.isActive() && !m_ended)
        unload();
}

void FileChannel::unload()
{
    // The sender hands over no further piece; the end timer closes the rest.
    if (m_sender)
        m_sender->cancel();
    if (!m_ended)
        m_tmrEnd.start();
}

void FileChannel::endNow()
{
    // unload() cancels the sender and starts the end timer; tickEnd() then runs directly and stops
    // that timer, so the end is not handled twice.
    unload();
    tickEnd();
}

void FileChannel::tickEnd()
{
    if (m_ended)
        return;
    // Set before anything is closed, so that calls arriving during the teardown find the channel
    // ended.
    m_ended = true;
    m_tmrEnd.stop();
    m_tmrConnectionCheck.stop();
    m_tmrSpeed.stop();
    m_tmrStart.stop();
    m_tmrSuccess.stop();
    m_connectRetry.stop();
    if (m_receiver)
        m_receiver->close();
    // A finished sender closes in an orderly way. dropSockets would call abort(), which throws
    // away data not yet delivered, so m_socket is cleared here to keep it out of that call.
    if (m_socket && m_fileDone && m_setup.isSender) {
        // Every byte is with the operating system; it delivers them before the close.
        m_socket->disconnect(this);
        m_socket->disconnectFromHost();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    dropSockets();
    // A reason given by the receiver takes the place of the general closing text. The signal comes
    // last, when sockets and file are already closed.
    const QString why = m_receiver ? m_receiver->failureText() : QString();
    emit finished(why.isEmpty() ? closingMessage(m_setup.isSender, m_fileDone, filePath()) : why, m_fileDone);
}
