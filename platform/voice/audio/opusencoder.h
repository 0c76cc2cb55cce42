// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opus encoder for the own microphone: 48 kHz mono, 20 ms frames, VoIP application,
// voice signal, in-band FEC. The Opus header stays out of this one.
#include <QByteArray>
#include <QtGlobal>
#include <memory>

struct OpusEncoder;

class OpusVoiceEncoder
{
public:
    /// Largest payload we produce, so a datagram with its header stays under 1024 bytes.
    static constexpr int MaxPayloadBytes = 1000;
    static constexpr int Complexity = 5;

    explicit OpusVoiceEncoder(int quality = 80);
    ~OpusVoiceEncoder();

    bool isValid() const { return m_encoder != nullptr; }
    /// 16 kbit/s at quality 1, 24 at 80, 32 at 100, linear in between.
    static int bitrateForQuality(int quality);
    void setQuality(int quality);
    int bitrate() const { return m_bitrate; }
    /// The loss the FEC is sized for, in percent; held within 5-25.
    void setExpectedLoss(int percent);
    int expectedLoss() const { return m_expectedLoss; }
    /// Forgets the signal history; called at the start of each talk spurt.
    void reset();
    /// One frame of 960 samples; an empty result on an encoder error.
    QByteArray encode(const qint16 *frame);

private:
    struct Deleter
    {
        void operator()(OpusEncoder *e) const;
    };
    std::unique_ptr<OpusEncoder, Deleter> m_encoder;
    int m_bitrate = 0;
    int m_expectedLoss = 0;
};
