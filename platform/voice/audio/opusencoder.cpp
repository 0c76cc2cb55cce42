// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/opusencoder.h"
#include "platform/voice/audio/voicepacket.h"

#include <opus/opus.h>

#include <algorithm>

// Compresses 960-sample microphone frames into Opus payloads. The constructor makes the fixed
// choices and then applies loss and quality through the same setters used later, which remember
// the last value sent and skip Opus when nothing changed. If creation fails, the setters do
// nothing and encode() returns an empty array.
void OpusVoiceEncoder::Deleter::operator()(OpusEncoder *e) const
{
    opus_encoder_destroy(e);
}

OpusVoiceEncoder::OpusVoiceEncoder(int quality)
{
    int error = OPUS_OK;
    m_encoder.reset(opus_encoder_create(VoiceAudioFormat::SampleRate, 1, OPUS_APPLICATION_VOIP, &error));
    if (error != OPUS_OK) {
        m_encoder.reset();
        return;
    }
    opus_encoder_ctl(m_encoder.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    // Complexity 5 halves the encoder's cost against the default 10; at these bit
    // rates the difference is hard to hear, a busy client core is not.
    opus_encoder_ctl(m_encoder.get(), OPUS_SET_COMPLEXITY(Complexity));
    opus_encoder_ctl(m_encoder.get(), OPUS_SET_INBAND_FEC(1));
    // Both remembered values start at 0, which neither setter can produce after clamping, so these
    // first calls always reach Opus.
    setExpectedLoss(5);
    setQuality(quality);
}

OpusVoiceEncoder::~OpusVoiceEncoder() = default;

int OpusVoiceEncoder::bitrateForQuality(int quality)
{
    const int q = std::clamp(quality, 1, 100);
    // Multiplying before the integer division keeps the slope: quality 40 gives 16000 + 312000 /
    // 79 = 19949, and quality 90 gives 28000 on the steeper second part.
    if (q <= 80)
        return 16000 + (q - 1) * 8000 / 79;
    return 24000 + (q - 80) * 8000 / 20;
}

void OpusVoiceEncoder::setQuality(int quality)
{
    const int rate = bitrateForQuality(quality);
    if (!m_encoder || rate == m_bitrate)
        return;
    m_bitrate = rate;
    opus_encoder_ctl(m_encoder.get(), OPUS_SET_BITRATE(rate));
}

void OpusVoiceEncoder::setExpectedLoss(int percent)
{
    const int loss = std::clamp(percent, 5, 25);
    if (!m_encoder || loss == m_expectedLoss)
        return;
    m_expectedLoss = loss;
    opus_encoder_ctl(m_encoder.get(), OPUS_SET_PACKET_LOSS_PERC(loss));
}

void OpusVoiceEncoder::reset()
{
    // OPUS_RESET_STATE keeps the settings (bit rate, FEC, loss).
    if (m_encoder)
        opus_encoder_ctl(m_encoder.get(), OPUS_RESET_STATE);
}

QByteArray OpusVoiceEncoder::encode(const qint16 *frame)
{
    if (!m_encoder)
        return {};
    // Left uninitialized because opus_encode fills it; truncate() then cuts it to the n bytes
    // written.
    QByteArray out(MaxPayloadBytes, Qt::Uninitialized);
    const int n = opus_encode(m_encoder.get(), frame, VoiceAudioFormat::FrameSamples,
                              reinterpret_cast<unsigned char *>(out.data()), MaxPayloadBytes);
    if (n < 0)
        return {};
    out.truncate(n);
    return out;
}
