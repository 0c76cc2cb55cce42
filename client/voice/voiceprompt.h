// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

/// How the voice session tells the user something and runs the audio setup: the
/// voice window with message boxes and the setup dialog, a test with a script. The
/// answers arrive later, through the callbacks.
class VoicePrompt
{
public:
    enum class SetupOutcome { AlreadyOpen, Cancelled, Done };
    virtual ~VoicePrompt() = default;
    /// A message box with the information icon; `closed` runs once it is confirmed.
    virtual void inform(const QString &title, const QString &text, std::function<void()> closed) = 0;
    /// The audio setup dialog; `done` runs with how it ended.
    virtual void runAudioSetup(std::function<void(SetupOutcome)> done) = 0;
};
