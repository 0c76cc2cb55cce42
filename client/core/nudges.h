// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class MessagePrompt;

/// Sending and receiving nudges: the checks before "nudge|<name>" goes out, and the
/// notice, sound and window shake when one arrives or is confirmed. The window
/// supplies what it does through hooks.
class Nudges
{
public:
    static constexpr int NudgeSound = 1;

    struct Hooks
    {
        std::function<void(const QString &message)> send;
        std::function<void(const QString &text)> appendNotice; ///< grey, bold, italic
        std::function<void(int sound)> playSound;
        std::function<void()> shakeWindow;
    };

    /// Asked for the own name at each send (the chat session knows it).
    using NameSource = std::function<QString()>;

    Nudges(Hooks hooks, MessagePrompt *prompt);

    void setOwnNameSource(NameSource ownName) { m_ownName = std::move(ownName); }
    void setPrompt(MessagePrompt *prompt) { m_prompt = prompt; }

    /// "'Nudge' senden" with the selected name. True when "nudge|" was sent.
    bool sendNudge(const QString &selectedName);
    void nudgeReceived(const QString &sender, bool senderIsAdmin);
    void nudgeSent(const QString &recipient);

    static QString toSelfText();
    static QString receivedText(const QString &sender, bool senderIsAdmin);
    static QString sentText(const QString &recipient);

private:
    Hooks m_hooks;
    MessagePrompt *m_prompt;
    NameSource m_ownName;
};
