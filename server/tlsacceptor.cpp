// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/tlsacceptor.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

TlsAcceptor::TlsAcceptor(QObject *parent) : QTcpServer(parent) {}

TlsAcceptor::~TlsAcceptor()
{
    close();
}

bool TlsAcceptor::listen(const QHostAddress &address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    pauseAccepting(); // QTcpServer's own accepting would spin when descriptors run out
    m_spare = openSpare();
    m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TlsAcceptor::acceptWaiting);
    return true;
}

void TlsAcceptor::close()
{
    delete m_notifier; // before the descriptor goes, which may be reused at once
    m_notifier = nullptr;
    if (m_spare >= 0)
        ::close(m_spare);
    m_spare = -1;
    QTcpServer::close();
}

void TlsAcceptor::acceptWaiting()
{
    // As many as wait, as QTcpServer takes them; the slots take them all at once.
    for (;;) {
        const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            incomingConnection(descriptor);
            emit newConnection();
            if (!m_notifier)
                return; // closed meanwhile
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            dropForLackOfDescriptors();
        return; // EAGAIN: none left waiting
    }
}

void TlsAcceptor::dropForLackOfDescriptors()
{
    // Every connection waiting now ends at once instead of waiting for nothing.
    for (int dropped = 0; m_spare >= 0 && dropped < MaxDropped; ++dropped) {
        ::close(m_spare);
        const int descriptor = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0)
            ::close(descriptor);
        m_spare = openSpare();
        if (descriptor < 0)
            break;
    }
    m_notifier->setEnabled(false);
    QTimer::singleShot(AcceptPauseMs, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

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
