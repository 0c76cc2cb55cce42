// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/voice/voiceprompt.h"
#include "platform/voice/audio/voiceconfig.h"

#include <QObject>
#include <QPointer>
#include <functional>

class AudioSetupDialog;
class QWidget;

/// The one audio setup dialog of the program, from the menu or from the voice
/// window's start: a second request while it is open finds it open.
class AudioSetupLauncher : public QObject
{
    Q_OBJECT
public:
    explicit AudioSetupLauncher(QObject *parent = nullptr);
    ~AudioSetupLauncher() override;

    /// `levels` for its meter; `done` (may be empty) hears how it ended.
    void open(QWidget *owner, const VoiceConfig &levels, std::function<void(VoicePrompt::SetupOutcome)> done = {});
    AudioSetupDialog *dialog() const;

private:
    QPointer<AudioSetupDialog> m_dialog;
};
