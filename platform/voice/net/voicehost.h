// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/net/voicereportlimit.h"
#include "platform/voice/net/voicetypes.h"

#include <QElapsedTimer>
#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;
struct VoiceHostConnection;

/// Hosts the one voice room: admits JOINs on TCP, relays application messages and
/// voice datagrams (UDP, or tunnelled over TCP), never back to their sender.
///
/// Runs on the thread that owns it, driven by its event loop. Its signals are always
/// emitted from a later turn of the event loop, never from inside a call to it, so
/// `destroyPeer` reports the departure after the caller has finished; `stop` cancels
/// what is still queued.
class VoiceHost : public QObject
{
    Q_OBJECT
public:
    /// Decides whether a JOIN becomes an admitted player (token and address checks).
    /// A JOIN that fails it gets REFUSED and is closed: it never becomes a player.
    using AdmissionCheck = std::function<bool(const Voice::JoinRequest &)>;

    explicit VoiceHost(QObject *parent = nullptr);
    ~VoiceHost() override;

    /// Without a check nobody is admitted.
    void setAdmissionCheck(AdmissionCheck check);
    void setTimings(const Voice::Timings &timings);

    /// Listens on TCP and UDP `port` (0: a free port, the same for both) and creates the
    /// host's own player. False with `errorString()` when a port cannot be had.
    bool start(const QHostAddress &address, quint16 port, const QString &hostPlayerName);
    /// Closes every connection; no further signals.
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    /// Why the last start failed (AddressInUseError when another program has the port).
    QAbstractSocket::SocketError error() const { return m_errorCode; }
    quint16 port() const;
    quint32 hostPlayerId() const { return m_hostId; }

    /// Removes a player: it gets PLAYER_DEL with reason "removed", then its connection
    /// closes. False for the host's own player or an unknown one.
    bool destroyPeer(quint32 playerId);
    /// A 4-byte application message from the host's player to one player or all (0).
    bool sendAppMessage(quint32 to, qint32 message);

    std::optional<QString> playerName(quint32 playerId) const;
    /// Passed the admission check at its JOIN.
    bool isAdmitted(quint32 playerId) const;
    /// nullopt for an unknown player and for the host's own.
    std::optional<Voice::Traffic> traffic(quint32 playerId) const;
    /// Player ids in joining order, the host's own first.
    std::vector<quint32> playerIds() const;

signals:
    /// flags carry Voice::FlagLocal and Voice::FlagHost for the host's own player.
    void playerCreated(quint32 playerId, const QString &name, quint32 flags);
    /// traffic: the player's final byte counts.
    void playerDestroyed(quint32 playerId, const QString &name, Voice::LeaveReason reason, Voice::Traffic traffic);
    /// to is Voice::AllPlayers or the host's own player id.
    void messageReceived(quint32 from, quint32 to, qint32 message);
    /// JOINs from `address` failed admission (REFUSED, closed); at most once a minute
    /// per address, for the log.
    void joinRefused(const QHostAddress &address);

private:
    using Connection = VoiceHostConnection;

    void onNewConnection();
    void onReadyRead(Connection *c);
    void onUdpReadyRead();
    void onTick();
    bool handleFrame(Connection *c, quint16 type, const QByteArray &payload);
    bool handleJoin(Connection *c, const QByteArray &payload);
    void refuse(Connection *c, const QString &reason);
    void onJoinDeadline(QTcpSocket *socket);
    void handleAppMsg(Connection *c, const QByteArray &payload);
    void handleDatagram(Connection *c, QByteArrayView datagram, bool viaUdp);
    void relayVoice(Connection *sender, quint32 sequence, quint8 flags, QByteArrayView payload);
    void sendFrame(Connection *c, const QByteArray &frame, bool guaranteed = true);
    void sendDatagram(Connection *c, const QByteArray &datagram);
    /// Ends a connection; a joined player's departure is announced and queued.
    void drop(Connection *c, Voice::LeaveReason reason);
    void post(std::function<void()> event);
    Connection *joined(quint32 playerId) const;
    int playerCount() const;

    QTcpServer *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    QTimer m_tick;
    QElapsedTimer m_clock;
    AdmissionCheck m_check;
    Voice::Timings m_timings;
    std::vector<std::unique_ptr<Connection>> m_connections; // pending and joined, joining order
    bool m_sweepQueued = false;
    QString m_hostName;
    QString m_error;
    QAbstractSocket::SocketError m_errorCode = QAbstractSocket::UnknownSocketError;
    quint32 m_hostId = 0;
    quint32 m_nextId = 1; // never reused while the program runs
    VoiceReportLimit m_refusalReports;
    quint64 m_generation = 0; // queued events of an earlier start are dropped
};
