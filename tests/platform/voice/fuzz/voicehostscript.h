// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plays one fuzz script against a running VoiceHost: records of (u8 op, u8 length,
// bytes) carried out by two clients on 127.0.0.1, one joined and one refused. Op bit 0 picks the client;
// bits 1-2: 0 control-stream bytes, 1 a UDP datagram, 2 a tunnelled datagram, 3 a turn
// of the event loop; bit 4 puts the client's real UDP token into the datagram, so it
// gets past the token check. Afterwards both clients close, and the host must be back
// to its own player alone, never having held more than ten. Shared by the libFuzzer
// target and the test that replays its findings.

#include "platform/voice/net/voicehost.h"
#include "tests/support/rawvoiceclient.h"

#include <QTest>
#include <QtEndian>

#include <memory>

namespace VoiceHostScript {

/// Admits a JOIN whose token is "ok"; the script's client A is admitted, B is refused
/// and closed, so what B sends afterwards must go nowhere.
inline bool admit(const Voice::JoinRequest &r)
{
    return r.grantToken == QStringLiteral("ok");
}

/// nullptr when all held, else what failed.
inline const char *play(VoiceHost &host, QByteArrayView script)
{
    std::unique_ptr<RawVoiceClient> clients[2] = {std::make_unique<RawVoiceClient>(host.port()),
                                                  std::make_unique<RawVoiceClient>(host.port())};
    clients[0]->join(QStringLiteral("A"), QStringLiteral("ok"));
    clients[1]->join(QStringLiteral("B"), QStringLiteral("nein"));
    if (!QTest::qWaitFor([&] { return clients[0]->welcome().ownId && !clients[1]->frames.empty(); }, 3000))
        return "no welcome";
    if (clients[1]->welcome().ownId || VoiceFrameType(clients[1]->frames.front().type) != VoiceFrameType::Refused)
        return "a JOIN without access was not refused";

    for (qsizetype pos = 0; pos + 2 <= script.size();) {
        const quint8 op = quint8(script[pos]);
        const qsizetype length = qMin<qsizetype>(quint8(script[pos + 1]), script.size() - pos - 2);
        QByteArray bytes = script.sliced(pos + 2, length).toByteArray();
        pos += 2 + length;
        RawVoiceClient &c = *clients[op & 1];
        const int kind = (op >> 1) & 3;
        if (kind == 0) {
            c.write(bytes);
        } else if (kind == 3) {
            QTest::qWait(1);
        } else {
            if ((op & 0x10) && bytes.size() >= 9)
                qToBigEndian<quint64>(c.welcome().udpToken, bytes.data() + 1);
            if (kind == 1)
                c.sendUdp(bytes);
            else
                c.sendTunnel(bytes);
        }
        if (host.playerIds().size() > size_t(Voice::MaxPlayers))
            return "more than ten players";
    }
    QTest::qWait(5);
    clients[0].reset();
    clients[1].reset();
    if (!QTest::qWaitFor([&] { return host.playerIds().size() == 1; }, 3000))
        return "players left behind";
    return nullptr;
}

}
