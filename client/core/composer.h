// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class MessagePrompt;

/// The rules for sending what the user wrote in the input box: to everybody or
/// privately, the size limit, the administrator commands, and the typing
/// notices ("typing|true" at the first key of a burst, "typing|false" when the
/// typing timer runs out or just before a public send). No widgets: the input box
/// hands in its plain text and RTF and acts on the outcome.
class Composer : public QObject
{
    Q_OBJECT
public:
    /// Longest body accepted, in characters (200 x 1024).
    static constexpr int MaxBodyLength = 204800;
    static constexpr int TypeIntervalMs = 1500;

    enum class Outcome {
        Nothing, ///< nothing sent, the box keeps its text
        Cleared, ///< nothing to send: the box is emptied
        Sent,    ///< sent: the box is emptied and gets the focus
    };

    using Sender = std::function<void(const QString &message)>;
    /// Asked for the own name at each send (the chat session knows it).
    using NameSource = std::function<QString()>;

    Composer(Sender send, MessagePrompt *prompt, QObject *parent = nullptr);

    void setOwnNameSource(NameSource ownName) { m_ownName = std::move(ownName); }
    void setPrompt(MessagePrompt *prompt) { m_prompt = prompt; }
    QString ownName() const { return m_ownName ? m_ownName() : QString(); }

    /// "Senden", "Nachricht senden" and Enter.
    Outcome send(const QString &plainText, const QString &rtf, const QString &selectedName);
    /// "Private Nachricht senden": commands go out as ordinary text here.
    Outcome sendPrivate(const QString &plainText, const QString &rtf, const QString &selectedName);

    /// A key that types a character (Backspace and control characters included,
    /// Enter excluded).
    void characterTyped();
    /// The typing timer ran out (public so tests drive it).
    void typeTimerFired();
    bool typeTimerActive() const { return m_tmrType.isActive(); }
    void setTypeInterval(int ms) { m_tmrType.setInterval(ms); }

    /// The message an administrator command stands for, or an empty text when the
    /// text is not exactly one of them (letter case and blanks count); "\\unban "
    /// is followed by the name, which loses any "|".
    static QString commandMessage(const QString &plainText, const QString &selectedName, const QString &ownName);
    /// The body as it is sent: the RTF with every "|" removed.
    static QString bodyOf(const QString &rtf);

    static QString tooLargeText();
    static QString privateToSelfText();

private:
    Sender m_send;
    MessagePrompt *m_prompt;
    NameSource m_ownName;
    QTimer m_tmrType;
};
