// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/settings.h"

#include <QString>

class Attention;
class SoundOutput;

/// The client's alerts: the four sounds by number, and what a shown chat message
/// sets off (the message sound and the window flash) as the four options say.
/// Reads the options in memory at every call, so a change in the options dialog
/// counts from the next message on.
class Alerts
{
public:
    /// The sound selectors. Only MessageSound follows the options; the callers of
    /// the other three play them whatever the options say.
    static constexpr int FileOfferSound = 0; ///< "file_voice.wav": a file offer is shown
    static constexpr int NudgeSound = 1;     ///< "nudge.wav": a nudge arrived or was sent
    static constexpr int OnlineSound = 2;    ///< "online.wav": somebody came online
    static constexpr int MessageSound = 3;   ///< "send.wav": after a shown message

    /// `dataFolder` holds Sounds/. All four objects must outlive the alerts.
    Alerts(const Settings &settings, const QString &dataFolder, SoundOutput &output, Attention &attention);

    /// <dataFolder>/Sounds/<file>; for any other selector the Sounds folder itself,
    /// which is no file, so nothing plays.
    static QString soundPath(const QString &dataFolder, int selector);

    /// Plays the selector's file when it exists; a missing file stays silent.
    /// True when the sound was started.
    bool playAlertSound(int selector);

    /// After a chat message, a received private message or the echo of one's own
    /// was shown (and after each file-transfer notice): the message sound unless
    /// Sound is off or SoundLimited holds it back while the program is active, then
    /// the flash unless Flash is off or FlashLimited holds it back likewise. A
    /// missing sound file does not stop the flash.
    void alertAfterMessage();

private:
    const Settings &m_settings;
    QString m_dataFolder;
    SoundOutput &m_output;
    Attention &m_attention;
};
