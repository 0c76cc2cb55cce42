// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/alerts/soundeffectoutput.h"

#include <QSoundEffect>
#include <QUrl>

SoundEffectOutput::SoundEffectOutput(QObject *parent) : QObject(parent) {}

SoundEffectOutput::~SoundEffectOutput() = default;

void SoundEffectOutput::play(const QString &path)
{
    if (!m_effect)
        m_effect = new QSoundEffect(this);
    // Stopping first cuts the earlier sound off even when the same file plays again.
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(path));
    // A sound still loading starts as soon as it is loaded.
    m_effect->play();
}
