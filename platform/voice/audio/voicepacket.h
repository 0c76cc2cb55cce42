// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the audio engine and the voice transport hand each other: one encoded 20 ms
// frame. The transport adds the sender's player id (incoming) or the token (outgoing);
// the engine never sees the wire.
#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

namespace VoiceAudioFormat {
constexpr int SampleRate = 48000;
constexpr int FrameMs = 20;
constexpr int FrameSamples = SampleRate * FrameMs / 1000; // 960, mono
/// Bytes of one frame in the devices' format (16-bit mono).
constexpr int FrameBytes = FrameSamples * 2;
} // namespace VoiceAudioFormat

/// Bit 0 of `flags`: the last frame of a talk spurt.
constexpr quint8 VoiceFlagLastFrame = 0x01;

struct VoicePacket
{
    quint32 sequence = 0; ///< 20 ms frame counter of the sender, also while silent
    quint8 flags = 0;
    QByteArray payload; ///< one Opus packet
};

Q_DECLARE_METATYPE(VoicePacket)
