// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/filerelay.h"

#include "server/eventlog.h"
#include "shared/tlsconfig.h"

#include <QRandomGenerator>
#include <QSslSocket>

namespace {

// Pairs two incoming connections by token and copies the sender's bytes to the receiver. permit()
// records a relay and its tokens; a new socket stays in readJoin() until its join line is
// complete, then join() attaches it to its relay. Once both sides are there, begin() starts
// pump(), which socket signals keep running. Closing goes through end(), which marks the relay,
// cuts its sockets and queues its removal, since the call may come from an object the relay owns.
// Handlers look the relay up again with find(), which skips ending ones.
constexpr char JoinStart[] = "<relay ";
/// Set on a connection once it belongs to a relay: the join deadline leaves it alone.
constexpr char JoinedProperty[] = "zwRelayJoined";

QString newToken()
{
    // Four 32-bit words from the system generator are 16 bytes, hence 32 hex digits. The whole
    // join line is then 7 + 32 + 1 = 40 bytes, within JoinLimit.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

/// What waits to go out: for TLS the plain bytes not yet encrypted and the
/// encrypted ones not yet sent (bytesToWrite() counts only the first).
qint64 unsent(const QTcpSocket *socket)
{
    const auto *tls = qobject_cast<const QSslSocket *>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

bool isEncrypted(const QTcpSocket *socket)
{
    const auto *tls = qobject_cast<const QSslSocket *>(socket);
    return tls && tls->isEncrypted();
}

} // namespace

FileRelay::FileRelay(EventLog &log, QObject *parent) : QObject(parent), m_log(log)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FileRelay::onNewConnection);
}

FileRelay::~FileRelay()
{
    // The sockets are children of this object and are deleted in the QObject base, after m_relays
    // is gone. Their handlers use that list, so they are cut here.
    for (Relay &relay : m_relays) {
        for (QTcpSocket *side : {relay.from.data(), relay.to.data()}) {
            if (side)
                side->disconnect(this);
        }
    }
}

bool FileRelay::listen(quint16 port, const QHostAddress &address)
{
    return m_server.listen(address, port);
}

std::optional<FileRelay::Tickets> FileRelay::permit(const QString &sender, const QString &receiver,
                                                    const QString &fileName, const QString &sizeText, bool senderTls,
                                                    bool receiverTls)
{
    forgetStalePermits();
    if (!isEnabled())
        return std::nullopt;
    // A list, because its elements keep their address while others come and go: the stall timer
    // and the queued forget() hold a pointer to this one.
    Relay &relay = m_relays.emplace_back();
    relay.sender = sender;
    relay.receiver = receiver;
    relay.fileName = fileName;
    relay.sizeText = sizeText;
    relay.senderToken = newToken();
    relay.receiverToken = newToken();
    relay.senderTls = senderTls;
    relay.receiverTls = receiverTls;
    relay.issued.start();
    return Tickets{relay.senderToken, relay.receiverToken};
}

int FileRelay::activeRelays() const
{
    int count = 0;
    for (const Relay &relay : m_relays) {
        // A permit without a connected side does not count, so outstanding permits take no place
        // from running relays.
        if (!relay.ending && (relay.from || relay.to))
            ++count;
    }
    return count;
}

void FileRelay::closeAll()
{
    // end() queues the removal instead of erasing, so it does not shorten the list under this
    // loop. Unused permits end here too and report 0 bytes.
    for (Relay &relay : m_relays)
        end(relay);
    m_server.close();
}

void FileRelay::onNewConnection()
{
    while (m_server.hasPendingConnections()) {
        QTcpSocket *socket = m_server.nextPendingConnection();
        socket->setParent(this);
        // Nothing is read beyond the join until the socket belongs to a relay.
        socket->setReadBufferSize(JoinLimit);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readJoin(socket); });
        // The socket itself is the receiver here, so disconnect(this) leaves this connection
        // alone; join() has to cut it separately.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encrypted, this, [this, socket] { readJoin(socket); });
        // A connection that never says which relay it belongs to does not stay.
        QTimer::singleShot(m_stallTimeoutMs, socket, [this, socket] {
            if (!socket->property(JoinedProperty).toBool())
                refuse(socket, QStringLiteral("keine Anmeldung"));
        });
    }
}

// Runs again on each readyRead and once TLS is up. It only peeks until the closing '>' has
// arrived, so a join line split over several packets is simply looked at again.
void FileRelay::readJoin(QTcpSocket *socket)
{
    if (find(socket))
        return;
    auto *tls = qobject_cast<QSslSocket *>(socket);
    if (tls && !tls->isEncrypted()) {
        if (tls->mode() != QSslSocket::UnencryptedMode)
            return; // the handshake runs
        char first = 0;
        // The first byte tells TLS from plain text. It is only peeked, because the handshake needs
        // it too; the encrypted signal leads back here afterwards.
        if (socket->peek(&first, 1) == 1 && first == TlsConfig::HandshakeRecordByte) {
            tls->startServerEncryption();
            return;
        }
    }
    const QByteArray head = socket->peek(JoinLimit);
    const qsizetype close = head.indexOf('>');
    if (close < 0) {
        // Refuses as soon as the text can no longer become a join: "<rel" waits for more, "GET" is
        // refused at once, and so are 64 bytes without '>'.
        if (head.size() >= JoinLimit || !QByteArray(JoinStart).startsWith(head.left(qsizetype(sizeof JoinStart) - 1)))
            refuse(socket, QStringLiteral("keine gültige Anmeldung"));
        return;
    }
    // Reads exactly up to '>'; file bytes sent right behind it stay in the buffer for pump().
    const QByteArray line = socket->read(close + 1);
    if (!line.startsWith(JoinStart))
        return refuse(socket, QStringLiteral("keine gültige Anmeldung"));
    // sizeof counts the terminating zero, so it is 8 for a 7-character start. A 40-byte line gives
    // mid(7, 32): the token without '>'.
    join(socket,
         QString::fromLatin1(line.mid(qsizetype(sizeof JoinStart) - 1, line.size() - qsizetype(sizeof JoinStart))));
}

void FileRelay::join(QTcpSocket *socket, const QString &token)
{
    forgetStalePermits();
    Relay *relay = nullptr;
    bool asSender = false;
    for (Relay &candidate : m_relays) {
        if (candidate.ending)
            continue;
        // A token matches only while its side is empty, so a second connection with it is refused
        // while the first is there.
        if (!candidate.from && candidate.senderToken == token) {
            relay = &candidate;
            asSender = true;
            break;
        }
        if (!candidate.to && candidate.receiverToken == token) {
            relay = &candidate;
            break;
        }
    }
    if (!relay)
        return refuse(socket, QStringLiteral("unbekanntes oder schon benutztes Ticket"));
    // The refusals from here on leave the relay untouched, so the permit can still be used by
    // another attempt.
    if ((asSender ? relay->senderTls : relay->receiverTls) && !isEncrypted(socket))
        return refuse(socket, QStringLiteral("unverschlüsselt, der Chat ist es nicht"));
    // Checked for the first side only. With four relays active and a limit of four, a fifth is
    // refused, but the missing partner of one of the four still gets in.
    if (!relay->from && !relay->to && activeRelays() >= m_maxRelays)
        return refuse(socket, QStringLiteral("schon ") + QString::number(m_maxRelays) + QStringLiteral(" Relays für ")
                                  + describe(*relay));
    // From here on the relay's own rules: its buffer, its signals, its stall timer.
    socket->setProperty(JoinedProperty, true);
    socket->disconnect(this);
    // The relay deletes the socket from now on: onSideClosed() still has to read what a closed
    // sender left behind.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setReadBufferSize(ReadBufferSize);
    (asSender ? relay->from : relay->to) = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (Relay *r = find(socket))
            pump(*r);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (Relay *r = find(socket))
            pump(*r);
    });
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        // unsent() includes encrypted bytes, so pump() must also hear when those drain.
        connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] {
            if (Relay *r = find(socket))
                pump(*r);
        });
    }
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (Relay *r = find(socket))
            onSideClosed(*r, socket);
    });
    // Made by whichever side comes first and shared by both.
    if (!relay->stall) {
        relay->stall = std::make_unique<QTimer>();
        relay->stall->setSingleShot(true);
        Relay *r = relay;
        connect(relay->stall.get(), &QTimer::timeout, this, [this, r] {
            m_log.addLogLine(QStringLiteral("Relay abgebrochen, nichts übertragen seit ")
                                 + QString::number(m_stallTimeoutMs / 1000.0) + QStringLiteral(" s: ") + describe(*r),
                             EventLog::Kind::Error);
            end(*r);
        });
    }
    // Also limits how long a first side waits for its partner; the second side's join starts the
    // time anew.
    relay->stall->start(m_stallTimeoutMs);
    if (relay->from && relay->to)
        begin(*relay);
}

void FileRelay::refuse(QTcpSocket *socket, const QString &why)
{
    m_log.addLogLine(QStringLiteral("Relay abgelehnt (") + socket->peerAddress().toString() + QStringLiteral("): ")
                         + why,
                     EventLog::Kind::Error);
    // Cut before abort(), whose signals would otherwise call back into this object.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void FileRelay::begin(Relay &relay)
{
    relay.started = true;
    m_log.addLogLine(QStringLiteral("Relay gestartet: ") + describe(relay), EventLog::Kind::Server);
    // The sender's first bytes may already be buffered, and no new readyRead is certain to come
    // for them.
    pump(relay);
}

void FileRelay::pump(Relay &relay)
{
    if (relay.ending)
        return;
    // The receiver has nothing to say on this stream.
    if (relay.to && relay.to->bytesAvailable() > 0)
        relay.to->skip(relay.to->bytesAvailable());
    if (!relay.started || !relay.from || !relay.to)
        return;
    bool moved = false;
    // Reading stops while the receiver lags; the sender's limited buffer then fills and TCP slows
    // the sender down. WriteLimit is 720896: with 700000 bytes unsent, at most 20896 are read
    // instead of a full 65536 piece.
    while (relay.from->bytesAvailable() > 0 && unsent(relay.to) < WriteLimit) {
        const QByteArray piece = relay.from->read(std::min(Piece, WriteLimit - unsent(relay.to)));
        if (piece.isEmpty())
            break;
        relay.to->write(piece);
        relay.bytes += piece.size();
        m_bytesRelayed += piece.size();
        moved = true;
    }
    // Bytes still on their way count as activity even if nothing new was read. When no socket
    // signal leads here any more, the timer runs out.
    if (moved || unsent(relay.to) > 0)
        relay.stall->start(m_stallTimeoutMs);
}

void FileRelay::onSideClosed(Relay &relay, QTcpSocket *side)
{
    if (relay.ending)
        return;
    // Only a sender closing after the start is a normal end of file. A receiver that leaves, or a
    // side lost before the start, ends the relay at once.
    if (side == relay.from && relay.started && relay.to && relay.to->state() == QAbstractSocket::ConnectedState) {
        // The sender is done: what it left here goes on, then the receiver's side
        // closes once its last byte is out.
        const QByteArray rest = relay.from->readAll();
        relay.to->write(rest);
        relay.bytes += rest.size();
        m_bytesRelayed += rest.size();
        relay.from = nullptr;
        side->deleteLater();
        // Closes only after the pending bytes are written, so the rest must be queued before this
        // call.
        relay.to->disconnectFromHost();
        // With nothing pending the socket may be closed already, and its signal may have ended the
        // relay; end() ignores the second call.
        if (relay.to->state() == QAbstractSocket::UnconnectedState)
            end(relay);
        return;
    }
    end(relay);
}

void FileRelay::end(Relay &relay)
{
    if (relay.ending)
        return;
    // Set before anything is closed or emitted, so calls coming back through signals find the
    // relay finished.
    relay.ending = true;
    if (relay.stall)
        relay.stall->stop();
    if (relay.started)
        m_log.addLogLine(QStringLiteral("Relay beendet: ") + describe(relay) + QStringLiteral(", ")
                             + QString::number(relay.bytes) + QStringLiteral(" Bytes übertragen"),
                         EventLog::Kind::Server);
    for (QTcpSocket *side : {relay.from.data(), relay.to.data()}) {
        if (!side)
            continue;
        side->disconnect(this);
        side->abort();
        side->deleteLater();
    }
    // Emitted for a relay that never started as well, then with 0 bytes.
    emit relayEnded(relay.sender, relay.receiver, relay.bytes);
    // Not now: this may run inside the relay's own timer or socket signal.
    Relay *gone = &relay;
    QMetaObject::invokeMethod(
        this, [this, gone] { forget(gone); }, Qt::QueuedConnection);
}

void FileRelay::forget(Relay *relay)
{
    m_relays.remove_if([relay](const Relay &r) { return &r == relay; });
}

void FileRelay::forgetStalePermits()
{
    // Ending relays are left to their queued forget(): freeing one here could let a new relay take
    // its address and be removed in its place. Dropping a stale permit emits no relayEnded().
    m_relays.remove_if(
        [](const Relay &r) { return !r.ending && !r.from && !r.to && r.issued.elapsed() > PermitLifetimeMs; });
}

FileRelay::Relay *FileRelay::find(const QTcpSocket *socket)
{
    // A null pointer would otherwise match the empty side of a waiting relay.
    if (!socket)
        return nullptr;
    for (Relay &relay : m_relays) {
        if (!relay.ending && (relay.from == socket || relay.to == socket))
            return &relay;
    }
    return nullptr;
}

QString FileRelay::describe(const Relay &relay) const
{
    return relay.sender + QStringLiteral(" an ") + relay.receiver + QStringLiteral(", '") + relay.fileName
           + QStringLiteral("' (") + relay.sizeText + QStringLiteral(")");
}
