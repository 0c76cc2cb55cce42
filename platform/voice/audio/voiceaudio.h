// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The voice client's audio: microphone and loudspeaker in a thread of their own around
// the AudioEngine. Everything here is called from, and signals to, the owner's thread.
//
// Transport interface: packetReady hands out each encoded own frame (to all players);
// receivePacket takes a frame a remote player sent, removePlayer ends its audio.
#include "platform/voice/audio/playervolume.h"
#include "platform/voice/audio/voiceconfig.h"
#include "platform/voice/audio/voicepacket.h"
#include "platform/voice/audio/voiceprocessing.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QThread>

class AudioWorker;

class VoiceAudio : public QObject
{
    Q_OBJECT
public:
    explicit VoiceAudio(QObject *parent = nullptr);
    ~VoiceAudio() override;

    /// Opens the devices by id (empty = system default); the outcome arrives later as
    /// started() or startFailed(). A device that is missing or cannot start is a
    /// startFailed, never a crash. Virtual, so a test can stand in for the devices.
    virtual void start(const QByteArray &microphoneId = {}, const QByteArray &loudspeakerId = {});
    virtual void stop();
    bool isRunning() const { return m_running; }

    /// Read and written field by field by the options; a change applies from the next frame.
    VoiceConfig config() const;
    void setConfig(const VoiceConfig &config);

    virtual void receivePacket(quint32 player, const VoicePacket &packet);
    void removePlayer(quint32 player);
    void setTestTone(bool on);

    /// Echo cancelling and noise suppression; kept across stop and start.
    virtual void setProcessing(const VoiceProcessing &processing);
    /// One remote player's volume (0-200 %, mute), kept until the player is removed.
    virtual void setPlayerVolume(quint32 player, const PlayerVolume &volume);
    virtual void setMicrophoneMuted(bool muted);

signals:
    void started();
    /// error: an AudioError number; description: German text.
    void startFailed(int error, const QString &description);
    void deviceFailed(int error, const QString &description);
    void packetReady(const VoicePacket &packet);
    void recordStarted();
    void recordStopped();
    void playerVoiceStarted(quint32 player);
    void playerVoiceStopped(quint32 player);
    void inputLevelMeasured(int level);
    void outputLevelMeasured(int level);
    /// A remote player's decoded level (0-100), when it changes.
    void playerLevelMeasured(quint32 player, int level);

private:
    QThread m_thread;
    AudioWorker *m_worker = nullptr; ///< lives in m_thread, deleted when it finishes
    mutable QMutex m_configLock;
    VoiceConfig m_config;
    bool m_running = false;
};
