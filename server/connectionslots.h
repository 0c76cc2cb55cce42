#pragma once

#include "shared/receivebuffer.h"
#include "shared/textsocket.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <functional>
#include <vector>

class EventLog;
class UserRegistry;

/// The listening socket and one slot per accepted connection. Slot numbers are
/// never reused: an ended connection keeps its number and buffer for the whole run,
/// but its operating-system socket is released at once. The slot numbered
/// slotCount() is the one that takes the next connection.
class ConnectionSlots : public QObject
{
    Q_OBJECT
public:
    using MessageHandler = std::function<void(qint32 slot, const QString &message)>;

    /// Output waiting for a peer that does not read, beyond which the server drops
    /// that connection: far more than any client that reads ever falls behind, and
    /// a bound on what one peer can make the server hold.
    static constexpr qint64 DefaultSendBacklogLimit = qint64(64) * 1024 * 1024;

    ConnectionSlots(UserRegistry &users, EventLog &log, QObject *parent = nullptr);
    ~ConnectionSlots() override;

    /// Listens on IPv4 (peer addresses travel as dotted decimal); port 0 picks one.
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::AnyIPv4);
    quint16 serverPort() const { return m_server.serverPort(); }
    QAbstractSocket::SocketError listenError() const { return m_server.serverError(); }
    QString listenErrorString() const { return m_server.errorString(); }
    void closeListener() { m_server.close(); }

    /// Where every cut message goes (the router).
    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }

    qint32 slotCount() const { return m_slotCount; }
    TextSocket::State slotState(qint32 slot) const;
    bool isConnected(qint32 slot) const { return slotState(slot) == TextSocket::State::Connected; }
    QString peerAddress(qint32 slot) const;
    qsizetype pendingBytes(qint32 slot) const;

    /// Sends text + "|||" when the slot is connected and counts two per character
    /// for the user bound to it; drops it silently otherwise.
    void sendToSlot(qint32 slot, const QString &text);
    /// sendToSlot for every slot in ascending order but `except` (-1: none).
    void broadcast(const QString &text, qint32 except = -1);
    /// Closes the slot's connection and releases its socket.
    void closeSlot(qint32 slot);
    void closeAll();
    /// For tests: a smaller backlog limit in bytes.
    void setSendBacklogLimit(qint64 bytes) { m_sendBacklogLimit = bytes; }

    /// The receive timer's work: every slot from 0 upwards, every complete message
    /// in order, each out of its buffer before it is handled.
    void receiveTick();

signals:
    void connectionAccepted(qint32 slot);

private:
    struct Slot
    {
        QPointer<TextSocket> socket;
        ReceiveBuffer buffer;
    };

    void onNewConnection();
    void onDataArrived(qint32 slot);
    void onEnded(qint32 slot);
    void readInto(qint32 slot);
    /// Sends bytes already framed; a peer whose backlog passes the limit is dropped.
    bool sendFramed(qint32 slot, const QByteArray &framed);
    void closeWithError(qint32 slot, const QString &text);

    UserRegistry &m_users;
    EventLog &m_log;
    QTcpServer m_server;
    std::vector<Slot> m_slots;
    qint32 m_slotCount = 0;
    MessageHandler m_handler;
    qint64 m_sendBacklogLimit = DefaultSendBacklogLimit;
};
