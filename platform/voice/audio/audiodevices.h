// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine's microphones and loudspeakers, chosen by id. A monitor source (what a
// sound card plays, offered as an input) is never a microphone. Call from the thread
// that owns the application object.
#include <QAudioDevice>
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct AudioDeviceInfo
{
    QByteArray id;
    QString description;
    bool isDefault = false;
};

namespace AudioDevices {
QList<AudioDeviceInfo> microphones();
QList<AudioDeviceInfo> loudspeakers();
/// The device with this id; an empty id is the system default. Nothing when it does
/// not exist (or is a monitor).
std::optional<QAudioDevice> microphone(const QByteArray &id);
std::optional<QAudioDevice> loudspeaker(const QByteArray &id);
bool isMonitor(const QAudioDevice &device);
} // namespace AudioDevices
