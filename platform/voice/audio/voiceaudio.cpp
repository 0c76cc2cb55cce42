// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/voiceaudio.h"
#include "platform/voice/audio/audiodevices.h"
#include "platform/voice/audio/audioerror.h"
#include "platform/voice/audio/audioworker.h"

// Runs the audio engine in a thread of its own and gives the owner's thread a plain interface to
// it. Calls are posted to the worker's event loop as lambdas and run there in the order they were
// posted; the engine's signals come back queued. Only m_config is kept under a lock, while
// m_running belongs to the owner's thread and follows the outcomes the worker reports.
VoiceAudio::VoiceAudio(QObject *parent) : QObject(parent), m_worker(new AudioWorker)
{
    // A queued signal copies its arguments through the metatype system, so the packet type is
    // registered before the thread starts.
    qRegisterMetaType<VoicePacket>();
    m_thread.setObjectName(QStringLiteral("VoiceAudio"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);

    // Cross-thread signal to signal: queued into the owner's thread.
    AudioEngine *engine = m_worker->engine();
    connect(engine, &AudioEngine::packetReady, this, &VoiceAudio::packetReady);
    connect(engine, &AudioEngine::recordStarted, this, &VoiceAudio::recordStarted);
    connect(engine, &AudioEngine::recordStopped, this, &VoiceAudio::recordStopped);
    connect(engine, &AudioEngine::playerVoiceStarted, this, &VoiceAudio::playerVoiceStarted);
    connect(engine, &AudioEngine::playerVoiceStopped, this, &VoiceAudio::playerVoiceStopped);
    connect(engine, &AudioEngine::inputLevelMeasured, this, &VoiceAudio::inputLevelMeasured);
    connect(engine, &AudioEngine::outputLevelMeasured, this, &VoiceAudio::outputLevelMeasured);
    connect(engine, &AudioEngine::playerLevelMeasured, this, &VoiceAudio::playerLevelMeasured);
    // With this as context the lambdas run in the owner's thread, so m_running needs no lock, and
    // it is already updated when the owner's slots are called.
    connect(m_worker, &AudioWorker::started, this, [this] {
        m_running = true;
        emit started();
    });
    connect(m_worker, &AudioWorker::startFailed, this, [this](int error, const QString &text) {
        m_running = false;
        emit startFailed(error, text);
    });
    connect(m_worker, &AudioWorker::deviceFailed, this, [this](int error, const QString &text) {
        m_running = false;
        emit deviceFailed(error, text);
    });
    m_thread.start(QThread::TimeCriticalPriority);
}

VoiceAudio::~VoiceAudio()
{
    // The devices stop while the thread's event loop still runs: Qt's PulseAudio
    // streams give the loop a turn while they close, which is unsafe once the
    // thread is finishing and only deferred deletions are still served.
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
    // quit() ends the event loop and wait() blocks until the thread is done; destroying a QThread
    // that still runs would abort the program.
    m_thread.quit();
    m_thread.wait();
}

void VoiceAudio::start(const QByteArray &microphoneId, const QByteArray &loudspeakerId)
{
    // Devices are looked up here, in the thread that owns the application object.
    const auto mic = AudioDevices::microphone(microphoneId);
    const auto speaker = AudioDevices::loudspeaker(loudspeakerId);
    // When both devices are missing, the microphone is the one reported.
    if (!mic || !speaker) {
        const AudioError e = !mic ? AudioError::NoMicrophone : AudioError::NoLoudspeaker;
        // Reported like every other outcome: later, not inside the caller.
        QMetaObject::invokeMethod(
            this, [this, e] { emit startFailed(int(e), audioErrorText(e)); }, Qt::QueuedConnection);
        return;
    }
    // The engine gets the configuration in the same posted call, ahead of the devices, so the
    // first frame already uses it.
    const VoiceConfig c = config();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, c, m = *mic, s = *speaker] {
        worker->engine()->setConfig(c);
        worker->start(m, s);
    });
}

void VoiceAudio::stop()
{
    // Cleared at once, without waiting for the worker to close the devices.
    m_running = false;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); });
}

VoiceConfig VoiceAudio::config() const
{
    QMutexLocker lock(&m_configLock);
    return m_config;
}

void VoiceAudio::setConfig(const VoiceConfig &config)
{
    // Clamped before it is stored, so config() returns the values in use: a threshold of 150 reads
    // back as 99.
    const VoiceConfig c = config.clamped();
    {
        // The lock covers the assignment alone and is released before the call is posted.
        QMutexLocker lock(&m_configLock);
        m_config = c;
    }
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, c] { worker->engine()->setConfig(c); });
}

void VoiceAudio::receivePacket(quint32 player, const VoicePacket &packet)
{
    // The packet is captured by value, because the caller's reference may be gone when the lambda
    // runs.
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, player, packet] { worker->engine()->receivePacket(player, packet); });
}

void VoiceAudio::removePlayer(quint32 player)
{
    // Packets posted earlier are handled before the removal.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, player] { worker->engine()->removePlayer(player); });
}

void VoiceAudio::setTestTone(bool on)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, on] { worker->engine()->setTestTone(on); });
}

void VoiceAudio::setProcessing(const VoiceProcessing &processing)
{
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, processing] { worker->engine()->setProcessing(processing); });
}

void VoiceAudio::setPlayerVolume(quint32 player, const PlayerVolume &volume)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, player, volume] { worker->engine()->setPlayerVolume(player, volume); });
}

void VoiceAudio::setMicrophoneMuted(bool muted)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, muted] { worker->engine()->setMicrophoneMuted(muted); });
}
