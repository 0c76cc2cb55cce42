// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shared/receivebuffer.h"

#include <QStringList>
#include <QSslSocket>

/// A raw chat client for tests: sends framed Windows-1252 text, collects what the
/// server sends, cut into messages.
class TestClient : public QObject
{
    Q_OBJECT
public:
    explicit TestClient(QObject *parent = nullptr);
    /// Connects to the server on 127.0.0.1, from `from` when given (any 127.x.y.z
    /// address works on Linux, so tests can play clients on other machines); from an
    /// IPv6 address (::1) to the server on ::1.
    bool connectTo(quint16 port, const QHostAddress &from = QHostAddress());
    /// Connects with TLS (any certificate taken) and waits for the handshake's end.
    bool connectEncrypted(quint16 port);
    void send(const QString &message);
    void sendRaw(const QByteArray &bytes);
    /// Waits until at least `count` messages arrived since the last take().
    bool waitForMessages(int count, int timeoutMs = 5000);
    /// Waits until `message` arrived; false when it did not in time.
    bool waitFor(const QString &message, int timeoutMs = 5000);
    void discard(const QString &message) { m_messages.removeAll(message); }
    /// The messages so far, emptied.
    QStringList take();
    const QStringList &messages() const { return m_messages; }
    bool waitForDisconnect(int timeoutMs = 5000);
    void close();
    QSslSocket &socket() { return m_socket; }

private:
    void onReadyRead();

    QSslSocket m_socket; // plain until connectEncrypted()
    ReceiveBuffer m_buffer;
    QStringList m_messages;
};
