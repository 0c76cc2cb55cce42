#include "server/connectionslots.h"

#include "server/eventlog.h"
#include "server/logcategories.h"
#include "shared/wire.h"

#include <QTcpSocket>

ConnectionSlots::ConnectionSlots(EventLog &log, QObject *parent) : QObject(parent), m_log(log), m_slots(1)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &ConnectionSlots::onNewConnection);
}

ConnectionSlots::~ConnectionSlots()
{
    closeAll();
}

bool ConnectionSlots::listen(quint16 port, const QHostAddress &address)
{
    return m_server.listen(address, port);
}

TextSocket::State ConnectionSlots::slotState(qint32 slot) const
{
    if (slot < 0 || slot >= qint32(m_slots.size()) || !m_slots[size_t(slot)].socket)
        return TextSocket::State::Closed;
    return m_slots[size_t(slot)].socket->state();
}

QString ConnectionSlots::peerAddress(qint32 slot) const
{
    if (slot < 0 || slot >= qint32(m_slots.size()) || !m_slots[size_t(slot)].socket)
        return QString();
    return m_slots[size_t(slot)].socket->peerAddress();
}

UserIndex ConnectionSlots::userOn(qint32 slot) const
{
    return m_userLink.userOn ? m_userLink.userOn(slot) : NoUser;
}

void ConnectionSlots::countTraffic(UserIndex user, qint64 receivedChars, qint64 sentChars)
{
    if (userNumber(user) >= 0 && m_userLink.countTraffic)
        m_userLink.countTraffic(user, receivedChars, sentChars);
}

qsizetype ConnectionSlots::pendingBytes(qint32 slot) const
{
    if (slot < 0 || slot >= qint32(m_slots.size()))
        return 0;
    return m_slots[size_t(slot)].buffer.pendingSize();
}

void ConnectionSlots::onNewConnection()
{
    while (QTcpSocket *accepted = m_server.nextPendingConnection()) {
        const qint32 slot = m_slotCount;
        auto *socket = new TextSocket(accepted, this);
        socket->setReadBufferLimit(SocketReadLimit);
        m_slots[size_t(slot)].socket = socket;
        m_slots[size_t(slot)].progressMs = m_clock.elapsed();
        ++m_slotCount;
        m_slots.emplace_back(); // the slot that takes the next connection
        connect(socket, &TextSocket::dataArrived, this, [this, slot] { onDataArrived(slot); });
        connect(socket, &TextSocket::peerClosed, this, [this, slot] { onEnded(slot); });
        connect(socket, &TextSocket::errorOccurred, this, [this, slot] { onEnded(slot); });
        emit connectionAccepted(slot);
        // Bytes that came with the connection would otherwise wait for the next read.
        if (socket->isConnected())
            readAndCheck(slot);
    }
}

void ConnectionSlots::readInto(qint32 slot, bool all)
{
    Slot &s = m_slots[size_t(slot)];
    if (!s.socket)
        return;
    // Never more than is there: read() allocates what it is asked for.
    const qint64 available = s.socket->bytesAvailable();
    const qint64 room = all ? available : std::min<qint64>(available, ReadAheadLimit - s.buffer.pendingSize());
    if (room <= 0)
        return;
    const QByteArray bytes = s.socket->read(room);
    if (bytes.isEmpty())
        return;
    countTraffic(userOn(slot), bytes.size(), 0);
    s.buffer.append(bytes);
}

void ConnectionSlots::onDataArrived(qint32 slot)
{
    readAndCheck(slot);
}

void ConnectionSlots::readAndCheck(qint32 slot)
{
    readInto(slot);
    const Slot &s = m_slots[size_t(slot)];
    if (!s.socket)
        return;
    if (s.buffer.overflowed())
        closeWithError(slot, QStringLiteral("Slot %1: mehr als 1 MiB ohne Nachrichtenende empfangen, "
                                            "Verbindung getrennt")
                                 .arg(slot));
    else if (s.buffer.pendingSize() > AnonymousReceiveLimit && userNumber(userOn(slot)) < 0)
        closeWithError(slot, QStringLiteral("Slot %1: mehr als %2 KiB vor der Anmeldung empfangen, "
                                            "Verbindung getrennt")
                                 .arg(slot)
                                 .arg(AnonymousReceiveLimit / 1024));
}

qint64 ConnectionSlots::sendStalledMs(qint32 slot) const
{
    if (slot < 0 || slot >= qint32(m_slots.size()))
        return 0;
    const Slot &s = m_slots[size_t(slot)];
    if (!s.socket || s.socket->pendingOutput() == 0)
        return 0;
    return std::max<qint64>(0, m_clock.elapsed() - s.progressMs);
}

void ConnectionSlots::closeWithError(qint32 slot, const QString &text)
{
    closeSlot(slot);
    m_log.addLogLine(text, EventLog::Kind::Error);
}

void ConnectionSlots::onEnded(qint32 slot)
{
    // Whatever arrived before the end is still cut and routed by the receive timer.
    readInto(slot, true);
    closeSlot(slot);
}

void ConnectionSlots::closeSlot(qint32 slot)
{
    if (slot < 0 || slot >= qint32(m_slots.size()))
        return;
    Slot &s = m_slots[size_t(slot)];
    if (!s.socket)
        return;
    TextSocket *socket = s.socket;
    s.socket = nullptr;
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void ConnectionSlots::sendAndClose(qint32 slot, const QString &text)
{
    sendToSlot(slot, text);
    if (slot >= 0 && slot < qint32(m_slots.size()) && m_slots[size_t(slot)].socket)
        m_slots[size_t(slot)].socket->flush();
    closeSlot(slot);
}

void ConnectionSlots::closeAll()
{
    for (qint32 slot = 0; slot <= m_slotCount; ++slot)
        closeSlot(slot);
}

void ConnectionSlots::sendToSlot(qint32 slot, const QString &text)
{
    if (!sendFramed(slot, Wire::frame(text))) {
        qCDebug(lcServerSlots) << "slot" << slot << "is not connected: dropped" << text.section(Wire::Separator, 0, 0);
        return;
    }
    countTraffic(userOn(slot), 0, text.size());
}

bool ConnectionSlots::sendFramed(qint32 slot, const QByteArray &framed)
{
    if (slotState(slot) != TextSocket::State::Connected)
        return false;
    TextSocket &socket = *m_slots[size_t(slot)].socket;
    socket.sendBytes(framed); // a failed send is not reported
    m_tickOutput += framed.size();
    if (!m_slots[size_t(slot)].written) {
        m_slots[size_t(slot)].written = true;
        m_written.push_back(slot);
    }
    if (socket.pendingOutput() > m_sendBacklogLimit)
        closeWithError(slot, QStringLiteral("Slot %1: mehr als %2 MiB warten auf Versand, die Gegenstelle liest "
                                            "nicht, Verbindung getrennt")
                                 .arg(slot)
                                 .arg(m_sendBacklogLimit / (1024 * 1024)));
    return true;
}

void ConnectionSlots::broadcast(const QString &text, qint32 except)
{
    // Framed once and with one pass over the users: a broadcast to hundreds of
    // connections is the hot path.
    if (!m_userLink.usersBySlot)
        return;
    const QByteArray framed = Wire::frame(text);
    const std::vector<UserIndex> userOfSlot = m_userLink.usersBySlot(m_slotCount);
    // Only connections bound to a user: a stranger would otherwise read the public
    // chat without an account.
    for (qint32 slot = 0; slot <= m_slotCount && size_t(slot) < userOfSlot.size(); ++slot) {
        const UserIndex user = userOfSlot[size_t(slot)];
        if (slot == except || userNumber(user) < 0 || !sendFramed(slot, framed))
            continue;
        countTraffic(user, 0, text.size());
    }
}

void ConnectionSlots::receiveTick()
{
    measureOutputPressure();
    m_holdingBack = m_outputPressure > m_outputHighWater;
    if (m_holdingBack)
        return; // the senders wait in TCP until the readers have caught up
    m_tickOutput = 0;
    // The slot count may grow while messages are handled; new slots wait a tick.
    // Ascending from slot 0, unless the last tick spent its output budget early.
    const qint32 last = m_slotCount;
    const qint32 first = std::min(m_resumeSlot, last);
    m_resumeSlot = 0;
    for (qint32 i = 0; i <= last; ++i) {
        const qint32 slot = (first + i) % (last + 1);
        if (!routeFrom(slot)) {
            m_resumeSlot = slot;
            break;
        }
    }
    flushWritten();
}

void ConnectionSlots::flushWritten()
{
    for (const qint32 slot : m_written) {
        Slot &s = m_slots[size_t(slot)];
        s.written = false;
        if (s.socket)
            s.socket->flush();
    }
    m_written.clear();
}

bool ConnectionSlots::routeFrom(qint32 slot)
{
    qsizetype routed = 0;
    while (routed < SlotTickBudget && m_tickOutput < TickOutputBudget) {
        auto message = m_slots[size_t(slot)].buffer.takeMessage();
        if (!message) {
            Slot &s = m_slots[size_t(slot)];
            // An ended connection's unfinished rest can never complete.
            if (!s.socket && !s.buffer.isEmpty()) {
                qCDebug(lcServerSlots) << "slot" << slot << "ended: its unfinished message of"
                                       << s.buffer.pendingSize() << "bytes is dropped";
                s.buffer.clear();
            }
            break;
        }
        routed += message->size() + Wire::Terminator.size();
        if (m_handler)
            m_handler(SlotId{slot}, Wire::decode(*message));
    }
    readAndCheck(slot); // what waited in the socket while the buffer was full
    return m_tickOutput < TickOutputBudget;
}

void ConnectionSlots::measureOutputPressure()
{
    m_outputPressure = 0;
    const qint64 now = m_clock.elapsed();
    for (Slot &s : m_slots) {
        if (!s.socket)
            continue;
        const qint64 backlog = s.socket->pendingOutput();
        if (backlog == 0 || s.socket->bytesTaken() != s.bytesTaken) {
            s.bytesTaken = s.socket->bytesTaken();
            s.progressMs = now;
        }
        if (now - s.progressMs < StalledMs)
            m_outputPressure += backlog;
    }
}
