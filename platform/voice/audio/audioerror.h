// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why the audio devices could not start (or stopped): a number and a German text, for
// the voice window's "Could not start ..." message.
#include <QString>

enum class AudioError {
    NoMicrophone = 1,
    NoLoudspeaker = 2,
    MicrophoneFailed = 3,
    LoudspeakerFailed = 4,
    FormatUnsupported = 5,
};

inline QString audioErrorText(AudioError error)
{
    switch (error) {
    case AudioError::NoMicrophone:
        return QStringLiteral("Kein Mikrofon gefunden.");
    case AudioError::NoLoudspeaker:
        return QStringLiteral("Kein Lautsprecher gefunden.");
    case AudioError::MicrophoneFailed:
        return QStringLiteral("Das Mikrofon konnte nicht geöffnet werden.");
    case AudioError::LoudspeakerFailed:
        return QStringLiteral("Der Lautsprecher konnte nicht geöffnet werden.");
    case AudioError::FormatUnsupported:
        return QStringLiteral("Das Gerät kann 48 kHz mono nicht aufnehmen oder wiedergeben.");
    }
    return {};
}
