// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/audio/playervolume.h"

#include <QString>

class QSettings;

/// Each participant's volume and mute, remembered by user name in the "VoiceVolumes"
/// group (under the name, percent-encoded: "Volume" 0-200 and "Muted"), so it applies
/// again whenever that name joins. An unknown name is 100 %, not muted.
namespace VoiceVolumes {
PlayerVolume load(QSettings &store, const QString &name);
void save(QSettings &store, const QString &name, const PlayerVolume &volume);
/// load() and save() on the program's store.
PlayerVolume load(const QString &name);
void save(const QString &name, const PlayerVolume &volume);
} // namespace VoiceVolumes
