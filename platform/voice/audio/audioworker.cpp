// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/audioworker.h"
#include "platform/voice/audio/audioerror.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>

#include <utility>

namespace {
constexpr int FrameBytes = VoiceAudioFormat::FrameBytes;
// About 20 ms of buffer on the way in, 30 ms on the way out.
constexpr int CaptureBufferBytes = FrameBytes;
constexpr int PlaybackBufferBytes = FrameBytes * 3 / 2;
// Each tick tops the sink's 30 ms up. Wake-ups cost more than the work here: 5 ms
// cost a third more CPU than 10; 20 ms let the sink run dry now and then.
constexpr int PlaybackTickMs = 10;

QAudioFormat voiceFormat()
{
    QAudioFormat f;
    f.setSampleRate(VoiceAudioFormat::SampleRate);
    f.setChannelCount(1);
    f.setChannelConfig(QAudioFormat::ChannelConfigMono);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}
} // namespace

AudioWorker::AudioWorker(QObject *parent) : QObject(parent), m_engine(this), m_playbackTimer(this)
{
    m_playbackTimer.setTimerType(Qt::PreciseTimer);
    m_playbackTimer.setInterval(PlaybackTickMs);
    connect(&m_playbackTimer, &QTimer::timeout, this, &AudioWorker::onPlaybackTick);
}

AudioWorker::~AudioWorker()
{
    stop();
}

void AudioWorker::start(const QAudioDevice &microphone, const QAudioDevice &loudspeaker)
{
    stop();
    const QAudioFormat format = voiceFormat();
    auto fail = [this](AudioError e) {
        stop();
        emit startFailed(int(e), audioErrorText(e));
    };
    if (microphone.isNull())
        return fail(AudioError::NoMicrophone);
    if (loudspeaker.isNull())
        return fail(AudioError::NoLoudspeaker);
    if (!microphone.isFormatSupported(format) || !loudspeaker.isFormatSupported(format))
        return fail(AudioError::FormatUnsupported);

    m_source = new QAudioSource(microphone, format, this);
    m_source->setBufferSize(CaptureBufferBytes);
    m_in = m_source->start();
    if (!m_in || m_source->error() != QAudio::NoError)
        return fail(AudioError::MicrophoneFailed);

    m_sink = new QAudioSink(loudspeaker, format, this);
    m_sink->setBufferSize(PlaybackBufferBytes);
    m_out = m_sink->start();
    if (!m_out || m_sink->error() != QAudio::NoError)
        return fail(AudioError::LoudspeakerFailed);

    connect(m_in, &QIODevice::readyRead, this, &AudioWorker::onCaptureReady);
    connect(m_source, &QAudioSource::stateChanged, this, &AudioWorker::checkDevices);
    connect(m_sink, &QAudioSink::stateChanged, this, &AudioWorker::checkDevices);
    m_playbackTimer.start();
    emit started();
}

void AudioWorker::stop()
{
    m_playbackTimer.stop();
    // Closing a stream gives this thread's event loop a turn (Qt's PulseAudio
    // backend), which may run another queued stop: the members are cleared before
    // anything closes, so nothing is stopped or deleted twice.
    QAudioSource *source = std::exchange(m_source, nullptr);
    QAudioSink *sink = std::exchange(m_sink, nullptr);
    m_in = nullptr;
    m_out = nullptr;
    m_captured.clear();
    m_playback.clear();
    if (source) {
        source->disconnect(this);
        source->stop();
        delete source;
    }
    if (sink) {
        sink->disconnect(this);
        sink->stop();
        delete sink;
    }
}

void AudioWorker::onCaptureReady()
{
    if (!m_in)
        return;
    m_captured += m_in->readAll();
    qsizetype used = 0;
    while (m_captured.size() - used >= FrameBytes) {
        m_engine.processCapture(reinterpret_cast<const qint16 *>(m_captured.constData() + used));
        used += FrameBytes;
    }
    m_captured.remove(0, used);
}

void AudioWorker::onPlaybackTick()
{
    if (!m_sink || !m_out)
        return;
    // Keep the sink's small buffer full: render a frame whenever the last one is gone.
    for (;;) {
        if (m_playback.isEmpty()) {
            if (m_sink->bytesFree() <= 0)
                return;
            m_playback.resize(FrameBytes);
            m_engine.renderPlayback(reinterpret_cast<qint16 *>(m_playback.data()));
        }
        const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_playback.size());
        if (room <= 0)
            return;
        const qint64 written = m_out->write(m_playback.constData(), room);
        if (written <= 0)
            return;
        m_playback.remove(0, written);
    }
}

void AudioWorker::checkDevices()
{
    // An underrun is normal (idle); an open or I/O error after start is a lost device.
    auto broken = [](QAudio::Error e) {
        return e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError;
    };
    if (m_source && broken(m_source->error())) {
        stop();
        emit deviceFailed(int(AudioError::MicrophoneFailed), audioErrorText(AudioError::MicrophoneFailed));
    } else if (m_sink && broken(m_sink->error())) {
        stop();
        emit deviceFailed(int(AudioError::LoudspeakerFailed), audioErrorText(AudioError::LoudspeakerFailed));
    }
}
