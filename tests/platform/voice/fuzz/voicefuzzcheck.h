// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What must hold for any input to the voice codec; shared by the libFuzzer target and
// the unit test that replays its findings. False means a finding.

#include "platform/voice/net/voicedatagrams.h"
#include "platform/voice/net/voiceframes.h"

#include <QByteArray>

namespace VoiceFuzzCheck {

/// A parsed frame written again: the same bytes for frames without strings, the same
/// fields after a second parse for those with strings (invalid UTF-8 is replaced).
inline bool roundTrips(quint16 type, const QByteArray &payload)
{
    const QByteArray original = VoiceFrames::frame(VoiceFrameType(type), payload);
    switch (VoiceFrameType(type)) {
    case VoiceFrameType::Join: {
        const auto j = VoiceFrames::parseJoin(payload);
        if (!j)
            return true;
        const auto again = VoiceFrames::parseJoin(VoiceFrames::join(*j).mid(VoiceFrames::HeaderSize));
        return again && again->name == j->name && again->grantToken == j->grantToken;
    }
    case VoiceFrameType::PlayerAdd: {
        const auto p = VoiceFrames::parsePlayerAdd(payload);
        if (!p)
            return true;
        const auto again = VoiceFrames::parsePlayerAdd(VoiceFrames::playerAdd(*p).mid(VoiceFrames::HeaderSize));
        return again && again->id == p->id && again->flags == p->flags && again->name == p->name;
    }
    case VoiceFrameType::Refused: {
        const auto r = VoiceFrames::parseRefused(payload);
        return !r || VoiceFrames::parseRefused(VoiceFrames::refused(*r).mid(VoiceFrames::HeaderSize)) == r;
    }
    case VoiceFrameType::Welcome: {
        const auto w = VoiceFrames::parseWelcome(payload);
        return !w || VoiceFrames::welcome(*w) == original;
    }
    case VoiceFrameType::PlayerDel: {
        const auto d = VoiceFrames::parsePlayerDel(payload);
        return !d || VoiceFrames::playerDel(*d) == original;
    }
    case VoiceFrameType::AppMsg: {
        const auto m = VoiceFrames::parseAppMsg(payload);
        return !m || VoiceFrames::appMsg(*m) == original;
    }
    case VoiceFrameType::Ping:
    case VoiceFrameType::Pong: {
        const auto t = VoiceFrames::parsePing(payload);
        return !t || VoiceFrames::ping(VoiceFrameType(type), *t) == original;
    }
    case VoiceFrameType::UdpTunnel:
        return true;
    }
    return true;
}

/// The stream cut by a reader fed in pieces (sizes taken from the input itself) gives
/// the frames one reader fed everything at once gives, and each frame round-trips.
inline bool checkFrames(const QByteArray &data)
{
    VoiceFrameReader whole;
    whole.append(data);
    std::vector<VoiceFrameReader::Frame> expected;
    qsizetype consumed = 0;
    while (auto f = whole.takeFrame()) {
        consumed += VoiceFrames::HeaderSize + f->payload.size();
        if (f->payload.size() > VoiceFrames::MaxPayload || !roundTrips(f->type, f->payload))
            return false;
        expected.push_back(std::move(*f));
    }
    if (consumed > data.size())
        return false;
    if (!whole.failed() && data.size() - consumed >= VoiceFrames::HeaderSize) {
        // What is left must be a frame still waiting for its payload.
        const qsizetype at = consumed + 2;
        const quint32 length = (quint32(quint8(data[at])) << 24) | (quint32(quint8(data[at + 1])) << 16)
                               | (quint32(quint8(data[at + 2])) << 8) | quint8(data[at + 3]);
        if (qsizetype(length) <= data.size() - consumed - VoiceFrames::HeaderSize)
            return false;
    }

    VoiceFrameReader pieces;
    size_t next = 0;
    for (qsizetype pos = 0; pos < data.size();) {
        const qsizetype step = 1 + quint8(data[pos]) % 17;
        pieces.append(QByteArrayView(data).sliced(pos, qMin(step, data.size() - pos)));
        pos += step;
        while (auto f = pieces.takeFrame()) {
            if (next >= expected.size() || f->type != expected[next].type || f->payload != expected[next].payload)
                return false;
            ++next;
        }
    }
    return next == expected.size() && pieces.failed() == whole.failed();
}

/// Datagrams parse exactly when they have a header, a known kind and at most 1024
/// bytes, and a parsed one is written back to the same bytes.
inline bool checkDatagrams(const QByteArray &data)
{
    const bool knownKind = !data.isEmpty() && (data[0] == 1 || data[0] == 2);
    const bool sizeOk = data.size() <= VoiceDatagrams::MaxSize;
    const auto peer = VoiceDatagrams::parseFromPeer(data);
    if (bool(peer) != (knownKind && sizeOk && data.size() >= VoiceDatagrams::PeerHeaderSize))
        return false;
    if (peer && VoiceDatagrams::fromPeer(*peer) != data)
        return false;
    const auto host = VoiceDatagrams::parseFromHost(data);
    if (bool(host) != (knownKind && sizeOk && data.size() >= VoiceDatagrams::HostHeaderSize))
        return false;
    return !host || VoiceDatagrams::fromHost(*host) == data;
}

}
