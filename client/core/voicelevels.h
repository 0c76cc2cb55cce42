// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <optional>

// VoiceConfig: the four levels of the running voice client, as the options dialog
// changes them live. Units as in the settings: volumes -10000..0 (hundredths of a
// decibel), threshold 0..99, buffer quality 1..100. One struct with the audio engine.
#include "platform/voice/audio/voiceconfig.h"

/// The voice client's side of the live levels; the voice window implements it.
/// Without a voice session both calls fail and change nothing.
class VoiceLevels
{
public:
    virtual ~VoiceLevels() = default;
    /// The running client's configuration; nullopt without a voice session.
    virtual std::optional<VoiceConfig> clientConfig() const = 0;
    /// Applies from the next audio frame on; false without a session or when the
    /// client refused.
    virtual bool setClientConfig(const VoiceConfig &config) = 0;
};
