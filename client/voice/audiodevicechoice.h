// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

class QSettings;

/// The microphone and loudspeaker chosen in the audio setup, by device id; an empty
/// id (an absent key) is the system's default device. Kept in the "Voice" group
/// under "Microphone" and "Loudspeaker", written when the setup is confirmed.
struct AudioDeviceChoice
{
    QByteArray microphone;
    QByteArray loudspeaker;

    static AudioDeviceChoice load(QSettings &store);
    void save(QSettings &store) const;
    /// load() and save() on the program's store.
    static AudioDeviceChoice load();
    void save() const;
};
