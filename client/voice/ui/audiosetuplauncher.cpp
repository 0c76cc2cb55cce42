// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/audiosetuplauncher.h"

#include "client/voice/ui/audiosetupdialog.h"

// Keeps at most one audio setup dialog, followed through a QPointer that turns null when the
// dialog is destroyed, so open() can tell whether to raise the live one or create and start
// another.
AudioSetupLauncher::AudioSetupLauncher(QObject *parent) : QObject(parent) {}

AudioSetupLauncher::~AudioSetupLauncher()
{
    // If the dialog has already gone, the pointer is null and this does nothing.
    delete m_dialog.data();
}

AudioSetupDialog *AudioSetupLauncher::dialog() const
{
    return m_dialog.data();
}

void AudioSetupLauncher::open(QWidget *owner, const VoiceConfig &levels,
                              std::function<void(VoicePrompt::SetupOutcome)> done)
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        if (done)
            done(VoicePrompt::SetupOutcome::AlreadyOpen);
        return;
    }
    auto *dialog = new AudioSetupDialog(levels, owner);
    m_dialog = dialog;
    if (done) {
        connect(dialog, &QDialog::finished, this, [done](int result) {
            done(result == QDialog::Accepted ? VoicePrompt::SetupOutcome::Done : VoicePrompt::SetupOutcome::Cancelled);
        });
    }
    dialog->start();
}
