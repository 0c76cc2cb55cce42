// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/voice/audio/playervolume.h"

#include <QMenu>

class QLabel;
class QSlider;

/// The context menu of a voice window row. Another participant's row: a volume slider
/// 0-200 % and "Stumm"; the own row: "Mikrofon stumm". It only reports; the window
/// passes the changes to its session. It deletes itself when closed.
class VoiceRowMenu : public QMenu
{
    Q_OBJECT
public:
    /// Another participant's row with its current volume.
    VoiceRowMenu(const QString &name, const PlayerVolume &volume, QWidget *parent);
    /// The own row with the microphone's mute.
    VoiceRowMenu(bool microphoneMuted, QWidget *parent);

signals:
    void volumeChanged(const PlayerVolume &volume);
    void microphoneMuteToggled(bool muted);

private:
    void showPercent(int percent);

    PlayerVolume m_volume;
    QSlider *m_slider = nullptr;
    QLabel *m_label = nullptr;
};
