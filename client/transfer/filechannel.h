// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/servermessages.h"
#include "client/transfer/filereceiver.h"
#include "shared/ports.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class FileSender;
class QTcpServer;
class QTcpSocket;

/// One file transfer's direct connection between the two clients (the logic of the
/// transfer window): finding a direction that works by swapping the roles of
/// listening and connecting every two seconds, accepting only the partner, streaming
/// the file (sender) or writing it (receiver), the labels the window shows, and the
/// closing message. The window shows what this says and forwards "Abbrechen".
///
/// The timers' ticks are public so tests can drive them.
class FileChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int StartDelayMs = 1;
    static constexpr int SuccessIntervalMs = 2000;
    static constexpr int SpeedIntervalMs = 1000;
    static constexpr int ConnectionCheckIntervalMs = 500;
    static constexpr int EndDelayMs = 1;
    /// Two-second checks without a connection after which the transfer gives up (40 seconds).
    static constexpr int MaxConnectAttempts = 20;
    /// A refused connection is tried again this soon while this side connects, so a
    /// partner that starts listening later in the same two seconds is still reached.
    static constexpr int ConnectRetryMs = 100;
    static constexpr int LabelIntervalMs = 100;
    /// The most the receiver takes from the socket at once.
    static constexpr qint64 ReadChunk = 1024 * 1024;
    /// With a relay ticket, the checks without a direct connection after which the
    /// stream goes through the server: 8 s, each direction tried twice.
    static constexpr int RelayAfterAttempts = 4;
    /// A connected transfer that moves no byte for this long ends as incomplete: a
    /// link that broke silently (a dropped Wi-Fi) would otherwise hold it for ever.
    static constexpr int DefaultStallTimeoutMs = 30000;

    struct Setup
    {
        bool isSender = false;
        QString partner;
        /// The partner's address as the offer gave it: dotted, or a name ("localhost").
        QString partnerAddress;
        /// Sender: the file. Receiver: the folder to save into.
        QString filePath;
        quint16 port = Ports::FileData;
        /// Where this side listens and connects from; tests give each side its own
        /// loopback address.
        QHostAddress localAddress = QHostAddress::Any;
        /// Receiver: the size text of the accepted offer, which the stream must keep to.
        QString acceptedSizeText;
        int stallTimeoutMs = DefaultStallTimeoutMs;

        // Only between two clients that announced the features.
        /// The server's relay for this transfer (empty token: none), reached at
        /// relayHost; over TLS the relay must show the chat server's certificate.
        RelayTicket relay;
        QString relayHost;
        QString relayFingerprint;
        /// Sender: what the receiver already holds; it continues from there when the
        /// hash matches its own file.
        ResumeRequest resume;
        /// Receiver: the partial file it asked to continue, and its length.
        QString resumePath;
        qint64 resumeHeld = 0;
    };

    // The labels before anything is known.
    static QString unknownLocation() { return QStringLiteral("???"); }
    static QString unknownSize() { return QStringLiteral("??? MB"); }
    static QString unknownSpeed() { return QStringLiteral("??? kb/s"); }

    explicit FileChannel(const Setup &setup, QObject *parent = nullptr);
    ~FileChannel() override;

    /// The window has loaded: the connecting starts on the next turn.
    void start();
    /// Ends the transfer now (cancel, a close of the window, a lost connection,
    /// going offline): the sender stops, the sockets and the file close on the next turn.
    void unload();
    /// The program ends: the sockets and the file close at once, without waiting a turn.
    void endNow();
    /// A connection to the partner made elsewhere: the channel takes it over (and
    /// ownership) as if it had come up here, and reads at once what it already holds.
    void takeConnection(QTcpSocket *socket);

    QString caption() const;
    const Setup &setup() const { return m_setup; }
    bool listenRole() const { return m_listenRole; }
    int connectAttempts() const { return m_connectAttempts; }
    bool isConnected() const { return m_connected; }
    bool isEnded() const { return m_ended; }
    bool fileDone() const { return m_fileDone; }
    /// The stream goes through the server.
    bool isRelayed() const { return m_relayed; }
    /// The stream continued a partial file from this byte (0: the whole file).
    qint64 resumedAt() const;
    /// "über den Server" while relayed, and where a resumed stream began; else empty.
    QString routeText() const;
    /// Sender: the file. Receiver: the folder, then the file written.
    QString filePath() const;
    qint64 bytesDone() const;
    /// The whole file's size (-1 until the receiver has read the header).
    qint64 totalSize() const;

    // What the window shows.
    QString location() const { return m_location; }
    QString sizeText() const { return m_sizeText; }
    QString speedText() const { return m_speedText; }
    QString doneText() const { return m_doneText; }
    int progress() const { return m_progress; }

    static QString closingMessage(bool isSender, bool fileDone, const QString &filePath);

    // Timer ticks.
    void tickStart();
    void tickSuccess();
    void tickSpeed();
    void tickConnectionCheck();
    void tickEnd();

signals:
    void labelsChanged();
    /// The connection is up; the stream flows.
    void connected();
    /// The transfer has ended: the socket and the file are closed. The window shows the
    /// message (an information box when complete, an error box otherwise) and then
    /// goes.
    void finished(const QString &message, bool complete);

private:
    void beginConnecting();
    void takeRole();
    void listen();
    void connectToPartner();
    void dropSockets();
    void onNewConnection();
    void onConnectFailed();
    void onOutgoingConnected();
    void readArrived();
    void updateProgress(qint64 done, qint64 size, bool force);
    bool isPartner(const QHostAddress &address) const;
    void connectToRelay();
    void onRelayConnected();
    /// Sender: the byte to continue from, after checking the receiver's hash.
    qint64 checkedResumeOffset() const;

    Setup m_setup;
    QTimer m_tmrStart;
    QTimer m_tmrSuccess;
    QTimer m_tmrSpeed;
    QTimer m_tmrConnectionCheck;
    QTimer m_tmrEnd;
    QTimer m_connectRetry;
    QPointer<QTcpServer> m_server;
    QPointer<QTcpSocket> m_socket;
    FileSender *m_sender = nullptr;
    std::unique_ptr<FileReceiver> m_receiver;
    QByteArray m_readBuffer;
    QList<QHostAddress> m_partnerAddresses;
    int m_lookupId = -1;
    bool m_listenRole = false;
    bool m_connected = false;
    bool m_fileDone = false;
    bool m_ended = false;
    bool m_relaying = false; ///< the direct attempts are over
    bool m_relayed = false;
    int m_connectAttempts = 0;
    int m_speedSeconds = 0;
    QElapsedTimer m_sinceLabels;
    QElapsedTimer m_sinceProgress;
    qint64 m_lastDone = -1;

    QString m_location = unknownLocation();
    QString m_sizeText = unknownSize();
    QString m_speedText = unknownSpeed();
    QString m_doneText = unknownSize();
    int m_progress = 0;
};
