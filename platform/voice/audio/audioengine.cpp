// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/audioengine.h"
#include "platform/voice/audio/audiolevels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Moves voice through the engine in frames of N samples. processCapture() turns a microphone frame
// into a level and, while voice activation allows, a packet; receivePacket() hands packets to one
// RemoteTalker per player, and renderPlayback() draws a frame from each and mixes them. The
// directions meet in renderPlayback(), which gives the canceller its reference and the encoder its
// expected loss.
constexpr int N = VoiceAudioFormat::FrameSamples;
// The measured loss follows the last few seconds of frames.
constexpr double LossSmoothing = 0.01;
constexpr double Pi = 3.14159265358979323846;
} // namespace

// m_encoder reads m_config here, so m_config must stay declared before it.
AudioEngine::AudioEngine(QObject *parent) : QObject(parent), m_encoder(m_config.quality) {}

AudioEngine::~AudioEngine() = default;

void AudioEngine::setConfig(const VoiceConfig &config)
{
    const VoiceConfig c = config.clamped();
    if (c.quality != m_config.quality) {
        m_encoder.setQuality(c.quality);
        for (auto &[id, talker] : m_talkers)
            talker->setQuality(c.quality);
    }
    m_config = c;
}

void AudioEngine::processCapture(const qint16 *input)
{
    std::array<qint16, N> frame;
    std::copy(input, input + N, frame.begin());
    // A muted frame is zeroed, not skipped, so the canceller, the level signal and voice
    // activation keep running.
    if (m_microphoneMuted)
        frame.fill(0);
    else
        AudioLevels::applyGain(frame.data(), N, AudioLevels::gainFromVolume(m_config.recordVolume));
    m_canceller.capture(frame.data());
    const int level = AudioLevels::levelFromPeak(AudioLevels::peakOf(frame.data(), N));
    emit inputLevelMeasured(level);

    // Counts unsent frames too: after packets 10 and 11 and 50 silent frames, the next packet is
    // 62.
    const quint32 sequence = m_sequence++;
    const VoiceActivity::Decision d = m_activity.feed(level, m_config.threshold);
    if (!d.send)
        return;
    if (d.started) {
        // Each spurt starts with a fresh encoder, free of the previous one's state.
        m_encoder.reset();
        emit recordStarted();
    }
    VoicePacket packet;
    packet.sequence = sequence;
    packet.flags = d.last ? VoiceFlagLastFrame : 0;
    packet.payload = m_encoder.encode(frame.data());
    if (!packet.payload.isEmpty())
        emit packetReady(packet);
    if (d.last)
        emit recordStopped();
}

void AudioEngine::receivePacket(quint32 player, const VoicePacket &packet)
{
    auto found = m_talkers.find(player);
    if (found == m_talkers.end()) {
        if (int(m_talkers.size()) >= MaxTalkers)
            return;
        found = m_talkers.emplace(player, std::make_unique<RemoteTalker>(m_config.quality)).first;
    }
    found->second->put(packet);
}

void AudioEngine::removePlayer(quint32 player)
{
    const auto found = m_talkers.find(player);
    if (found == m_talkers.end())
        return;
    // Read before the erase destroys the talker; the signal follows once the player is gone.
    const bool wasSpeaking = found->second->isSpeaking();
    m_talkers.erase(found);
    m_volumes.erase(player);
    m_playerLevels.erase(player);
    if (wasSpeaking)
        emit playerVoiceStopped(player);
}

void AudioEngine::setPlayerVolume(quint32 player, const PlayerVolume &volume)
{
    if (player != 0)
        m_volumes[player] = volume.clamped();
}

PlayerVolume AudioEngine::playerVolume(quint32 player) const
{
    const auto found = m_volumes.find(player);
    return found == m_volumes.end() ? PlayerVolume() : found->second;
}

void AudioEngine::renderPlayback(qint16 *out)
{
    std::array<qint32, N> mix{};
    std::array<qint16, N> frame;
    // Signals go out while this loop walks the map, so a directly connected slot must not remove a
    // player.
    for (auto &[player, talker] : m_talkers) {
        const RemoteTalker::Output o = talker->render(frame.data());
        if (o.started)
            emit playerVoiceStarted(player);
        const int level = o.audible ? AudioLevels::levelFromPeak(AudioLevels::peakOf(frame.data(), N)) : 0;
        // A new entry starts at 0, so a player who is still silent sends no level.
        int &shown = m_playerLevels[player];
        if (level != shown) {
            shown = level;
            emit playerLevelMeasured(player, level);
        }
        if (o.audible) {
            const auto volume = m_volumes.find(player);
            if (volume != m_volumes.end())
                volume->second.apply(frame.data(), N);
            for (int i = 0; i < N; ++i)
                mix[i] += frame[i];
        }
        // One average for all players, moved only by expected frames: from 0, a lost frame gives
        // 0.01 and a received one then 0.0099.
        if (o.expected)
            m_loss += LossSmoothing * ((o.lost ? 1.0 : 0.0) - m_loss);
        if (o.stopped)
            emit playerVoiceStopped(player);
    }
    m_encoder.setExpectedLoss(int(std::lround(m_loss * 100.0)));

    if (m_testTone) {
        // 1 kHz at 48 kHz repeats every 48 samples; -12 dBFS peak.
        constexpr double Amplitude = 32768.0 * 0.2512;
        // The phase runs on across frames, so the tone has no jump at their edges.
        for (int i = 0; i < N; ++i, ++m_tonePhase)
            mix[i] += qint32(std::lround(Amplitude * std::sin(2.0 * Pi * (m_tonePhase % 48) / 48.0)));
    }

    const double gain = AudioLevels::gainFromVolume(m_config.playbackVolume);
    for (int i = 0; i < N; ++i) {
        const long v = gain == 1.0 ? mix[i] : std::lround(mix[i] * gain);
        // Clamped only after summing in 32 bits: two samples of 30000 give 32767 instead of
        // wrapping to -5536.
        out[i] = qint16(std::clamp(v, -32768L, 32767L));
    }
    // The reference is the finished frame, with gain, clamping and test tone, as the loudspeaker
    // gets it.
    m_canceller.playback(out);
    emit outputLevelMeasured(AudioLevels::levelFromPeak(AudioLevels::peakOf(out, N)));
}
