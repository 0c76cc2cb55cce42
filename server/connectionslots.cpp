// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/connectionslots.h"

#include "server/eventlog.h"
#include "server/logcategories.h"
#include "shared/wire.h"

#include <QTcpSocket>

#include <algorithm>
#include <utility>

ConnectionSlots::ConnectionSlots(EventLog &log, QObject *parent) : QObject(parent), m_log(log), m_slots(1)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &ConnectionSlots::onNewConnection);
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, &ConnectionSlots::resumeWaiting);
    m_gatherTimer.setSingleShot(true);
    m_gatherTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gatherTimer, &QTimer::timeout, this, &ConnectionSlots::endTurn);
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
    // The range test must come first, as it guards the index. The spare slot passes it but has no
    // socket, so it reads as Closed.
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

bool ConnectionSlots::isEncrypted(qint32 slot) const
{
    if (slot < 0 || slot >= qint32(m_slots.size()) || !m_slots[size_t(slot)].socket)
        return false;
    return m_slots[size_t(slot)].socket->isEncrypted();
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
    // A missing socket is no reason to return 0 here: an ended connection's buffer still counts
    // until the tick has emptied it.
    if (slot < 0 || slot >= qint32(m_slots.size()))
        return 0;
    return m_slots[size_t(slot)].buffer.pendingSize();
}

qint64 ConnectionSlots::silentMs(qint32 slot) const
{
    if (slotState(slot) == TextSocket::State::Closed)
        return -1;
    return m_clock.elapsed() - m_slots[size_t(slot)].arrivalMs;
}

bool ConnectionSlots::isHandshaking(qint32 slot) const
{
    return slotState(slot) != TextSocket::State::Closed && m_slots[size_t(slot)].socket->isHandshaking();
}

void ConnectionSlots::onNewConnection()
{
    while (QTcpSocket *accepted = m_server.nextPendingConnection()) {
        const qint32 slot = m_slotCount;
        auto *socket = new TextSocket(accepted, this);
        socket->setReadBufferLimit(SocketReadLimit);
        m_slots[size_t(slot)].socket = socket;
        m_slots[size_t(slot)].progressMs = m_clock.elapsed();
        m_slots[size_t(slot)].arrivalMs = m_clock.elapsed();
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
    s.arrivalMs = m_clock.elapsed();
    countTraffic(userOn(slot), bytes.size(), 0);
    s.buffer.append(bytes);
}

void ConnectionSlots::onDataArrived(qint32 slot)
{
    const qint64 start = m_clock.nsecsElapsed();
    readAndCheck(slot);
    routeArrived(slot);
    countBusy(start);
}

void ConnectionSlots::routeArrived(qint32 slot)
{
    if (m_slots[size_t(slot)].waiting)
        return; // behind what already waits, in the same buffer: its turn comes
    if (!mayRoute())
        return wait(slot, Progress::BudgetSpent);
    const Progress progress = routeFrom(slot);
    if (progress != Progress::Drained)
        wait(slot, progress);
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
    // Whatever arrived before the end is still cut and routed.
    readInto(slot, true);
    closeSlot(slot);
    routeArrived(slot);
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
    s.outgoing.clear();
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void ConnectionSlots::sendAndClose(qint32 slot, const QString &text)
{
    sendToSlot(slot, text);
    if (slot >= 0 && slot < qint32(m_slots.size()) && m_slots[size_t(slot)].socket) {
        // What this turn gathered for the slot goes out before it closes, not at the turn's end.
        Slot &s = m_slots[size_t(slot)];
        s.socket->sendBytesNow(std::exchange(s.outgoing, QByteArray()));
        if (s.socket)
            s.socket->flush();
    }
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
    Slot &s = m_slots[size_t(slot)];
    s.outgoing += framed; // a failed send is not reported
    m_turnOutput += framed.size();
    if (!s.written) {
        s.written = true;
        m_written.push_back(slot);
        scheduleTurnEnd();
    }
    // A socket that took all of the last flush holds nothing else (pendingOutput()
    // is not free, and this runs for every receiver of every message).
    const qint64 waiting = s.backlogged ? s.socket->pendingOutput() : 0;
    if (waiting + s.outgoing.size() > m_sendBacklogLimit)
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
    const qint64 now = m_clock.elapsed();
    for (Slot &s : m_slots) {
        s.budgetStartMs = now;
        s.budgetUsed = 0;
    }
    m_pressureMeasured = false;
    m_turnOutput = 0;
    // The slot count may grow while messages are handled; new slots wait a sweep.
    const qint32 last = m_slotCount;
    for (qint32 slot = 0; slot <= last; ++slot) {
        if (!m_slots[size_t(slot)].waiting)
            wait(slot, Progress::BudgetSpent);
    }
    resumeWaiting();
    flushWritten();
}

bool ConnectionSlots::mayRoute()
{
    if (!m_pressureMeasured) {
        measureOutputPressure();
        m_holdingBack = m_outputPressure > m_outputHighWater;
        m_pressureMeasured = true;
        scheduleTurnEnd(); // where the measure is forgotten
    }
    return !m_holdingBack; // the senders wait in TCP until the readers have caught up
}

bool ConnectionSlots::hasBudget(Slot &s, qint64 now)
{
    if (now - s.budgetStartMs >= BudgetPeriodMs) {
        s.budgetStartMs = now;
        s.budgetUsed = 0;
    }
    return s.budgetUsed < SlotTickBudget;
}

ConnectionSlots::Progress ConnectionSlots::routeFrom(qint32 slot)
{
    const qint64 now = m_clock.elapsed();
    for (;;) {
        // Handlers may close slots and send: the slot is looked up again each time.
        Slot &s = m_slots[size_t(slot)];
        if (m_turnOutput >= TickOutputBudget || !hasBudget(s, now)) {
            readAndCheck(slot); // what waited in the socket while the buffer was full
            return m_turnOutput >= TickOutputBudget ? Progress::TurnSpent : Progress::BudgetSpent;
        }
        auto message = s.buffer.takeMessage();
        if (!message) {
            // An ended connection's unfinished rest can never complete.
            if (!s.socket) {
                if (!s.buffer.isEmpty())
                    qCDebug(lcServerSlots) << "slot" << slot << "ended: its unfinished message of"
                                           << s.buffer.pendingSize() << "bytes is dropped";
                s.buffer.clear();
                return Progress::Drained;
            }
            const qsizetype before = s.buffer.pendingSize();
            readAndCheck(slot); // the buffer was full: more may wait in the socket
            if (m_slots[size_t(slot)].buffer.pendingSize() == before)
                return Progress::Drained;
            continue;
        }
        s.budgetUsed += message->size() + Wire::Terminator.size();
        if (m_handler)
            m_handler(SlotId{slot}, Wire::decode(*message));
    }
}

void ConnectionSlots::wait(qint32 slot, Progress why)
{
    Slot &s = m_slots[size_t(slot)];
    if (why == Progress::TurnSpent)
        m_turnSpent = true;
    if (!s.waiting) {
        s.waiting = true;
        m_waiting.push_back(slot);
    }
    scheduleTurnEnd();
}

void ConnectionSlots::resumeWaiting()
{
    if (m_waiting.empty() || !mayRoute())
        return;
    // Each slot once, in the order they began to wait; one that must wait again
    // goes to the back.
    for (size_t count = m_waiting.size(); count > 0; --count) {
        const qint32 slot = m_waiting.front();
        m_waiting.pop_front();
        m_slots[size_t(slot)].waiting = false;
        const Progress progress = routeFrom(slot);
        if (progress == Progress::Drained)
            continue;
        wait(slot, progress);
        if (progress == Progress::TurnSpent)
            break;
    }
}

void ConnectionSlots::scheduleTurnEnd()
{
    if (m_turnEndPosted)
        return;
    m_turnEndPosted = true;
    // Posted events run once the event loop has handled what its last poll found.
    QMetaObject::invokeMethod(this, &ConnectionSlots::endTurn, Qt::QueuedConnection);
}

void ConnectionSlots::countBusy(qint64 startNs)
{
    const qint64 now = m_clock.nsecsElapsed();
    m_busyNs += now - startNs;
    const qint64 window = BusyWindowMs * 1000 * 1000;
    if (now - m_busyWindowStartNs < window)
        return;
    // A window with nothing in it (the server was idle) is not busy either.
    m_busy = now - m_busyWindowStartNs < 2 * window && 2 * m_busyNs > window;
    m_busyWindowStartNs = now;
    m_busyNs = 0;
}

bool ConnectionSlots::gatherLonger()
{
    const qint64 sinceFlush = m_clock.nsecsElapsed() - m_lastFlushNs;
    if (!m_busy || m_written.empty() || sinceFlush >= qint64(GatherMs) * 1000 * 1000)
        return false;
    if (!m_gatherTimer.isActive())
        m_gatherTimer.start(GatherMs);
    return true;
}

void ConnectionSlots::endTurn()
{
    const qint64 start = m_clock.nsecsElapsed();
    m_turnEndPosted = false;
    if (!gatherLonger()) {
        m_gatherTimer.stop();
        flushWritten();
        m_lastFlushNs = m_clock.nsecsElapsed();
    }
    countBusy(start);
    m_turnOutput = 0;
    m_pressureMeasured = false;
    if (m_waiting.empty()) {
        m_resumeTimer.stop();
        return;
    }
    if (std::exchange(m_turnSpent, false)) {
        // The next turn goes on, after whatever else has arrived meanwhile.
        m_resumeTimer.start(0);
        return;
    }
    if (m_holdingBack) {
        if (!m_resumeTimer.isActive())
            m_resumeTimer.start(HoldBackRetryMs);
        return;
    }
    qint64 soonest = BudgetPeriodMs;
    const qint64 now = m_clock.elapsed();
    for (const qint32 slot : m_waiting)
        soonest = std::min(soonest, m_slots[size_t(slot)].budgetStartMs + BudgetPeriodMs - now);
    m_resumeTimer.start(int(std::max<qint64>(soonest, 0)));
}

void ConnectionSlots::flushWritten()
{
    const qint64 now = m_clock.elapsed();
    // A flush may end a connection (a reset peer), and what its end routes is
    // written for the next flush.
    const std::vector<qint32> written = std::exchange(m_written, {});
    for (const qint32 slot : written)
        m_slots[size_t(slot)].written = false;
    for (const qint32 slot : written) {
        const QByteArray outgoing = std::exchange(m_slots[size_t(slot)].outgoing, QByteArray());
        if (!m_slots[size_t(slot)].socket)
            continue;
        m_slots[size_t(slot)].socket->sendBytesNow(outgoing);
        Slot &s = m_slots[size_t(slot)];
        // Only sockets left with a backlog count for the output pressure.
        if (s.socket && !s.backlogged && s.socket->pendingOutput() > 0) {
            s.backlogged = true;
            s.bytesTaken = s.socket->bytesTaken();
            s.progressMs = now;
            m_backlogged.push_back(slot);
        }
    }
}

void ConnectionSlots::measureOutputPressure()
{
    m_outputPressure = 0;
    const qint64 now = m_clock.elapsed();
    for (size_t i = 0; i < m_backlogged.size();) {
        Slot &s = m_slots[size_t(m_backlogged[i])];
        const qint64 backlog = s.socket ? s.socket->pendingOutput() : 0;
        if (backlog == 0) {
            s.backlogged = false;
            m_backlogged[i] = m_backlogged.back();
            m_backlogged.pop_back();
            continue;
        }
        if (s.socket->bytesTaken() != s.bytesTaken) {
            s.bytesTaken = s.socket->bytesTaken();
            s.progressMs = now;
        }
        if (now - s.progressMs < StalledMs)
            m_outputPressure += backlog;
        ++i;
    }
}
