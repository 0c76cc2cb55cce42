#include "client/core/composer.h"

#include "client/core/fastreplace.h"
#include "client/core/messageprompt.h"

namespace {

QString withoutBars(const QString &text)
{
    return fastReplace(text, QStringLiteral("|"), QString());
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

QString Composer::commandMessage(const QString &plainText, const QString &selectedName,
                                 const QString &ownName)
{
    if (plainText == u"\\\\kick")
        return QStringLiteral("kick|") + selectedName;
    if (plainText == u"\\\\ban")
        return QStringLiteral("ban|") + selectedName;
    if (plainText == u"\\\\makeadmin")
        return QStringLiteral("makeadmin|") + selectedName;
    if (plainText == u"\\\\giveupadmin")
        return QStringLiteral("giveupadmin");
    if (plainText == u"\\\\loginadmin")
        return QStringLiteral("loginadmin|") + ownName;
    if (plainText == u"\\\\kickvoice")
        return QStringLiteral("kickvoice|") + selectedName;
    // A banned user is offline and not in the buddy list: the name is written after
    // the command; without one the selected name is taken, as for the others.
    if (plainText == u"\\\\unban" || plainText.startsWith(u"\\\\unban ")) {
        const QString name = withoutBars(plainText.mid(8));
        return QStringLiteral("unban|") + (name.isEmpty() ? selectedName : name);
    }
    if (plainText == u"\\\\bans")
        return QStringLiteral("bans");
    return QString();
}

Composer::Outcome Composer::send(const QString &plainText, const QString &rtf,
                                 const QString &selectedName)
{
    const QString body = bodyOf(rtf);
    if (withoutBars(plainText).isEmpty())
        return Outcome::Cleared;
    m_tmrType.stop();
    if (body.size() > MaxBodyLength) {
        // Refused: the timer is stopped without "typing|false"; the next key sends
        // "typing|true" again.
        if (m_prompt)
            m_prompt->tell(tooLargeText(), MessagePrompt::Icon::None);
        return Outcome::Nothing;
    }
    m_send(QStringLiteral("typing|false"));
    const QString command = commandMessage(plainText, selectedName, m_ownName);
    m_send(command.isEmpty() ? QStringLiteral("message|") + body : command);
    return Outcome::Sent;
}

Composer::Outcome Composer::sendPrivate(const QString &plainText, const QString &rtf,
                                        const QString &selectedName)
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
    if (selectedName == m_ownName) {
        if (m_prompt)
            m_prompt->tell(privateToSelfText(), MessagePrompt::Icon::Information);
        return Outcome::Nothing;
    }
    m_send(QStringLiteral("privatemessage|") + selectedName + u'|' + body);
    return Outcome::Sent;
}

void Composer::characterTyped()
{
    if (!m_tmrType.isActive())
        m_send(QStringLiteral("typing|true"));
    m_tmrType.start();
}

void Composer::typeTimerFired()
{
    m_tmrType.stop();
    m_send(QStringLiteral("typing|false"));
}
