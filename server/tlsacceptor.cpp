/*
 * Turns an accepted descriptor into a pending connection: a QSslSocket with the configuration but
 * no handshake begun, or QTcpServer's own socket without a certificate.
 */
#include "server/tlsacceptor.h"

#include <QSslSocket>

#include <unistd.h>

void TlsAcceptor::incomingConnection(qintptr descriptor)
{
    if (!offersTls())
        return QTcpServer::incomingConnection(descriptor);
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor)); // nobody else owns it now
        return;
    }
    socket->setSslConfiguration(m_configuration);
    addPendingConnection(socket);
}
