// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/voice/audiodevicechoice.h"
#include "platform/voice/audio/voiceconfig.h"
#include "platform/voice/audio/voiceprocessing.h"

#include <QDialog>
#include <memory>

class LevelMeter;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class VoiceAudio;

/// The audio setup: choose the microphone and the loudspeaker, watch the microphone's
/// level against the threshold, play a test tone on the loudspeaker, switch echo
/// cancelling and noise suppression (heard at once on the meter). OK stores the
/// choices for the voice window's next start. It runs its own audio while open.
/// Without a microphone or a loudspeaker it says so and closes.
class AudioSetupDialog : public QDialog
{
    Q_OBJECT
public:
    /// `levels`: the record volume (for the meter) and the threshold (the mark).
    explicit AudioSetupDialog(const VoiceConfig &levels, QWidget *parent = nullptr);
    ~AudioSetupDialog() override;

    /// Shows the dialog, not modal, and starts the devices.
    void start();
    AudioDeviceChoice choice() const;
    VoiceProcessing processing() const;

public slots:
    void accept() override;
    void done(int result) override;

private:
    void restartAudio();
    void fillDevices();

    VoiceConfig m_levels;
    std::unique_ptr<VoiceAudio> m_audio;
    QComboBox *m_cboMicrophone = nullptr;
    QComboBox *m_cboLoudspeaker = nullptr;
    LevelMeter *m_meter = nullptr;
    QPushButton *m_cmdTestTone = nullptr;
    QCheckBox *m_chkEcho = nullptr;
    QCheckBox *m_chkNoise = nullptr;
    QLabel *m_lblStatus = nullptr;
};
