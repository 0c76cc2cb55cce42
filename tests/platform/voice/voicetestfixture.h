// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the VoiceHost tests share: a host on 127.0.0.1 that admits a JOIN whose token is
// "ok-" + its name, and a VoicePeer joined to it.

#include "platform/voice/net/voicehost.h"
#include "platform/voice/net/voicepeer.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(Voice::LeaveReason)
Q_DECLARE_METATYPE(Voice::Traffic)

namespace VoiceTest {

inline const QString HostName = QStringLiteral("Zwatter_VoiceServer");

inline std::unique_ptr<VoiceHost> startHost()
{
    qRegisterMetaType<Voice::LeaveReason>();
    qRegisterMetaType<Voice::Traffic>();
    auto host = std::make_unique<VoiceHost>();
    host->setAdmissionCheck([](const Voice::JoinRequest &r) { return r.grantToken == QStringLiteral("ok-") + r.name; });
    if (!host->start(QHostAddress::LocalHost, 0, HostName) || host->port() == 0)
        return nullptr;
    return host;
}

/// Joined (WELCOME and the own PLAYER_ADD in), or null.
inline std::unique_ptr<VoicePeer> joinPeer(VoiceHost &host, const QString &name, bool admitted = true)
{
    auto peer = std::make_unique<VoicePeer>();
    QSignalSpy finished(peer.get(), &VoicePeer::connectFinished);
    peer->connectToHost(QHostAddress::LocalHost, host.port(), name,
                        admitted ? QStringLiteral("ok-") + name : QStringLiteral("wrong"));
    if (!finished.wait(5000) || !finished.at(0).at(0).toBool())
        return nullptr;
    if (!QTest::qWaitFor(
            [&] {
                for (const auto &p : peer->players())
                    if (p.flags & Voice::FlagLocal)
                        return true;
                return false;
            },
            5000))
        return nullptr;
    return peer;
}

}
