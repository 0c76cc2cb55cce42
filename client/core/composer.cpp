// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/composer.h"

#include "client/core/fastreplace.h"
#include "client/core/messageprompt.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

namespace {

// Turns the input box's content into messages for the server and passes them to the m_send
// callback. Bars separate the fields of a message, so they are removed from bodies and typed names
// first. send() handles public messages and administrator commands, sendPrivate() a message to one
// user. Beside them runs the typing notice: characterTyped() announces it and restarts a timer,
// and the timer or send() ends it.
QString withoutBars(const QString &text)
{
    return fastReplace(text, QStringLiteral("|"), QString());
}

QString typingMessage(bool typing)
{
    return Wire::join({QLatin1String(MessageWord::Typing), Wire::flag(typing)});
}

QString withName(const char *word, const QString &name)
{
    return Wire::join({QLatin1String(word), name});
}

}

Composer::Composer(Sender send, MessagePrompt *prompt, QObject *parent)
    : QObject(parent), m_send(std::move(send)), m_prompt(prompt)
{
    m_tmrType.setInterval(TypeIntervalMs);
    connect(&m_tmrType, &QTimer::timeout, this, &Composer::typeTimerFired);
}

QString Composer::tooLargeText()
{
    return QStringLiteral("Die Nachricht darf maximal 200kb groß sein!");
}

QString Composer::privateToSelfText()
{
    return QStringLiteral("Sie können keine privaten Nachrichten an sich selbst senden!");
}

QString Composer::bodyOf(const QString &rtf)
{
    return withoutBars(rtf);
}

// An empty result means that the text is no command. Apart from the unban form with a name, the
// whole text must match, so "\\kick " with a trailing space counts as an ordinary message.
QString Composer::commandMessage(const QString &plainText, const QString &selectedName, const QString &ownName)
{
    if (plainText == u"\\\\kick")
        return withName(MessageWord::Kick, selectedName);
    if (plainText == u"\\\\ban")
        return withName(MessageWord::Ban, selectedName);
    if (plainText == u"\\\\makeadmin")
        return withName(MessageWord::MakeAdmin, selectedName);
    if (plainText == u"\\\\giveupadmin")
        return QLatin1String(MessageWord::GiveUpAdmin);
    if (plainText == u"\\\\loginadmin")
        return withName(MessageWord::LoginAdmin, ownName);
    if (plainText == u"\\\\kickvoice")
        return withName(MessageWord::KickVoice, selectedName);
    // A banned user is offline and not in the buddy list: the name is written after
    // the command; without one the selected name is taken, as for the others.
    if (plainText == u"\\\\unban" || plainText.startsWith(u"\\\\unban ")) {
        const QString name = withoutBars(plainText.mid(8));
        return withName(MessageWord::Unban, name.isEmpty() ? selectedName : name);
    }
    if (plainText == u"\\\\bans")
        return QLatin1String(MessageWord::Bans);
    return QString();
}

Composer::Outcome Composer::send(const QString &plainText, const QString &rtf, const QString &selectedName)
{
    const QString body = bodyOf(rtf);
    // Text made only of bars counts as empty too. The typing timer is still running at this point
    // and ends the notice by itself.
    if (withoutBars(plainText).isEmpty())
        return Outcome::Cleared;
    m_tmrType.stop();
    // The limit applies to the rich text with its markup, so a short plain text can exceed it.
    if (body.size() > MaxBodyLength) {
        // Refused: the timer is stopped without "typing|false"; the next key sends
        // "typing|true" again.
        if (m_prompt)
            m_prompt->tell(tooLargeText(), MessagePrompt::Icon::None);
        return Outcome::Nothing;
    }
    m_send(typingMessage(false));
    const QString command = commandMessage(plainText, selectedName, ownName());
    // The plain text decides whether this is a command; the rich-text body is used only for an
    // ordinary message.
    m_send(command.isEmpty() ? withName(MessageWord::Message, body) : command);
    return Outcome::Sent;
}

// Commands are not recognised here, and the typing timer is left alone, so a running notice ends
// when the timer fires.
Composer::Outcome Composer::sendPrivate(const QString &plainText, const QString &rtf, const QString &selectedName)
{
    const QString body = bodyOf(rtf);
    if (withoutBars(plainText).isEmpty())
        return Outcome::Cleared;
    if (selectedName.isEmpty())
        return Outcome::Nothing;
    if (body.size() > MaxBodyLength) {
        if (m_prompt)
            m_prompt->tell(tooLargeText(), MessagePrompt::Icon::None);
        return Outcome::Nothing;
    }
    if (selectedName == ownName()) {
        if (m_prompt)
            m_prompt->tell(privateToSelfText(), MessagePrompt::Icon::Information);
        return Outcome::Nothing;
    }
    m_send(Wire::join({QLatin1String(MessageWord::PrivateMessage), selectedName, body}));
    return Outcome::Sent;
}

void Composer::characterTyped()
{
    // An active timer means the notice is out already; further keys only restart the interval, so
    // a burst of typing sends one message.
    if (!m_tmrType.isActive())
        m_send(typingMessage(true));
    m_tmrType.start();
}

void Composer::typeTimerFired()
{
    // A QTimer repeats by default; without the stop the end of typing would be sent again after
    // each interval.
    m_tmrType.stop();
    m_send(typingMessage(false));
}
