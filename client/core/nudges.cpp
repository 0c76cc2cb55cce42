// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/nudges.h"

#include "client/core/messageprompt.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

Nudges::Nudges(Hooks hooks, MessagePrompt *prompt) : m_hooks(std::move(hooks)), m_prompt(prompt) {}

QString Nudges::toSelfText()
{
    return QStringLiteral("Sie können keinen 'Nudge' an sich selbst senden");
}

QString Nudges::receivedText(const QString &sender, bool senderIsAdmin)
{
    return sender + (senderIsAdmin ? QStringLiteral(" (Administrator)") : QString())
           + QStringLiteral(" hat Ihnen einen 'Nudge' gesendet");
}

QString Nudges::sentText(const QString &recipient)
{
    return QStringLiteral("Sie haben einen 'Nudge' an ") + recipient + QStringLiteral(" gesendet");
}

bool Nudges::sendNudge(const QString &selectedName)
{
    if (selectedName.isEmpty())
        return false;
    if (m_ownName && selectedName == m_ownName()) {
        if (m_prompt)
            m_prompt->tell(toSelfText(), MessagePrompt::Icon::Information);
        return false;
    }
    if (m_hooks.send)
        m_hooks.send(Wire::join({QLatin1String(MessageWord::Nudge), selectedName}));
    return true;
}

void Nudges::nudgeReceived(const QString &sender, bool senderIsAdmin)
{
    if (m_hooks.appendNotice)
        m_hooks.appendNotice(receivedText(sender, senderIsAdmin));
    if (m_hooks.playSound)
        m_hooks.playSound(NudgeSound);
    if (m_hooks.shakeWindow)
        m_hooks.shakeWindow();
}

void Nudges::nudgeSent(const QString &recipient)
{
    if (m_hooks.playSound)
        m_hooks.playSound(NudgeSound);
    if (m_hooks.appendNotice)
        m_hooks.appendNotice(sentText(recipient));
    if (m_hooks.shakeWindow)
        m_hooks.shakeWindow();
}
