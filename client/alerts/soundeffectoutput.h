// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/alerts/soundoutput.h"

#include <QObject>
#include <QPointer>

class QSoundEffect;

/// Plays alert sounds through QSoundEffect, one at a time: a new sound stops the
/// one playing. The effect is made on the first sound, so a program that plays
/// nothing never opens the sound output.
class SoundEffectOutput : public QObject, public SoundOutput
{
    Q_OBJECT
public:
    explicit SoundEffectOutput(QObject *parent = nullptr);
    ~SoundEffectOutput() override;

    void play(const QString &path) override;

private:
    QPointer<QSoundEffect> m_effect;
};
