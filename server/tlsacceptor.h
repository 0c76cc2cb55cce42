#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

/// The chat port's listener. With a TLS configuration every accepted connection is
/// a QSslSocket carrying it, whose first byte decides between TLS and the plain
/// protocol (TextSocket does that); without one, connections are plain TCP sockets
/// exactly as QTcpServer makes them.
class TlsAcceptor : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

    /// A configuration with a local certificate and key; a null one turns TLS off.
    void setTlsConfiguration(const QSslConfiguration &configuration) { m_configuration = configuration; }
    bool offersTls() const { return !m_configuration.localCertificate().isNull(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration m_configuration;
};
