// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/net/voicepeer.h"

#include "platform/voice/net/voicedatagrams.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QUdpSocket>

// Why the session ended on a frame or a datagram was not heard; debug lines, off by
// default (QT_LOGGING_RULES="zw.voice.peer.debug=true").
Q_LOGGING_CATEGORY(lcPeer, "zw.voice.peer", QtWarningMsg)

VoicePeer::VoicePeer(QObject *parent) : QObject(parent)
{
    // One clock stamps every session and is never restarted, so all the millisecond fields compare
    // with each other; -1 can stand for "never" because elapsed() is not negative.
    m_clock.start();
    connect(&m_tick, &QTimer::timeout, this, &VoicePeer::onTick);
    connect(&m_udpTick, &QTimer::timeout, this, &VoicePeer::onUdpTick);
}

VoicePeer::~VoicePeer()
{
    reset();
}

void VoicePeer::setTimings(const Voice::Timings &timings)
{
    m_timings = timings;
}

void VoicePeer::connectToHost(const QHostAddress &host, quint16 port, const QString &name, const QString &grantToken)
{
    // Ends any earlier session without a signal, since reset() emits nothing.
    reset();
    // Kept in normalised form because onUdpReadyRead() compares each datagram's normalised sender
    // with it.
    m_host = Voice::normalizedAddress(host);
    m_port = port;
    m_name = name;
    m_grantToken = grantToken;
    m_tcp = new QTcpSocket(this);
    connect(m_tcp, &QTcpSocket::connected, this, &VoicePeer::onConnected);
    connect(m_tcp, &QTcpSocket::readyRead, this, &VoicePeer::onReadyRead);
    connect(m_tcp, &QTcpSocket::disconnected, this, &VoicePeer::onClosed);
    // A failed connection attempt reports an error but no disconnect, while an established one can
    // report both. Whichever comes first reaches reset(), which cuts the other off, so the end is
    // reported once.
    connect(m_tcp, &QTcpSocket::errorOccurred, this, &VoicePeer::onClosed);
    m_tcp->connectToHost(m_host, port);
}

void VoicePeer::disconnectFromHost()
{
    reset();
}

// Returns to the idle state silently. It clears the ids, so callers that report an end read
// isJoined() beforehand and emit afterwards; a slot may then start a new connection at once.
void VoicePeer::reset()
{
    m_tick.stop();
    m_udpTick.stop();
    if (m_tcp) {
        // Must precede disconnectFromHost(), which can emit disconnected() before it returns and
        // would re-enter onClosed().
        m_tcp->disconnect(this);
        m_tcp->disconnectFromHost(); // sends what is still queued, then closes
        // An unconnected socket will not emit disconnected() again, so waiting for that signal
        // would leave it undeleted.
        if (m_tcp->state() == QAbstractSocket::UnconnectedState)
            m_tcp->deleteLater();
        else
            connect(m_tcp, &QAbstractSocket::disconnected, m_tcp, &QObject::deleteLater);
        m_tcp->setParent(nullptr); // may outlive the peer for its last bytes
        // Upper bound for a host that never completes the close. The socket is the timer's
        // context, so the timer lapses if the socket is deleted earlier.
        QTimer::singleShot(5000, m_tcp, &QObject::deleteLater);
        m_tcp = nullptr;
    }
    delete m_udp;
    m_udp = nullptr;
    // A partial frame left from the old stream would misalign the first frames of the next one.
    m_reader = VoiceFrameReader();
    m_ownId = m_hostId = 0;
    m_udpToken = 0;
    m_lastUdpAnswerMs = -1;
    m_usesUdp = false;
    m_players.clear();
}

void VoicePeer::onConnected()
{
    // Turns off the gathering of small writes, which would delay short frames such as tunnelled
    // voice.
    m_tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Stamped before the tick starts; otherwise onTick() would count silence from an earlier
    // session or from the clock's start. The timeout thus also covers the wait for the answer to
    // JOIN.
    m_lastFrameMs = m_clock.elapsed();
    m_tick.start(m_timings.pingInterval);
    send(VoiceFrames::join({m_name, m_grantToken}));
}

void VoicePeer::onClosed()
{
    if (!m_tcp)
        return;
    const bool joined = isJoined();
    reset();
    if (joined)
        emit sessionTerminated(Voice::LeaveReason::Left);
    else
        emit connectFinished(false, QString());
}

// The reason only reaches listeners once joined; before that the end counts as a failed connection
// with an empty text.
void VoicePeer::end(Voice::LeaveReason reason)
{
    const bool joined = isJoined();
    reset();
    if (joined)
        emit sessionTerminated(reason);
    else
        emit connectFinished(false, QString());
}

// Drops the frame silently when the socket is not connected.
void VoicePeer::send(const QByteArray &frame)
{
    if (m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState)
        m_tcp->write(frame);
}

void VoicePeer::onReadyRead()
{
    // Slots run by handleFrame() may disconnect or reconnect. Comparing against this copy stops
    // the loop then, so it neither uses a null socket nor consumes the new session's data.
    QTcpSocket *socket = m_tcp;
    while (socket == m_tcp && m_tcp->bytesAvailable() > 0) {
        m_reader.append(m_tcp->read(64 * 1024));
        while (socket == m_tcp) {
            auto frame = m_reader.takeFrame();
            if (!frame)
                break;
            // Any complete frame proves the host alive, not just a Pong.
            m_lastFrameMs = m_clock.elapsed();
            if (!handleFrame(frame->type, frame->payload)) {
                qCDebug(lcPeer) << "left the session: the host's frame type" << frame->type
                                << "is malformed or out of turn";
                end(Voice::LeaveReason::Left);
                return;
            }
        }
        if (socket == m_tcp && m_reader.failed()) {
            qCDebug(lcPeer) << "left the session: broken frame stream from the host";
            end(Voice::LeaveReason::Left);
            return;
        }
    }
}

bool VoicePeer::handleFrame(quint16 type, const QByteArray &payload)
{
    switch (VoiceFrameType(type)) {
    case VoiceFrameType::Welcome: {
        const auto w = VoiceFrames::parseWelcome(payload);
        // A second Welcome is out of turn, and id 0 is reserved for "not joined".
        if (!w || isJoined() || w->ownId == 0)
            return false;
        m_ownId = w->ownId;
        m_hostId = w->hostId;
        m_udpToken = w->udpToken;
        // Token 0 means not admitted: no UDP socket is opened and no UDP pings are sent.
        if (m_udpToken != 0) {
            m_udp = new QUdpSocket(this);
            // Port 0 takes any free local port; the address family has to match the host's for
            // sending to work.
            m_udp->bind(
                m_host.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0);
            connect(m_udp, &QUdpSocket::readyRead, this, &VoicePeer::onUdpReadyRead);
            m_udpTick.start(m_timings.udpPing);
            onUdpTick();
        }
        // Emitted last, since a slot may already tear the session down.
        emit connectFinished(true, QString());
        return true;
    }
    case VoiceFrameType::Refused: {
        const auto reason = VoiceFrames::parseRefused(payload);
        if (!reason || isJoined())
            return false;
        reset();
        emit connectFinished(false, *reason);
        return true;
    }
    case VoiceFrameType::PlayerAdd: {
        const auto p = VoiceFrames::parsePlayerAdd(payload);
        if (!p || !isJoined())
            return false;
        m_players.push_back({p->id, p->name, p->flags});
        emit playerCreated(p->id, p->name, p->flags);
        return true;
    }
    case VoiceFrameType::PlayerDel: {
        const auto p = VoiceFrames::parsePlayerDel(payload);
        if (!p || !isJoined())
            return false;
        const auto reason = Voice::LeaveReason(p->reason);
        // The host removed this player. True is returned although the session is over; false would
        // make onReadyRead() call end() again and emit a second signal.
        if (p->id == m_ownId) {
            end(reason);
            return true;
        }
        m_players.erase(
            std::remove_if(m_players.begin(), m_players.end(), [&](const Player &q) { return q.id == p->id; }),
            m_players.end());
        // Emitted even if the id was not in the list, in which case the erase changes nothing.
        emit playerDestroyed(p->id, reason);
        return true;
    }
    case VoiceFrameType::AppMsg: {
        const auto m = VoiceFrames::parseAppMsg(payload);
        if (!m || !isJoined())
            return false;
        emit messageReceived(m->from, m->message);
        return true;
    }
    case VoiceFrameType::Ping: {
        const auto timestamp = VoiceFrames::parsePing(payload);
        if (!timestamp)
            return false;
        send(VoiceFrames::ping(VoiceFrameType::Pong, *timestamp));
        return true;
    }
    // Takes the same path as a UDP datagram; before joining it is ignored rather than treated as
    // an error.
    case VoiceFrameType::UdpTunnel:
        if (isJoined())
            handleDatagram(payload);
        return true;
    // A Pong needs no work here, as onReadyRead() has already noted its arrival.
    case VoiceFrameType::Pong:
    case VoiceFrameType::Join:
        return true;
    }
    qCDebug(lcPeer) << "ignored the unknown frame type" << type;
    return true;
}

void VoicePeer::onUdpReadyRead()
{
    // The spare byte makes an oversized datagram read as MaxSize + 1 bytes instead of being cut to
    // a permitted length.
    char buffer[VoiceDatagrams::MaxSize + 1];
    // m_udp is tested on every pass because a slot on voiceReceived may end the session, which
    // sets it to null.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 size = m_udp->readDatagram(buffer, sizeof buffer, &from, &fromPort);
        if (size <= 0 || fromPort != m_port || Voice::normalizedAddress(from) != m_host) {
            qCDebug(lcPeer) << "dropped a datagram of" << size << "bytes from" << from << fromPort << ": not the host";
            continue; // only the host speaks to us
        }
        handleDatagram(QByteArrayView(buffer, size));
    }
}

void VoicePeer::handleDatagram(QByteArrayView datagram)
{
    const auto d = VoiceDatagrams::parseFromHost(datagram);
    if (!d) {
        qCDebug(lcPeer) << "dropped a malformed datagram of" << datagram.size() << "bytes from the host";
        return;
    }
    // The host's answer to onUdpTick(); its sequence number is not compared with the one sent.
    if (d->kind == VoiceDatagramKind::Ping) {
        m_lastUdpAnswerMs = m_clock.elapsed();
        updateUdpPath();
        return;
    }
    emit voiceReceived(d->sender, d->sequence, d->flags, d->payload);
}

bool VoicePeer::usesUdp() const
{
    return m_usesUdp;
}

void VoicePeer::updateUdpPath()
{
    // With udpAnswer at 5000, an answer at 20000 keeps UDP in use up to 25000; a check at 25001
    // switches to the tunnel. The signal is emitted on changes only.
    const bool udp = m_lastUdpAnswerMs >= 0 && m_clock.elapsed() - m_lastUdpAnswerMs <= m_timings.udpAnswer;
    if (udp != m_usesUdp) {
        m_usesUdp = udp;
        emit udpPathChanged(udp);
    }
}

void VoicePeer::onUdpTick()
{
    if (!m_udp)
        return;
    // Lost answers trigger no event, so this regular check is what notices that the UDP path has
    // gone quiet.
    updateUdpPath();
    const QByteArray ping = VoiceDatagrams::fromPeer({VoiceDatagramKind::Ping, m_udpToken, ++m_pingSequence, 0, {}});
    m_udp->writeDatagram(ping, m_host, m_port);
}

void VoicePeer::onTick()
{
    // Checked once per ping interval, so detection can lag: with a 1000 interval and a 3500
    // timeout, a frame at 0 leads to the end at the 4000 tick.
    if (m_clock.elapsed() - m_lastFrameMs > m_timings.timeout) {
        end(Voice::LeaveReason::TimedOut);
        return;
    }
    send(VoiceFrames::ping(VoiceFrameType::Ping, quint64(QDateTime::currentMSecsSinceEpoch())));
}

bool VoicePeer::sendAppMessage(quint32 to, qint32 message)
{
    if (!isJoined())
        return false;
    send(VoiceFrames::appMsg({m_ownId, to, message}));
    return true;
}

bool VoicePeer::sendVoice(quint32 sequence, bool lastOfSpurt, QByteArrayView payload)
{
    // The size limit holds for the tunnel too, so a payload's acceptance does not depend on the
    // current path.
    if (!isAdmitted() || payload.size() > VoiceDatagrams::MaxSize - VoiceDatagrams::PeerHeaderSize)
        return false;
    const QByteArray datagram =
        VoiceDatagrams::fromPeer({VoiceDatagramKind::Voice, m_udpToken, sequence,
                                  quint8(lastOfSpurt ? VoiceDatagrams::LastOfSpurt : 0), payload.toByteArray()});
    // Until the host has answered a UDP ping, and again when answers stop, the same datagram
    // travels inside a TCP frame.
    if (m_usesUdp && m_udp)
        m_udp->writeDatagram(datagram, m_host, m_port);
    else
        send(VoiceFrames::frame(VoiceFrameType::UdpTunnel, datagram));
    return true;
}
