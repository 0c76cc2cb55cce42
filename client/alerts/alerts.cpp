// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/alerts/alerts.h"

#include "client/alerts/attention.h"
#include "client/alerts/soundoutput.h"
#include "shared/files.h"

Alerts::Alerts(const Settings &settings, const QString &dataFolder, SoundOutput &output, Attention &attention)
    : m_settings(settings), m_dataFolder(dataFolder), m_output(output), m_attention(attention)
{
}

QString Alerts::soundPath(const QString &dataFolder, int selector)
{
    QString path = dataFolder + QStringLiteral("/Sounds/");
    switch (selector) {
    case FileOfferSound:
        return path + QStringLiteral("file_voice.wav");
    case NudgeSound:
        return path + QStringLiteral("nudge.wav");
    case OnlineSound:
        return path + QStringLiteral("online.wav");
    case MessageSound:
        return path + QStringLiteral("send.wav");
    default:
        return path;
    }
}

bool Alerts::playAlertSound(int selector)
{
    const QString path = soundPath(m_dataFolder, selector);
    if (!fileExists(path))
        return false;
    m_output.play(path);
    return true;
}

void Alerts::alertAfterMessage()
{
    // Both limits ask the same question: is the user working in the program now?
    // The sound limit thus plays the sound only while the program is in the
    // background, as the flash limit does.
    if (m_settings.sound && !(m_settings.soundLimited && m_attention.isAppActive()))
        playAlertSound(MessageSound);
    if (m_settings.flash && !(m_settings.flashLimited && m_attention.isAppActive()))
        m_attention.flashMainWindow();
}
