// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keep-alive settings of a connected socket as the operating system reports them.
#include <QString>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

/// "keep-alive <idle>/<interval>/<probes>" or "keep-alive off" (or an error text).
inline QString keepAliveSettings(qintptr descriptor)
{
    const auto option = [descriptor](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return getsockopt(int(descriptor), level, name, &value, &size) == 0 ? value : -1;
    };
    const int on = option(SOL_SOCKET, SO_KEEPALIVE);
    if (on < 0)
        return QStringLiteral("no socket");
    if (on == 0)
        return QStringLiteral("keep-alive off");
    return QStringLiteral("keep-alive %1/%2/%3")
        .arg(option(IPPROTO_TCP, TCP_KEEPIDLE))
        .arg(option(IPPROTO_TCP, TCP_KEEPINTVL))
        .arg(option(IPPROTO_TCP, TCP_KEEPCNT));
}
