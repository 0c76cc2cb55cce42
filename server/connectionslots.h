// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/identities.h"
#include "server/tlsacceptor.h"
#include "shared/receivebuffer.h"
#include "shared/textsocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class EventLog;

/// The listening socket and one slot per accepted connection. Slot numbers are
/// never reused: an ended connection keeps its number and buffer for the whole run,
/// but its operating-system socket is released at once. The slot numbered
/// slotCount() is the one that takes the next connection.
class ConnectionSlots : public QObject
{
    Q_OBJECT
public:
    using MessageHandler = std::function<void(SlotId slot, const QString &message)>;

    /// What the slots need of the users logged in on them; ServerCore wires it to the
    /// user table, which the slots neither read nor write themselves. A user index
    /// below 0 is nobody.
    struct UserLink
    {
        /// The user logged in on the slot (the first one in table order).
        std::function<UserIndex(qint32 slot)> userOn;
        /// userOn for every slot 0..`lastSlot` at once, in one pass over the users:
        /// a broadcast to hundreds of connections is the hot path.
        std::function<std::vector<UserIndex>(qint32 lastSlot)> usersBySlot;
        /// Characters that arrived from and were sent to the user's connection.
        std::function<void(UserIndex user, qint64 receivedChars, qint64 sentChars)> countTraffic;
    };

    /// Output waiting for a peer that does not read, beyond which the server drops
    /// that connection: far more than any client that reads ever falls behind, and
    /// a bound on what one peer can make the server hold.
    static constexpr qint64 DefaultSendBacklogLimit = qint64(64) * 1024 * 1024;

    // Input is handled as it arrives: a slot's socket is read on its ready-read, and
    // its complete messages are routed at once; what that sends leaves at the end of
    // the event-loop turn, one write per socket however many messages it got.
    // Back-pressure: what arrives is taken in only as far as it can be handled; the
    // rest waits in the sender's TCP connection, not in the server.
    /// Arrived bytes a slot's socket holds beyond those in its receive buffer.
    static constexpr qint64 SocketReadLimit = 64 * 1024;
    /// A slot's receive buffer is filled up to its capacity for an unfinished rest
    /// (so the overflow rule still sees it at once) plus this much in complete messages.
    static constexpr qsizetype ReadAheadMessages = 256 * 1024;
    static constexpr qsizetype ReadAheadLimit = ReceiveBuffer::DefaultCapacity + 1 + ReadAheadMessages;
    /// Message bytes routed per slot in one budget period (at least one message) or
    /// receive tick: 2.5 MB/s a user; beyond it the slot's messages wait their turn.
    static constexpr qsizetype SlotTickBudget = 128 * 1024;
    static constexpr qint64 BudgetPeriodMs = 50;
    /// Output queued in one event-loop turn over all slots; the next turn goes on
    /// where it stopped.
    static constexpr qint64 TickOutputBudget = qint64(32) * 1024 * 1024;
    /// While readers are too far behind, how often (ms) it is looked whether they
    /// have caught up.
    static constexpr int HoldBackRetryMs = 10;
    /// A server busy for more than half of the last BusyWindowMs gathers each turn's
    /// output for up to GatherMs after the last write, so messages that come close
    /// together share their writes and the cost per message falls as the load rises;
    /// otherwise a turn's output leaves at its end.
    static constexpr qint64 BusyWindowMs = 100;
    static constexpr int GatherMs = 1;
    /// Output waiting at peers that read, beyond which no slot's messages are taken
    /// until they have caught up.
    static constexpr qint64 OutputHighWater = qint64(96) * 1024 * 1024;
    /// A peer whose socket took nothing for this long (ms) does not read: its
    /// backlog holds nobody back, and the backlog limit ends it.
    static constexpr qint64 StalledMs = 2000;
    /// What a connection without a user may have received and not yet handled: a
    /// login takes a few dozen bytes, and strangers must not make the server grow.
    static constexpr qsizetype AnonymousReceiveLimit = 8 * 1024;

    explicit ConnectionSlots(EventLog &log, QObject *parent = nullptr);
    ~ConnectionSlots() override;

    /// Listens on IPv4 (peer addresses travel as dotted decimal); port 0 picks one.
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::AnyIPv4);
    quint16 serverPort() const { return m_server.serverPort(); }
    QAbstractSocket::SocketError listenError() const { return m_server.serverError(); }
    QString listenErrorString() const { return m_server.errorString(); }
    void closeListener() { m_server.close(); }
    /// Connections whose first byte starts a TLS handshake get TLS with this
    /// configuration; the others, and all of them without one, are plain.
    void setTlsConfiguration(const QSslConfiguration &configuration) { m_server.setTlsConfiguration(configuration); }

    /// Where every cut message goes (the router).
    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }
    /// Without a link no slot has a user: nobody hears a broadcast, and every slot
    /// has the receive limit of a stranger.
    void setUserLink(UserLink link) { m_userLink = std::move(link); }

    qint32 slotCount() const { return m_slotCount; }
    TextSocket::State slotState(qint32 slot) const;
    bool isConnected(qint32 slot) const { return slotState(slot) == TextSocket::State::Connected; }
    QString peerAddress(qint32 slot) const;
    /// The slot's connection is TLS (false for a free or plain slot).
    bool isEncrypted(qint32 slot) const;
    qsizetype pendingBytes(qint32 slot) const;
    /// Milliseconds since the slot's last byte arrived (since it was accepted, before
    /// the first); -1 for a slot without a connection.
    qint64 silentMs(qint32 slot) const;
    /// The slot's connection has begun a TLS handshake that is not done yet.
    bool isHandshaking(qint32 slot) const;
    /// How long (ms) the slot's output has waited without the peer taking a byte, as
    /// measured at the last receive tick; 0 when nothing waits or the slot is closed.
    qint64 sendStalledMs(qint32 slot) const;

    /// Sends text + "|||" when the slot is connected and reports its characters as
    /// sent to the user logged in on it; drops it otherwise (zw.server.slots tells).
    void sendToSlot(qint32 slot, const QString &text);
    /// sendToSlot for every slot bound to a user, in ascending order, but `except`
    /// (-1: none). A connection that has not logged in hears nothing.
    void broadcast(const QString &text, qint32 except = -1);
    /// Closes the slot's connection and releases its socket.
    void closeSlot(qint32 slot);
    /// sendToSlot, handed to the operating system at once, then closeSlot: the peer
    /// hears why its connection ends (as far as it still reads).
    void sendAndClose(qint32 slot, const QString &text);
    void closeAll();
    /// For tests: a smaller backlog limit in bytes.
    void setSendBacklogLimit(qint64 bytes) { m_sendBacklogLimit = bytes; }
    /// For tests: a smaller output high-water mark in bytes.
    void setOutputHighWater(qint64 bytes) { m_outputHighWater = bytes; }

    /// A sweep over every slot, as a receive timer would run it: a new budget period
    /// for all; messages waiting for their turn first, then every slot from 0 upwards,
    /// each up to its budget, each message out of its buffer before it is handled.
    /// Input does not need it: it is routed as it arrives.
    void receiveTick();
    /// True while readers are so far behind that the last turn took no messages.
    bool isHoldingBack() const { return m_holdingBack; }
    /// Output waiting at peers that read (the figure compared with OutputHighWater).
    qint64 outputPressure() const { return m_outputPressure; }

signals:
    void connectionAccepted(qint32 slot);

private:
    struct Slot
    {
        QPointer<TextSocket> socket;
        ReceiveBuffer buffer;
        QByteArray outgoing;   // what this turn sends, in one write at its end
        qint64 bytesTaken = 0; // by the OS, at the last progress
        qint64 progressMs = 0; // on m_clock
        qint64 arrivalMs = 0;  // on m_clock: the last byte read, or the accept
        qint64 budgetStartMs = 0;
        qsizetype budgetUsed = 0; // message bytes routed since budgetStartMs
        bool written = false;     // in this turn
        bool waiting = false;     // in m_waiting: has messages that wait for their turn
        bool backlogged = false;  // in m_backlogged: output left after the last flush
    };
    /// How routing from a slot stopped.
    enum class Progress { Drained, BudgetSpent, TurnSpent };

    void onNewConnection();
    /// Ready-read: reads, then routes what is complete unless the slot waits its turn.
    void onDataArrived(qint32 slot);
    void onEnded(qint32 slot);
    void routeArrived(qint32 slot);
    /// Reads what has arrived up to the read-ahead limit; `all` takes everything
    /// (at the end of a connection, when the socket holds its last bytes).
    void readInto(qint32 slot, bool all = false);
    /// readInto, then the overflow rule.
    void readAndCheck(qint32 slot);
    /// Routes the slot's messages, refilling its buffer from its socket, until it has
    /// no complete message left or a budget is spent.
    Progress routeFrom(qint32 slot);
    /// True when the slot may route another message in its budget period.
    bool hasBudget(Slot &s, qint64 now);
    /// False while readers are too far behind; measured once per turn.
    bool mayRoute();
    void measureOutputPressure();
    /// The slot's messages wait for a later turn, after those already waiting.
    void wait(qint32 slot, Progress why);
    /// Routes from the waiting slots in the order they began to wait.
    void resumeWaiting();
    /// The end of this event-loop turn is worked once, after everything it handled.
    void scheduleTurnEnd();
    /// Flushes what the turn queued, then sets when the waiting slots go on.
    void endTurn();
    /// True when a busy server keeps the turn's output for a later write.
    bool gatherLonger();
    /// Counts the time since `startNs` as busy (on m_clock).
    void countBusy(qint64 startNs);
    /// What the turn queued goes to the operating system at once: one write per
    /// socket and no wait for the event loop's poll over every socket.
    void flushWritten();
    /// Sends bytes already framed; a peer whose backlog passes the limit is dropped.
    bool sendFramed(qint32 slot, const QByteArray &framed);
    void closeWithError(qint32 slot, const QString &text);
    UserIndex userOn(qint32 slot) const;
    void countTraffic(UserIndex user, qint64 receivedChars, qint64 sentChars);

    EventLog &m_log;
    TlsAcceptor m_server;
    std::vector<Slot> m_slots;
    qint32 m_slotCount = 0;
    MessageHandler m_handler;
    UserLink m_userLink;
    qint64 m_sendBacklogLimit = DefaultSendBacklogLimit;
    qint64 m_outputHighWater = OutputHighWater;
    QElapsedTimer m_clock;
    qint64 m_turnOutput = 0;
    qint64 m_outputPressure = 0;
    std::vector<qint32> m_written;
    std::vector<qint32> m_backlogged;
    std::deque<qint32> m_waiting;
    QTimer m_resumeTimer; // runs only while messages wait: none while idle
    QTimer m_gatherTimer; // runs only while a busy server gathers output
    qint64 m_lastFlushNs = 0;
    qint64 m_busyWindowStartNs = 0;
    qint64 m_busyNs = 0; // in the current window
    bool m_busy = false; // in the last window
    bool m_holdingBack = false;
    bool m_pressureMeasured = false; // in this turn
    bool m_turnSpent = false;        // the turn's output budget ran out
    bool m_turnEndPosted = false;
};
