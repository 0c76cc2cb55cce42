// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The voice client's audio path without devices, driven one 20 ms frame at a time:
//   capture -> record gain -> echo canceller, preprocessor -> level, voice activation
//   -> Opus -> packetReady
//   receivePacket -> per-player jitter buffer -> Opus (FEC, concealment) -> per-player
//   level and volume -> mix -> playback gain -> renderPlayback (and the canceller's reference)
// Not thread-safe: VoiceAudio runs it in its audio thread, tests call it directly.
#include "platform/voice/audio/echocanceller.h"
#include "platform/voice/audio/opusencoder.h"
#include "platform/voice/audio/playervolume.h"
#include "platform/voice/audio/remotetalker.h"
#include "platform/voice/audio/voiceactivity.h"
#include "platform/voice/audio/voiceconfig.h"
#include "platform/voice/audio/voicepacket.h"
#include "platform/voice/audio/voiceprocessing.h"

#include <QObject>
#include <map>
#include <memory>

class AudioEngine : public QObject
{
    Q_OBJECT
public:
    /// Remote players beyond this many are ignored (the room holds ten).
    static constexpr int MaxTalkers = 16;

    explicit AudioEngine(QObject *parent = nullptr);
    ~AudioEngine() override;

    VoiceConfig config() const { return m_config; }
    /// Applies from the next frame; fields are pulled into their ranges.
    void setConfig(const VoiceConfig &config);

    /// One microphone frame of 960 samples; may emit packetReady.
    void processCapture(const qint16 *frame);
    /// One frame from a remote player (player ids come from the transport).
    void receivePacket(quint32 player, const VoicePacket &packet);
    /// The player left: its audio ends, and a player still speaking is reported silent.
    void removePlayer(quint32 player);
    /// One loudspeaker frame of 960 samples: every player mixed, playback gain applied.
    void renderPlayback(qint16 *frame);
    VoiceProcessing processing() const { return m_canceller.processing(); }
    /// Echo cancelling and noise suppression on the microphone; from the next frame.
    void setProcessing(const VoiceProcessing &processing) { m_canceller.setProcessing(processing); }
    /// One player's volume (kept until the player is removed, also before its first frame).
    void setPlayerVolume(quint32 player, const PlayerVolume &volume);
    PlayerVolume playerVolume(quint32 player) const;
    /// A muted microphone sends nothing: its frames count as silence (a running spurt
    /// ends with its hold time and the flagged last frame).
    void setMicrophoneMuted(bool muted) { m_microphoneMuted = muted; }
    bool isMicrophoneMuted() const { return m_microphoneMuted; }
    /// Mixes a 1 kHz tone at -12 dBFS into the playback (the audio setup's test tone).
    void setTestTone(bool on) { m_testTone = on; }

    bool isRecording() const { return m_activity.isSpeaking(); }
    /// The loss measured on what arrives, in percent (the encoder's FEC follows it).
    double measuredLossPercent() const { return m_loss * 100.0; }
    int encoderBitrate() const { return m_encoder.bitrate(); }
    int encoderExpectedLoss() const { return m_encoder.expectedLoss(); }

signals:
    void packetReady(const VoicePacket &packet);
    void recordStarted();
    void recordStopped();
    void playerVoiceStarted(quint32 player);
    void playerVoiceStopped(quint32 player);
    /// Every 20 ms: the level (0-100) of the last microphone frame after the record gain,
    /// the echo canceller and the preprocessor (what voice activation judges).
    void inputLevelMeasured(int level);
    /// A remote player's level (0-100) of its decoded stream, before its volume; sent
    /// when it changes from one 20 ms frame to the next (0 once it is silent).
    void playerLevelMeasured(quint32 player, int level);
    /// Every 20 ms: the level (0-100) of the last loudspeaker frame after the playback gain.
    void outputLevelMeasured(int level);

private:
    VoiceConfig m_config;
    OpusVoiceEncoder m_encoder;
    VoiceActivity m_activity;
    quint32 m_sequence = 0;
    std::map<quint32, std::unique_ptr<RemoteTalker>> m_talkers;
    EchoCanceller m_canceller;
    std::map<quint32, PlayerVolume> m_volumes;
    std::map<quint32, int> m_playerLevels;
    bool m_microphoneMuted = false;
    double m_loss = 0.0;
    bool m_testTone = false;
    quint32 m_tonePhase = 0;
};
