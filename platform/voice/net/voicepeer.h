// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/net/voiceframes.h"
#include "platform/voice/net/voicetypes.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <vector>

class QTcpSocket;
class QUdpSocket;

/// One participant's end of the voice session: joins the host's room, sends and
/// receives the 4-byte application messages and voice datagrams. Voice goes by UDP
/// once a UDP ping was answered, and through the TCP tunnel while UDP gets no answer.
///
/// Runs on the thread that owns it. Do not delete it from one of its own signals
/// (use deleteLater).
class VoicePeer : public QObject
{
    Q_OBJECT
public:
    struct Player
    {
        quint32 id = 0;
        QString name;
        quint32 flags = 0; ///< Voice::FlagLocal, Voice::FlagHost
    };

    explicit VoicePeer(QObject *parent = nullptr);
    ~VoicePeer() override;

    void setTimings(const Voice::Timings &timings);
    /// Connects and sends JOIN; `connectFinished` tells the outcome.
    void connectToHost(const QHostAddress &host, quint16 port, const QString &name, const QString &grantToken);
    /// Leaves: closing the connection is the departure. No signal follows.
    void disconnectFromHost();

    bool isJoined() const { return m_ownId != 0; }
    quint32 ownId() const { return m_ownId; }
    quint32 hostId() const { return m_hostId; }
    /// The host admitted this player: its voice is relayed and it hears the others.
    bool isAdmitted() const { return m_udpToken != 0; }
    bool usesUdp() const;
    const std::vector<Player> &players() const { return m_players; }

    /// Guaranteed, over the control connection. False when not joined.
    bool sendAppMessage(quint32 to, qint32 message);
    /// One voice frame; false when not admitted or too large for a datagram.
    bool sendVoice(quint32 sequence, bool lastOfSpurt, QByteArrayView payload);

signals:
    /// ok after WELCOME; otherwise refusedReason is the host's text, or empty when the
    /// connection failed.
    void connectFinished(bool ok, const QString &refusedReason);
    void playerCreated(quint32 playerId, const QString &name, quint32 flags);
    void playerDestroyed(quint32 playerId, Voice::LeaveReason reason);
    void messageReceived(quint32 from, qint32 message);
    void voiceReceived(quint32 from, quint32 sequence, quint8 flags, const QByteArray &payload);
    /// The joined session ended: connection lost, timed out or removed by the host.
    void sessionTerminated(Voice::LeaveReason reason);
    void udpPathChanged(bool usesUdp);

private:
    void onConnected();
    void onReadyRead();
    void onClosed();
    void onUdpReadyRead();
    void onTick();
    void onUdpTick();
    bool handleFrame(quint16 type, const QByteArray &payload);
    void handleDatagram(QByteArrayView datagram);
    void end(Voice::LeaveReason reason);
    void reset();
    void updateUdpPath();
    void send(const QByteArray &frame);

    QTcpSocket *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    QTimer m_tick;
    QTimer m_udpTick;
    QElapsedTimer m_clock;
    Voice::Timings m_timings;
    VoiceFrameReader m_reader;
    QHostAddress m_host;
    quint16 m_port = 0;
    QString m_name;
    QString m_grantToken;
    quint32 m_ownId = 0;
    quint32 m_hostId = 0;
    quint64 m_udpToken = 0;
    quint32 m_pingSequence = 0;
    qint64 m_lastFrameMs = 0;
    qint64 m_lastUdpAnswerMs = -1;
    bool m_usesUdp = false;
    std::vector<Player> m_players;
};
