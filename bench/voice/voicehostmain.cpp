// SPDX-License-Identifier: GPL-3.0-or-later
// The voice host alone, for relay measurements: listens on 127.0.0.1 (port 0 picks
// one), admits every JOIN, prints "PORT <n>" on standard error and runs until killed.
#include "platform/voice/net/voicehost.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUInt()) : 0;
    VoiceHost host;
    host.setAdmissionCheck([](const Voice::JoinRequest &) { return true; });
    if (!host.start(QHostAddress::LocalHost, port, QStringLiteral("Zwatter_VoiceServer"))) {
        std::fprintf(stderr, "%s\n", qPrintable(host.errorString()));
        return 1;
    }
    std::fprintf(stderr, "PORT %u\n", unsigned(host.port()));
    std::fflush(stderr);
    return app.exec();
}
