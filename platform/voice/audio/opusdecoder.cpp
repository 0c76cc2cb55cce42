// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/opusdecoder.h"
#include "platform/voice/audio/voicepacket.h"

#include <opus/opus.h>

#include <algorithm>

// Turns Opus payloads into 960-sample frames. Normal decoding, FEC recovery and concealment all go
// through run() and differ only in the payload and the FEC flag they pass. The decoder keeps its
// state from call to call, so frames must be handled in stream order until reset() clears it.
void OpusVoiceDecoder::Deleter::operator()(OpusDecoder *d) const
{
    opus_decoder_destroy(d);
}

OpusVoiceDecoder::OpusVoiceDecoder()
{
    int error = OPUS_OK;
    m_decoder.reset(opus_decoder_create(VoiceAudioFormat::SampleRate, 1, &error));
    if (error != OPUS_OK)
        m_decoder.reset();
}

OpusVoiceDecoder::~OpusVoiceDecoder() = default;

bool OpusVoiceDecoder::decode(const QByteArray &payload, qint16 *frame)
{
    return run(&payload, false, frame);
}

bool OpusVoiceDecoder::decodeFec(const QByteArray &next, qint16 *frame)
{
    return run(&next, true, frame);
}

bool OpusVoiceDecoder::conceal(qint16 *frame)
{
    return run(nullptr, false, frame);
}

bool OpusVoiceDecoder::run(const QByteArray *payload, bool fec, qint16 *frame)
{
    constexpr int n = VoiceAudioFormat::FrameSamples;
    // Can never equal n, so a missing decoder ends in the same silence as an Opus error.
    int got = -1;
    if (m_decoder) {
        // Null data with length 0 tells Opus the packet was lost, so an empty payload is concealed
        // too.
        const auto *data =
            payload && !payload->isEmpty() ? reinterpret_cast<const unsigned char *>(payload->constData()) : nullptr;
        const int len = data ? int(payload->size()) : 0;
        got = opus_decode(m_decoder.get(), data, len, frame, n, fec ? 1 : 0);
    }
    if (got != n) {
        // A frame of another length (or an error) would shift the stream: silence instead.
        std::fill(frame, frame + n, qint16(0));
        return false;
    }
    return true;
}

void OpusVoiceDecoder::reset()
{
    if (m_decoder)
        opus_decoder_ctl(m_decoder.get(), OPUS_RESET_STATE);
}
