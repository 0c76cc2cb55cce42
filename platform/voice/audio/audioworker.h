// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio thread's side of VoiceAudio: owns the devices and the engine, cuts the
// microphone stream into 20 ms frames and keeps the loudspeaker's buffer filled.
#include "platform/voice/audio/audioengine.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QTimer>

class QAudioSink;
class QAudioSource;
class QIODevice;

class AudioWorker : public QObject
{
    Q_OBJECT
public:
    explicit AudioWorker(QObject *parent = nullptr);
    ~AudioWorker() override;

    AudioEngine *engine() { return &m_engine; }

    /// Starts both devices; reports started() or startFailed(). Runs in the audio thread.
    void start(const QAudioDevice &microphone, const QAudioDevice &loudspeaker);
    void stop();

signals:
    void started();
    void startFailed(int error, const QString &description);
    /// A running device stopped working (unplugged, server gone).
    void deviceFailed(int error, const QString &description);

private:
    void onCaptureReady();
    void onPlaybackTick();
    void checkDevices();

    AudioEngine m_engine;
    QAudioSource *m_source = nullptr;
    QAudioSink *m_sink = nullptr;
    QIODevice *m_in = nullptr;
    QIODevice *m_out = nullptr;
    QByteArray m_captured;
    QByteArray m_playback; ///< rendered, not yet taken by the sink
    QTimer m_playbackTimer;
};
