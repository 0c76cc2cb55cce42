// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/net/voicehost.h"

#include "platform/voice/net/voicedatagrams.h"
#include "platform/voice/net/voiceframes.h"
#include "platform/voice/net/voicehostconnection.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QtEndian>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>

namespace {
// Runs the host side of a voice session: peers join over TCP, and their voice is relayed by UDP
// or, where UDP is not proven, tunnelled through TCP. onReadyRead() cuts a connection's bytes into
// frames for handleFrame(). A successful JOIN assigns an id and a UDP token, by which
// onUdpReadyRead() finds the owner of a datagram. An id of 0 means not joined, and ended means
// leaving: drop() sets that mark and a queued sweep erases the entry. Signals to the owner go
// through post() and arrive in a later turn of the event loop.
constexpr int MaxPending = 16; // connections that have not joined yet
constexpr qint64 ReadChunk = 64 * 1024;
// Why a connection, a frame or a datagram went unanswered; debug lines, off by default
// (QT_LOGGING_RULES="zw.voice.host.debug=true").
Q_LOGGING_CATEGORY(lcHost, "zw.voice.host", QtWarningMsg)

constexpr qint64 TunnelBacklog = 256 * 1024;          // beyond it voice to that peer is dropped
constexpr qint64 GuaranteedBacklog = 4 * 1024 * 1024; // beyond it the peer is cut off
}

VoiceHost::VoiceHost(QObject *parent) : QObject(parent)
{
    m_clock.start();
    connect(&m_tick, &QTimer::timeout, this, &VoiceHost::onTick);
}

VoiceHost::~VoiceHost()
{
    stop();
}

// Without a check nobody gets in: handleJoin() refuses a JOIN while m_check is empty.
void VoiceHost::setAdmissionCheck(AdmissionCheck check)
{
    m_check = std::move(check);
}

void VoiceHost::setTimings(const Voice::Timings &timings)
{
    m_timings = timings;
    if (m_tick.isActive())
        m_tick.start(m_timings.pingInterval);
}

bool VoiceHost::start(const QHostAddress &address, quint16 port, const QString &hostPlayerName)
{
    // A running session is closed first. The new sockets stay in unique_ptrs until both are bound,
    // so a failed start leaves the host stopped.
    stop();
    auto tcp = std::make_unique<QTcpServer>(this);
    auto udp = std::make_unique<QUdpSocket>(this);
    // With port 0 the UDP port must follow the TCP one; another program may hold it.
    bool bound = false;
    // With port 0 each try takes a new TCP port from the system, say 50123, and binds UDP to the
    // same number; up to 20 tries are made. A fixed port gets one.
    for (int attempt = 0; attempt < (port == 0 ? 20 : 1) && !bound; ++attempt) {
        tcp->close();
        if (!tcp->listen(address, port)) {
            m_error = tcp->errorString();
            m_errorCode = tcp->serverError();
            return false;
        }
        bound = udp->bind(address, tcp->serverPort());
        if (!bound) {
            m_error = udp->errorString();
            m_errorCode = udp->error();
        }
    }
    if (!bound)
        return false;
    m_error.clear();
    m_errorCode = QAbstractSocket::UnknownSocketError;
    m_tcp = tcp.release();
    m_udp = udp.release();
    m_udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    connect(m_tcp, &QTcpServer::newConnection, this, &VoiceHost::onNewConnection);
    connect(m_udp, &QUdpSocket::readyRead, this, &VoiceHost::onUdpReadyRead);

    ++m_generation;
    m_hostName = hostPlayerName;
    m_hostId = m_nextId++;
    m_tick.start(m_timings.pingInterval);
    const quint32 id = m_hostId;
    post([this, id, hostPlayerName] { emit playerCreated(id, hostPlayerName, Voice::FlagLocal | Voice::FlagHost); });
    return true;
}

void VoiceHost::stop()
{
    // Events still queued carry the old generation and are discarded, so none of them reaches the
    // owner after stop().
    ++m_generation;
    m_tick.stop();
    for (auto &c : m_connections) {
        // The signals are cut before abort(), which would emit disconnected and run drop() inside
        // this loop.
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
    m_connections.clear();
    delete m_tcp;
    m_tcp = nullptr;
    delete m_udp;
    m_udp = nullptr;
    m_hostId = 0;
}

bool VoiceHost::isRunning() const
{
    return m_tcp != nullptr;
}

quint16 VoiceHost::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

VoiceHost::Connection *VoiceHost::joined(quint32 playerId) const
{
    // Connections before their JOIN carry id 0, so without this test a lookup of 0 could return
    // one of them. The host's own id is not found either, as it has no Connection.
    if (playerId == 0)
        return nullptr;
    for (const auto &c : m_connections)
        if (c->id == playerId && !c->ended)
            return c.get();
    return nullptr;
}

// The host counts too: with two joined peers and one still before its JOIN the result is 3. It
// therefore takes one of the MaxPlayers places.
int VoiceHost::playerCount() const
{
    int n = isRunning() ? 1 : 0;
    for (const auto &c : m_connections)
        n += c->id != 0 && !c->ended;
    return n;
}

std::optional<QString> VoiceHost::playerName(quint32 playerId) const
{
    if (playerId != 0 && playerId == m_hostId)
        return m_hostName;
    if (const Connection *c = joined(playerId))
        return c->name;
    return std::nullopt;
}

bool VoiceHost::isAdmitted(quint32 playerId) const
{
    const Connection *c = joined(playerId);
    return c && c->admitted;
}

std::optional<Voice::Traffic> VoiceHost::traffic(quint32 playerId) const
{
    if (const Connection *c = joined(playerId))
        return c->traffic;
    return std::nullopt;
}

std::vector<quint32> VoiceHost::playerIds() const
{
    std::vector<quint32> ids;
    if (isRunning())
        ids.push_back(m_hostId);
    for (const auto &c : m_connections)
        if (c->id != 0 && !c->ended)
            ids.push_back(c->id);
    return ids;
}

// Queues an event and runs it only if the generation is still the same: one posted in generation 5
// is skipped once stop() has made it 6. Events should hold copies, not Connection pointers, since
// the entry may be erased first.
void VoiceHost::post(std::function<void()> event)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, event = std::move(event)] {
            if (generation == m_generation)
                event();
        },
        Qt::QueuedConnection);
}

void VoiceHost::onNewConnection()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        const QHostAddress address = Voice::normalizedAddress(socket->peerAddress());
        int pending = 0;
        int pendingHere = 0;
        for (const auto &c : m_connections) {
            pending += c->id == 0 && !c->ended;
            pendingHere += c->id == 0 && !c->ended && c->address == address;
        }
        if (pending >= MaxPending || pendingHere >= Voice::MaxPendingPerAddress) {
            qCDebug(lcHost) << "refused a connection from" << address << ":" << pending << "connections," << pendingHere
                            << "of them from there, have not joined yet";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        c->address = address;
        c->lastFrameMs = m_clock.elapsed();
        // From connecting, not from the last frame: a PING does not buy time.
        QTimer::singleShot(m_timings.joinDeadline, socket, [this, socket] { onJoinDeadline(socket); });
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The handlers keep this raw pointer. Growing the vector moves only the unique_ptrs, and
        // drop() cuts the signals and leaves erasing to a later turn.
        Connection *raw = c.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { drop(raw, Voice::LeaveReason::Left); });
        m_connections.push_back(std::move(c));
        // Bytes that came in before readyRead was connected may bring no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(raw);
    }
}

void VoiceHost::onReadyRead(Connection *c)
{
    while (!c->ended && c->socket->bytesAvailable() > 0) {
        const QByteArray chunk = c->socket->read(ReadChunk);
        c->traffic.bytesReceived += chunk.size();
        c->reader.append(chunk);
        // Handling a frame can drop this connection, for example by a refused JOIN; frames behind
        // it in the buffer are then left alone.
        while (!c->ended) {
            auto frame = c->reader.takeFrame();
            if (!frame)
                break;
            // A complete frame of any type counts as a sign of life, loose bytes of an unfinished
            // one do not.
            c->lastFrameMs = m_clock.elapsed();
            if (!handleFrame(c, frame->type, frame->payload)) {
                qCDebug(lcHost) << "closed connection" << c->id << "from" << c->address << ": frame type" << frame->type
                                << "malformed or out of turn";
                drop(c, Voice::LeaveReason::Left);
            }
        }
        if (!c->ended && c->reader.failed()) {
            qCDebug(lcHost) << "closed connection" << c->id << "from" << c->address << ": broken frame stream";
            drop(c, Voice::LeaveReason::Left);
        }
    }
}

// Returns false when the connection must be closed: for a malformed PING or JOIN, a second JOIN,
// or another known type before JOIN. A malformed application message, an oversized tunnel payload
// and an unknown type are ignored and the connection stays.
bool VoiceHost::handleFrame(Connection *c, quint16 type, const QByteArray &payload)
{
    switch (VoiceFrameType(type)) {
    case VoiceFrameType::Join:
        return handleJoin(c, payload);
    case VoiceFrameType::Ping: {
        const auto timestamp = VoiceFrames::parsePing(payload);
        if (!timestamp)
            return false;
        sendFrame(c, VoiceFrames::ping(VoiceFrameType::Pong, *timestamp));
        return true;
    }
    case VoiceFrameType::Pong:
    case VoiceFrameType::AppMsg:
    case VoiceFrameType::UdpTunnel:
    case VoiceFrameType::Welcome:
    case VoiceFrameType::PlayerAdd:
    case VoiceFrameType::PlayerDel:
    case VoiceFrameType::Refused:
        if (c->id == 0)
            return false; // only JOIN and PING before JOIN
        if (VoiceFrameType(type) == VoiceFrameType::AppMsg)
            handleAppMsg(c, payload);
        else if (VoiceFrameType(type) == VoiceFrameType::UdpTunnel && payload.size() <= VoiceDatagrams::MaxSize)
            handleDatagram(c, payload, false);
        return true; // the host's own frame types from a peer mean nothing
    }
    qCDebug(lcHost) << "ignored the unknown frame type" << type << "from connection" << c->id;
    return true;
}

bool VoiceHost::handleJoin(Connection *c, const QByteArray &payload)
{
    if (c->id != 0)
        return false;
    const auto join = VoiceFrames::parseJoin(payload);
    if (!join)
        return false;
    bool nameTaken = false;
    // A name is free again as soon as its holder is marked ended, so a player can come back before
    // the sweep has run.
    for (const auto &other : m_connections)
        nameTaken = nameTaken || (other->admitted && !other->ended && other->name == join->name);
    const Voice::JoinRequest request{join->name, join->grantToken, c->address};
    // A stranger never becomes a player: it sees nobody, takes no place, and its
    // departure is nobody's notice.
    if (nameTaken || !m_check || !m_check(request)) {
        qCDebug(lcHost) << "refused a JOIN from" << c->address << (nameTaken ? ": the name is in use" : ": no access");
        if (m_refusalReports.accept(c->address, m_clock.elapsed())) {
            const QHostAddress from = c->address;
            post([this, from] { emit joinRefused(from); });
        }
        refuse(c, Voice::NoAccess);
        return true;
    }
    if (playerCount() >= Voice::MaxPlayers) {
        refuse(c, Voice::RoomFull);
        return true;
    }
    c->admitted = true;
    c->id = m_nextId++;
    c->name = join->name;
    // 0 stands for having no token, and onUdpReadyRead() drops datagrams that carry it, so a drawn
    // 0 is drawn again.
    while (c->admitted && c->udpToken == 0)
        c->udpToken = QRandomGenerator::system()->generate64();

    // WELCOME goes first and the newcomer's own entry last. With host 1 and player 2 present,
    // newcomer 3 gets WELCOME and the entries 1, 2 and 3, while player 2 gets the entry for 3.
    sendFrame(c, VoiceFrames::welcome({c->id, m_hostId, c->udpToken}));
    sendFrame(c, VoiceFrames::playerAdd({m_hostId, Voice::FlagHost, m_hostName}));
    const QByteArray announce = VoiceFrames::playerAdd({c->id, 0, c->name});
    for (const auto &other : m_connections) {
        if (other->id == 0 || other.get() == c || other->ended)
            continue;
        sendFrame(c, VoiceFrames::playerAdd({other->id, 0, other->name}));
        sendFrame(other.get(), announce);
    }
    sendFrame(c, VoiceFrames::playerAdd({c->id, Voice::FlagLocal, c->name}));

    const quint32 id = c->id;
    const QString name = c->name;
    post([this, id, name] { emit playerCreated(id, name, 0); });
    return true;
}

void VoiceHost::refuse(Connection *c, const QString &reason)
{
    // Written before drop(), because sendFrame() does nothing for an ended connection.
    sendFrame(c, VoiceFrames::refused(reason));
    drop(c, Voice::LeaveReason::Left); // closes once REFUSED is out
}

// The timer is not cancelled by a JOIN, so a connection that has joined or ended by now is left
// alone.
void VoiceHost::onJoinDeadline(QTcpSocket *socket)
{
    for (const auto &c : m_connections) {
        if (c->socket == socket && c->id == 0 && !c->ended) {
            qCDebug(lcHost) << "closed a connection from" << c->address << ": no JOIN in time";
            drop(c.get(), Voice::LeaveReason::TimedOut);
            return;
        }
    }
}

void VoiceHost::handleAppMsg(Connection *c, const QByteArray &payload)
{
    auto msg = VoiceFrames::parseAppMsg(payload);
    if (!msg) {
        qCDebug(lcHost) << "ignored a malformed application message from player" << c->id;
        return;
    }
    // The sender's own claim is overwritten with the id assigned at JOIN, so a peer cannot speak
    // for another.
    msg->from = c->id;
    const quint32 from = c->id;
    const quint32 to = msg->to;
    const qint32 message = msg->message;
    if (to == Voice::AllPlayers || to == m_hostId)
        post([this, from, to, message] { emit messageReceived(from, to, message); });
    // A player that was not admitted reaches the host only.
    if (!c->admitted || to == m_hostId)
        return;
    const QByteArray frame = VoiceFrames::appMsg(*msg);
    for (const auto &other : m_connections) {
        if (other->id != 0 && other.get() != c && !other->ended && (to == Voice::AllPlayers || other->id == to))
            sendFrame(other.get(), frame);
    }
}

// Returns false when stopped or when the target is not a joined peer, which includes the host's
// own id. A message to all succeeds even with nobody there. True does not mean that it was
// received.
bool VoiceHost::sendAppMessage(quint32 to, qint32 message)
{
    if (!isRunning() || (to != Voice::AllPlayers && !joined(to)))
        return false;
    const QByteArray frame = VoiceFrames::appMsg({m_hostId, to, message});
    for (const auto &c : m_connections) {
        if (c->id != 0 && !c->ended && (to == Voice::AllPlayers || c->id == to))
            sendFrame(c.get(), frame);
    }
    return true;
}

void VoiceHost::onUdpReadyRead()
{
    char buffer[VoiceDatagrams::MaxSize + 1];
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 fromPort = 0;
        // One byte more than allowed tells an oversized datagram from a full one.
        const qint64 size = m_udp->readDatagram(buffer, sizeof buffer, &from, &fromPort);
        // The 14 header bytes are kind 1, token 8, sequence 4 and flags 1, so the token read below
        // lies within the data. A failed read returns -1 and ends here as well.
        if (size < VoiceDatagrams::PeerHeaderSize || size > VoiceDatagrams::MaxSize) {
            qCDebug(lcHost) << "dropped a datagram of" << size << "bytes from" << from << fromPort;
            continue;
        }
        const QByteArrayView datagram(buffer, size);
        // The token sits right behind the kind byte.
        const quint64 token = qFromBigEndian<quint64>(buffer + 1);
        if (token == 0) {
            qCDebug(lcHost) << "dropped a datagram without a token from" << from << fromPort;
            continue;
        }
        const QHostAddress source = Voice::normalizedAddress(from);
        Connection *owner = nullptr;
        for (const auto &c : m_connections) {
            if (c->udpToken == token && !c->ended) {
                owner = c.get();
                break;
            }
        }
        if (!owner || owner->address != source) {
            qCDebug(lcHost) << "dropped a datagram from" << source << fromPort
                            << (owner ? "with another player's token" : "with an unknown token");
            continue;
        }
        owner->udpAddress = source;
        // The address must match the TCP connection, but the port is taken from each accepted
        // datagram, so replies follow a peer whose source port changes.
        owner->udpPort = fromPort;
        owner->traffic.bytesReceived += size;
        handleDatagram(owner, datagram, true);
    }
}

void VoiceHost::handleDatagram(Connection *c, QByteArrayView datagram, bool viaUdp)
{
    const auto d = VoiceDatagrams::parseFromPeer(datagram);
    // The token is compared here too, because a tunnelled datagram arrives without the lookup in
    // onUdpReadyRead().
    if (!d || !c->admitted || d->token != c->udpToken) {
        qCDebug(lcHost) << "dropped a" << (viaUdp ? "datagram" : "tunnelled datagram") << "of player" << c->id
                        << (!d             ? ": malformed"
                            : !c->admitted ? ": not admitted"
                                           : ": wrong token");
        return;
    }
    if (d->kind == VoiceDatagramKind::Ping) {
        // The echo takes the path the ping came by. A 4-byte sender replaces the 8-byte token, so
        // a ping of 1024 bytes returns as 1020.
        const QByteArray echo =
            VoiceDatagrams::fromHost({VoiceDatagramKind::Ping, 0, d->sequence, d->flags, d->payload});
        if (viaUdp) {
            m_udp->writeDatagram(echo, c->udpAddress, c->udpPort);
            c->traffic.bytesSent += echo.size();
            // Set by UDP pings alone, and relayVoice() chooses the path by it. A peer whose pings
            // arrive only through the tunnel gets its voice there too.
            c->lastUdpPingMs = m_clock.elapsed();
        } else {
            sendFrame(c, VoiceFrames::frame(VoiceFrameType::UdpTunnel, echo), false);
        }
        return;
    }
    // Pings have returned above, so they do not use up the voice allowance.
    if (!c->voiceRate.accept(m_clock.elapsed())) {
        qCDebug(lcHost) << "dropped voice of player" << c->id << ": over the rate limit";
        return;
    }
    relayVoice(c, d->sequence, d->flags, d->payload);
}

void VoiceHost::relayVoice(Connection *sender, quint32 sequence, quint8 flags, QByteArrayView payload)
{
    const QByteArray datagram =
        VoiceDatagrams::fromHost({VoiceDatagramKind::Voice, sender->id, sequence, flags, payload.toByteArray()});
    QByteArray tunnelled;
    const qint64 now = m_clock.elapsed();
    for (const auto &c : m_connections) {
        if (c.get() == sender || !c->admitted || c->ended)
            continue;
        // A listener that never talks still pings: its UDP path is judged by those.
        const bool udpWorks =
            !c->udpAddress.isNull() && c->lastUdpPingMs >= 0 && now - c->lastUdpPingMs <= m_timings.udpDownstream;
        if (udpWorks) {
            sendDatagram(c.get(), datagram);
        } else {
            // Built for the first listener that needs the tunnel and shared by the others.
            if (tunnelled.isEmpty())
                tunnelled = VoiceFrames::frame(VoiceFrameType::UdpTunnel, datagram);
            sendFrame(c.get(), tunnelled, false);
        }
    }
}

void VoiceHost::sendDatagram(Connection *c, const QByteArray &datagram)
{
    if (m_udp->writeDatagram(datagram, c->udpAddress, c->udpPort) == datagram.size())
        c->traffic.bytesSent += datagram.size();
}

// Sends over TCP according to the bytes still waiting: with 300 KiB queued a tunnelled voice frame
// is discarded, while a PLAYER_ADD still goes out. Past 4 MiB a guaranteed frame drops the peer
// instead, so c may be ended when this returns.
void VoiceHost::sendFrame(Connection *c, const QByteArray &frame, bool guaranteed)
{
    if (c->ended)
        return;
    const qint64 backlog = c->socket->bytesToWrite();
    if (!guaranteed && backlog > TunnelBacklog) {
        qCDebug(lcHost) << "dropped tunnelled voice to player" << c->id << ":" << backlog << "bytes wait";
        return; // voice is worth nothing late
    }
    if (backlog > GuaranteedBacklog) {
        qCDebug(lcHost) << "closed connection" << c->id << ": it reads nothing," << backlog << "bytes wait";
        drop(c, Voice::LeaveReason::Left); // a peer that does not read
        return;
    }
    c->socket->write(frame);
    c->traffic.bytesSent += frame.size();
}

void VoiceHost::onTick()
{
    const qint64 now = m_clock.elapsed();
    const QByteArray ping = VoiceFrames::ping(VoiceFrameType::Ping, quint64(QDateTime::currentMSecsSinceEpoch()));
    // drop() only marks, so iterating is safe.
    for (const auto &c : m_connections) {
        if (c->ended)
            continue;
        // Checked once per ping interval, so a silent peer can stay up to about one interval past
        // the timeout. Connections before JOIN are covered too, though they get no ping.
        if (now - c->lastFrameMs > m_timings.timeout)
            drop(c.get(), Voice::LeaveReason::TimedOut);
        else if (c->id != 0)
            sendFrame(c.get(), ping);
    }
}

bool VoiceHost::destroyPeer(quint32 playerId)
{
    Connection *c = joined(playerId);
    if (!c || c->ended)
        return false;
    drop(c, Voice::LeaveReason::Removed);
    return true;
}

void VoiceHost::drop(Connection *c, Voice::LeaveReason reason)
{
    // Only marks and announces: callers may be iterating m_connections. The entry goes
    // in a later turn, when no handler of this connection is running any more.
    if (c->ended)
        return;
    // Set before anything is sent: sendFrame() below may drop another peer with a full backlog,
    // whose notice would come back to this one. The mark ends that recursion.
    c->ended = true;
    QTcpSocket *socket = c->socket;
    // From here on the socket no longer calls the host, so the Connection can be erased while the
    // socket still sends its last bytes.
    socket->disconnect(this);
    if (c->id != 0) {
        const QByteArray del = VoiceFrames::playerDel({c->id, quint32(reason)});
        if (reason == Voice::LeaveReason::Removed && socket->state() == QAbstractSocket::ConnectedState) {
            // Written directly, as sendFrame() refuses an ended connection.
            socket->write(del);
            c->traffic.bytesSent += del.size();
        }
        for (const auto &other : m_connections)
            if (other->id != 0)
                sendFrame(other.get(), del);
        // Copied, because a sweep queued by an earlier drop can erase c before this event runs.
        const quint32 id = c->id;
        const QString name = c->name;
        const Voice::Traffic traffic = c->traffic;
        post([this, id, name, reason, traffic] { emit playerDestroyed(id, name, reason, traffic); });
    }
    // The socket goes once its last bytes are out (at once when there are none).
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Limits the wait to five seconds if the peer does not take its last bytes. The socket is the
    // timer's context, so an earlier deletion cancels it.
    QTimer::singleShot(5000, socket, &QObject::deleteLater);
    // Closes once the pending bytes are written. The deletion is connected beforehand because
    // disconnected can be emitted inside this call.
    socket->disconnectFromHost();

    if (!m_sweepQueued) {
        m_sweepQueued = true;
        // One sweep serves several drops. It bypasses post(), where a new generation would discard
        // it and leave m_sweepQueued set, so that no later drop would queue another.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_sweepQueued = false;
                m_connections.erase(
                    std::remove_if(m_connections.begin(), m_connections.end(), [](const auto &p) { return p->ended; }),
                    m_connections.end());
            },
            Qt::QueuedConnection);
    }
}
