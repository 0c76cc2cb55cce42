// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A hand-driven voice client for protocol tests: it writes exactly the frames and
// datagrams a test gives it, records what arrives, and counts bytes both ways.

#include "platform/voice/net/voicedatagrams.h"
#include "platform/voice/net/voiceframes.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

// Speaks the voice protocol over one TCP and one UDP socket without logic of its own, so a test
// decides what is sent and when. Arriving bytes are counted and parsed in the readyRead handlers,
// then collected in two public lists that the waiting and lookup methods search. Those handlers
// need a running event loop, which the QTest waits provide. A test normally joins, waits for the
// join, and only then sends voice, because the token for it comes from the welcome frame.
class RawVoiceClient : public QObject
{
public:
    struct Received
    {
        VoiceDatagrams::FromHost datagram;
        bool viaUdp = false;
    };

    /// The sources are the addresses the client sends from (any 127.x.y.z is ours).
    explicit RawVoiceClient(quint16 port, const QHostAddress &udpSource = QHostAddress::LocalHost,
                            const QHostAddress &tcpSource = QHostAddress::LocalHost)
        : m_port(port)
    {
        // One read may hold several frames or only part of one, so the reader collects the bytes
        // and hands out complete frames. Tunnelled datagrams land in the same list as the UDP
        // ones, marked false, but their bytes count as TCP.
        connect(&m_tcp, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = m_tcp.readAll();
            tcpBytesIn += bytes.size();
            m_reader.append(bytes);
            while (auto f = m_reader.takeFrame()) {
                if (VoiceFrameType(f->type) == VoiceFrameType::UdpTunnel) {
                    if (auto d = VoiceDatagrams::parseFromHost(f->payload))
                        datagrams.push_back({*d, false});
                } else {
                    frames.push_back(*f);
                }
            }
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
            // Takes everything that is pending, as one readyRead may stand for several datagrams.
            // Bytes are counted even when parsing fails.
            while (m_udp.hasPendingDatagrams()) {
                const QByteArray bytes = m_udp.receiveDatagram().data();
                udpBytesIn += bytes.size();
                if (auto d = VoiceDatagrams::parseFromHost(bytes))
                    datagrams.push_back({*d, true});
            }
        });
        // Port 0 lets the system choose a free port; only the source address is fixed.
        m_udp.bind(udpSource, 0);
        m_tcp.bind(tcpSource, 0);
        m_tcp.connectToHost(QHostAddress::LocalHost, port);
        // Blocks for up to 5 s. The result is stored once and does not follow a later disconnect,
        // for which closedByHost() looks at the socket.
        connected = QTest::qWaitFor([this] { return m_tcp.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    void write(const QByteArray &bytes)
    {
        tcpBytesOut += bytes.size();
        m_tcp.write(bytes);
    }
    void join(const QString &name, const QString &token = QStringLiteral("t"))
    {
        write(VoiceFrames::join({name, token}));
    }
    /// Waits for WELCOME and the PLAYER_ADD of the own player.
    bool waitJoined()
    {
        return QTest::qWaitFor(
            [this] {
                // Bit 2 of the flags marks the own player: flags 3 match, flags 1 do not. The
                // search covers all frames so far, so a join that already arrived ends the wait at
                // once.
                for (const auto &f : frames)
                    if (VoiceFrameType(f.type) == VoiceFrameType::PlayerAdd
                        && (VoiceFrames::parsePlayerAdd(f.payload)->flags & 2))
                        return true;
                return false;
            },
            5000);
    }
    VoiceFrames::Welcome welcome() const
    {
        for (const auto &f : frames)
            if (VoiceFrameType(f.type) == VoiceFrameType::Welcome)
                return *VoiceFrames::parseWelcome(f.payload);
        // Before a welcome frame has arrived this is a default-made value.
        return {};
    }
    QByteArray voice(quint32 sequence, const QByteArray &payload, quint64 token = 0,
                     VoiceDatagramKind kind = VoiceDatagramKind::Voice) const
    {
        // Token 0 stands for "use the one from the welcome frame", so a literal 0 cannot be sent
        // through here.
        return VoiceDatagrams::fromPeer({kind, token ? token : welcome().udpToken, sequence, 0, payload});
    }
    void sendUdp(const QByteArray &datagram)
    {
        udpBytesOut += datagram.size();
        m_udp.writeDatagram(datagram, QHostAddress::LocalHost, m_port);
    }
    void sendTunnel(const QByteArray &datagram) { write(VoiceFrames::frame(VoiceFrameType::UdpTunnel, datagram)); }
    bool closedByHost()
    {
        return QTest::qWaitFor([this] { return m_tcp.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }
    QTcpSocket &tcp() { return m_tcp; }
    QUdpSocket &udp() { return m_udp; }

    std::vector<VoiceFrameReader::Frame> frames;
    std::vector<Received> datagrams;
    bool connected = false;
    qint64 tcpBytesIn = 0, tcpBytesOut = 0, udpBytesIn = 0, udpBytesOut = 0;

private:
    quint16 m_port;
    QTcpSocket m_tcp;
    QUdpSocket m_udp;
    VoiceFrameReader m_reader;
};
