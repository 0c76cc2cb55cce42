// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The microphone's clean-up in the audio thread: speexdsp's echo canceller with the
// loudspeaker's mix as its reference, then its preprocessor (noise suppression and the
// residual echo the canceller leaves). Frame-aligned: every rendered loudspeaker frame
// is queued, and each microphone frame is cancelled against the oldest queued one, so
// the reference always leads the echo by the devices' own latency, which the filter
// (80 ms) covers. Not thread-safe: capture and playback run in one thread.
#include "platform/voice/audio/voiceprocessing.h"

#include <QtGlobal>
#include <deque>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

class EchoCanceller
{
public:
    /// Filter length of the canceller: the longest loudspeaker-to-microphone path it learns
    /// beyond the devices' lead. Shorter learns faster: on the echo rig 80 ms took out
    /// 23-28 dB within 6 s of talking over it, 100 ms 18-26 dB, 150-250 ms 14-24 dB.
    static constexpr int FilterMs = 80;
    /// Canceller and preprocessor work on 5 ms blocks of each frame.
    static constexpr int BlockSamples = 240;
    /// Reference frames kept beyond this many are the oldest and dropped (the two
    /// device clocks drift, or the microphone stopped).
    static constexpr int MaxQueuedFrames = 8;

    EchoCanceller();
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller &) = delete;
    EchoCanceller &operator=(const EchoCanceller &) = delete;

    VoiceProcessing processing() const { return m_processing; }
    /// Applies from the next frame; turning the canceller on starts it learning afresh.
    void setProcessing(const VoiceProcessing &processing);

    /// One loudspeaker frame (960 samples) as it goes to the device.
    void playback(const qint16 *frame);
    /// One microphone frame (960 samples), cleaned in place.
    void capture(qint16 *frame);

private:
    void configurePreprocessor();

    VoiceProcessing m_processing;
    SpeexEchoState_ *m_echo = nullptr;
    SpeexPreprocessState_ *m_preprocess = nullptr;
    std::deque<std::vector<qint16>> m_reference;
    std::vector<qint16> m_silence;
    std::vector<qint16> m_out;
};
