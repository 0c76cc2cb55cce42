// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/audio/voiceprocessing.h"

class QSettings;

/// "Echo unterdrücken" and "Rauschen unterdrücken" of the audio setup, kept in the
/// "Voice" group as "EchoCancel" and "NoiseSuppression" ("true"/"false"); both on
/// when absent (a laptop without a headset is the case they are for).
namespace AudioProcessingChoice {
VoiceProcessing load(QSettings &store);
void save(QSettings &store, const VoiceProcessing &processing);
/// load() and save() on the program's store.
VoiceProcessing load();
void save(const VoiceProcessing &processing);
} // namespace AudioProcessingChoice
