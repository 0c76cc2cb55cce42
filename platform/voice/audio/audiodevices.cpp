// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/audiodevices.h"

#include <QMediaDevices>

namespace {
// Lists the audio devices and picks one by id, asking Qt for the current lists on each call and
// caching nothing. Listing and picking both leave out inputs that isMonitor() recognises, so an id
// left over from elsewhere cannot select one either. Outputs skip that test.
QList<AudioDeviceInfo> describe(const QList<QAudioDevice> &devices)
{
    QList<AudioDeviceInfo> out;
    for (const QAudioDevice &d : devices) {
        if (d.mode() == QAudioDevice::Input && AudioDevices::isMonitor(d))
            continue;
        out.append({d.id(), d.description(), d.isDefault()});
    }
    return out;
}

std::optional<QAudioDevice> find(const QList<QAudioDevice> &devices, const QAudioDevice &fallback, const QByteArray &id)
{
    if (id.isEmpty()) {
        // When the default input is a monitor the answer is nothing; no other microphone is chosen
        // in its place.
        if (fallback.isNull() || (fallback.mode() == QAudioDevice::Input && AudioDevices::isMonitor(fallback)))
            return std::nullopt;
        return fallback;
    }
    for (const QAudioDevice &d : devices) {
        if (d.id() == id && !(d.mode() == QAudioDevice::Input && AudioDevices::isMonitor(d)))
            return d;
    }
    return std::nullopt;
}
} // namespace

namespace AudioDevices {

// Judges by name alone: an id such as "sink1.monitor" matches, whatever the description says.
bool isMonitor(const QAudioDevice &device)
{
    // PulseAudio and PipeWire name a sink's monitor "<sink>.monitor".
    return device.id().endsWith(".monitor") || device.description().startsWith(QLatin1String("Monitor of "));
}

QList<AudioDeviceInfo> microphones()
{
    return describe(QMediaDevices::audioInputs());
}

QList<AudioDeviceInfo> loudspeakers()
{
    return describe(QMediaDevices::audioOutputs());
}

std::optional<QAudioDevice> microphone(const QByteArray &id)
{
    return find(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), id);
}

std::optional<QAudioDevice> loudspeaker(const QByteArray &id)
{
    return find(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), id);
}

} // namespace AudioDevices
