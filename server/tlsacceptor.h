// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

class QSocketNotifier;

/// The chat port's listener. With a TLS configuration every accepted connection is
/// a QSslSocket carrying it, whose first byte decides between TLS and the plain
/// protocol (TextSocket does that); without one, connections are plain TCP sockets
/// exactly as QTcpServer makes them.
///
/// It accepts on its own: when the process has no descriptor left, a waiting
/// connection would wake the event loop again and again. Then one spare descriptor
/// makes room to accept the waiting connections and close them at once, and
/// accepting rests for AcceptPauseMs.
class TlsAcceptor : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr int AcceptPauseMs = 100;
    /// Waiting connections ended at most per lack of descriptors.
    static constexpr int MaxDropped = 1024;

    explicit TlsAcceptor(QObject *parent = nullptr);
    ~TlsAcceptor() override;

    /// QTcpServer's listen and close, with the accepting done here.
    bool listen(const QHostAddress &address, quint16 port);
    void close();

    /// A configuration with a local certificate and key; a null one turns TLS off.
    void setTlsConfiguration(const QSslConfiguration &configuration) { m_configuration = configuration; }
    bool offersTls() const { return !m_configuration.localCertificate().isNull(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void acceptWaiting();
    void dropForLackOfDescriptors();

    QSslConfiguration m_configuration;
    QSocketNotifier *m_notifier = nullptr;
    int m_spare = -1;
};
