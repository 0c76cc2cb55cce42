// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/echocanceller.h"
#include "platform/voice/audio/voicepacket.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>

namespace {
constexpr int N = VoiceAudioFormat::FrameSamples;
constexpr int Rate = VoiceAudioFormat::SampleRate;
constexpr int FilterSamples = EchoCanceller::FilterMs * Rate / 1000;
// Both run on 5 ms blocks: with 20 ms blocks the canceller learned a long path too slowly
// (about 15 dB less echo after 6 s of talking over it, against 22 dB), and the
// preprocessor's residual-echo estimate must come in the canceller's block size.
constexpr int Block = EchoCanceller::BlockSamples;
static_assert(N % Block == 0);
}

EchoCanceller::EchoCanceller() : m_silence(N), m_out(N) {}

EchoCanceller::~EchoCanceller()
{
    if (m_preprocess)
        speex_preprocess_state_destroy(m_preprocess);
    if (m_echo)
        speex_echo_state_destroy(m_echo);
}

void EchoCanceller::setProcessing(const VoiceProcessing &processing)
{
    if (processing == m_processing)
        return;
    const bool echoWasOn = m_processing.echoCancel;
    m_processing = processing;
    if (processing.echoCancel && !echoWasOn) {
        if (m_echo)
            speex_echo_state_reset(m_echo);
        else
            m_echo = speex_echo_state_init(Block, FilterSamples);
        spx_int32_t rate = Rate;
        speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        m_reference.clear();
    }
    if (!processing.echoCancel)
        m_reference.clear();
    if ((processing.echoCancel || processing.noiseSuppression) && !m_preprocess)
        m_preprocess = speex_preprocess_state_init(Block, Rate);
    configurePreprocessor();
}

void EchoCanceller::configurePreprocessor()
{
    if (!m_preprocess)
        return;
    spx_int32_t denoise = m_processing.noiseSuppression ? 1 : 0;
    spx_int32_t off = 0;
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
    // The level stays ours: no gain control (its detector is off by default).
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    // The residual echo is suppressed only while the canceller runs and tells it how much is left.
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, m_processing.echoCancel ? m_echo : nullptr);
}

void EchoCanceller::playback(const qint16 *frame)
{
    if (!m_processing.echoCancel)
        return;
    if (int(m_reference.size()) >= MaxQueuedFrames)
        m_reference.pop_front();
    m_reference.emplace_back(frame, frame + N);
}

void EchoCanceller::capture(qint16 *frame)
{
    if (m_processing.echoCancel && m_echo) {
        // Nothing played since the last frame: silence is the reference.
        std::fill(m_silence.begin(), m_silence.end(), qint16(0));
        const qint16 *reference = m_reference.empty() ? m_silence.data() : m_reference.front().data();
        for (int i = 0; i < N; i += Block)
            speex_echo_cancellation(m_echo, frame + i, reference + i, m_out.data() + i);
        if (!m_reference.empty())
            m_reference.pop_front();
        std::copy(m_out.begin(), m_out.end(), frame);
    }
    if (m_preprocess && (m_processing.echoCancel || m_processing.noiseSuppression)) {
        for (int i = 0; i < N; i += Block)
            speex_preprocess_run(m_preprocess, frame + i);
    }
}
