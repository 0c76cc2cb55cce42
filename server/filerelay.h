// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/tlsacceptor.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <list>
#include <memory>
#include <optional>

class EventLog;
class QTcpSocket;

/// Carries a file stream through the server when the two clients of an accepted
/// offer cannot reach each other. The router asks for a permit when it sees the
/// offer accepted; each side gets its own token over its chat connection and, when
/// its direct attempts fail, connects to the relay port and sends "<relay TOKEN>".
/// When both sides are in, the sender's bytes go to the receiver unchanged (the
/// receiver's are read and dropped).
///
/// Bounds: at most MaxInFlight bytes of one relay are held here (the sender is read
/// only while the receiver takes), at most maxRelays() relays have a side connected
/// (0: relaying off), a relay that moves nothing for stallTimeoutMs() is closed, a
/// permit nobody used is forgotten after PermitLifetimeMs. A side whose chat
/// connection is TLS must join over TLS.
class FileRelay : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultMaxRelays = 4;
    static constexpr int DefaultStallTimeoutMs = 30000;
    /// The most one relay holds: what the sender's socket buffers plus what waits
    /// for the receiver.
    static constexpr qint64 MaxInFlight = 1024 * 1024;
    static constexpr qint64 ReadBufferSize = 256 * 1024;
    static constexpr qint64 WriteLimit = MaxInFlight - ReadBufferSize - 64 * 1024;
    static constexpr qint64 Piece = 64 * 1024;
    static constexpr int PermitLifetimeMs = 120000;
    /// "<relay " + 32 hex digits + ">", with room to spare; a longer first line is refused.
    static constexpr int JoinLimit = 64;

    struct Tickets
    {
        QString senderToken;
        QString receiverToken;
    };

    explicit FileRelay(EventLog &log, QObject *parent = nullptr);
    ~FileRelay() override;

    /// Listens on IPv4; port 0 picks one. False when the port cannot be had (the
    /// server runs on without relaying).
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::AnyIPv4);
    quint16 serverPort() const { return m_server.serverPort(); }
    void setTlsConfiguration(const QSslConfiguration &configuration) { m_server.setTlsConfiguration(configuration); }
    void setMaxRelays(int relays) { m_maxRelays = std::max(0, relays); }
    int maxRelays() const { return m_maxRelays; }
    void setStallTimeoutMs(int ms) { m_stallTimeoutMs = ms; }
    int stallTimeoutMs() const { return m_stallTimeoutMs; }
    /// Relaying is on and the port is open.
    bool isEnabled() const { return m_maxRelays > 0 && m_server.isListening(); }

    /// An accepted offer from `sender` to `receiver`: the two tokens, or nothing
    /// while relaying is off. `…Tls`: that side's chat connection is TLS.
    std::optional<Tickets> permit(const QString &sender, const QString &receiver, const QString &fileName,
                                  const QString &sizeText, bool senderTls, bool receiverTls);

    /// Relays with at least one side connected.
    int activeRelays() const;
    /// Bytes carried from senders to receivers since the start.
    qint64 bytesRelayed() const { return m_bytesRelayed; }
    void closeAll();

signals:
    /// A relay ended (both sides closed); `bytes` went from sender to receiver.
    void relayEnded(const QString &sender, const QString &receiver, qint64 bytes);

private:
    struct Relay
    {
        QString sender;
        QString receiver;
        QString fileName;
        QString sizeText;
        QString senderToken;
        QString receiverToken;
        bool senderTls = false;
        bool receiverTls = false;
        QPointer<QTcpSocket> from;
        QPointer<QTcpSocket> to;
        QElapsedTimer issued;
        std::unique_ptr<QTimer> stall;
        qint64 bytes = 0;
        bool started = false;
        bool ending = false;
    };
    using Relays = std::list<Relay>;

    void onNewConnection();
    void readJoin(QTcpSocket *socket);
    void join(QTcpSocket *socket, const QString &token);
    void refuse(QTcpSocket *socket, const QString &why);
    void begin(Relay &relay);
    void pump(Relay &relay);
    void onSideClosed(Relay &relay, QTcpSocket *side);
    void end(Relay &relay);
    void forget(Relay *relay);
    void forgetStalePermits();
    Relay *find(const QTcpSocket *socket);
    QString describe(const Relay &relay) const;

    EventLog &m_log;
    TlsAcceptor m_server;
    Relays m_relays;
    int m_maxRelays = DefaultMaxRelays;
    int m_stallTimeoutMs = DefaultStallTimeoutMs;
    qint64 m_bytesRelayed = 0;
};
