#include "client/core/dispatcher.h"

#include "client/core/chatsession.h"
#include "client/core/transcript.h"
#include "shared/durationtext.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

#include <algorithm>
#include <iterator>

// Fields counted as the handler reads them; a trailing flag that no handler reads
// is not required.
const Dispatcher::Route Dispatcher::s_routes[] = {
    // word               fields  handler
    { "login",            2,      &Dispatcher::handleLoginAnswer },
    { "message",          4,      &Dispatcher::showPublicMessage },
    { "userlst",          3,      &Dispatcher::updateRoster },
    { "privatemessage",   4,      &Dispatcher::showPrivateMessage },
    { "privatemessageb",  4,      &Dispatcher::showOwnPrivateMessage },
    { "nudge",            3,      &Dispatcher::handleNudgeReceived },
    { "nudgeb",           2,      &Dispatcher::handleNudgeSent },
    { "file",             6,      &Dispatcher::handleFileOffer },
    { "fileb",            4,      &Dispatcher::handleFileOfferSent },
    { "acceptfile",       5,      &Dispatcher::handleFileAnswer },
    { "acceptfileb",      3,      &Dispatcher::handleFileAnswerConfirmed },
    { "typing",           3,      &Dispatcher::updateTypingStatus },
    { "voice",            4,      &Dispatcher::handleVoiceNotice },
    { "askvoice",         2,      &Dispatcher::handleVoiceAnswer },
    { "kick",             3,      &Dispatcher::showKickNotice },
    { "ban",              3,      &Dispatcher::showBanNotice },
    { "makeadmin",        3,      &Dispatcher::showMakeAdminNotice },
    { "giveupadmin",      2,      &Dispatcher::showGiveUpAdminNotice },
    { "loginadmin",       2,      &Dispatcher::showLoginAdminNotice },
    { "kickvoice",        3,      &Dispatcher::showKickVoiceNotice },
    { MessageWord::Unban, 3,      &Dispatcher::showUnbanNotice },
    { MessageWord::Bans,  1,      &Dispatcher::showBanListLine },
};

Dispatcher::Dispatcher(ChatSession *session, Transcript *transcript, QObject *parent)
    : QObject(parent), m_session(session), m_transcript(transcript)
{
}

void Dispatcher::dispatchServerMessage(const QString &message)
{
    if (message.isEmpty())
        return;
    const QStringList fields = Wire::split(message);
    const auto route = std::find_if(std::begin(s_routes), std::end(s_routes),
                                    [&](const Route &r) { return fields.first() == QLatin1String(r.word); });
    if (route == std::end(s_routes) || fields.size() < route->minFields)
        return;
    (this->*route->handle)(fields);
}

void Dispatcher::handleLoginAnswer(const QStringList &f)
{
    if (m_session)
        m_session->handleLoginAnswer(f[1]);
}

void Dispatcher::showPublicMessage(const QStringList &f)
{
    if (m_transcript)
        m_transcript->showChatMessage(f[1], f[2], false, Wire::isTrue(f[3]));
}

void Dispatcher::showPrivateMessage(const QStringList &f)
{
    if (m_transcript)
        m_transcript->showChatMessage(f[1], f[2], true, Wire::isTrue(f[3]));
}

void Dispatcher::showOwnPrivateMessage(const QStringList &f)
{
    // The server's copy of an own private message: shown under the own name; the
    // recipient is not shown.
    if (m_transcript)
        m_transcript->showChatMessage(m_session ? m_session->ownName() : QString(), f[2], true, Wire::isTrue(f[3]));
}

void Dispatcher::updateRoster(const QStringList &f)
{
    emit rosterUpdateReceived(f[1], Wire::isTrue(f[2]));
}

void Dispatcher::handleNudgeReceived(const QStringList &f)
{
    emit nudgeReceived(f[1], Wire::isTrue(f[2]));
}

void Dispatcher::handleNudgeSent(const QStringList &f)
{
    emit nudgeSent(f[1]);
}

void Dispatcher::handleFileOffer(const QStringList &f)
{
    emit fileOfferReceived(f.mid(1, 5));
}

void Dispatcher::handleFileOfferSent(const QStringList &f)
{
    emit fileOfferSent(f.mid(1, 3));
}

void Dispatcher::handleFileAnswer(const QStringList &f)
{
    emit fileAnswerReceived(f.mid(1, 4));
}

void Dispatcher::handleFileAnswerConfirmed(const QStringList &f)
{
    emit fileAnswerConfirmed(f.mid(1, 2));
}

void Dispatcher::updateTypingStatus(const QStringList &f)
{
    emit typingStatusReceived(f[1], Wire::isTrue(f[2]));
}

void Dispatcher::handleVoiceNotice(const QStringList &f)
{
    emit voiceNoticeReceived(f[1], f[2] == QLatin1String("enabled"), Wire::isTrue(f[3]));
}

void Dispatcher::handleVoiceAnswer(const QStringList &f)
{
    // The grant token is 32 lower-case hex digits; an older server sends none, and
    // anything else in its place is no token.
    const bool granted = Wire::isTrue(f[1]);
    const QString token = f.value(2);
    const bool isToken = token.size() == 32
                         && std::all_of(token.begin(), token.end(), [](QChar c) {
                                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                            });
    emit voiceAnswerReceived(granted, granted && isToken ? token : QString());
}

void Dispatcher::showKickNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2] + QStringLiteral(" gekicked!"));
}

void Dispatcher::showBanNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2] + QStringLiteral(" gebannt!"));
}

void Dispatcher::showMakeAdminNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2]
                                   + QStringLiteral(" Administrator-Privilegien zugesprochen!"));
}

void Dispatcher::showGiveUpAdminNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat seine Administrator-Privilegien aufgegeben!"));
}

void Dispatcher::showLoginAdminNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat seine Administrator-Privilegien wiedererlangt!"));
}

void Dispatcher::showKickVoiceNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2] + QStringLiteral(" aus dem VoiceChat gekicked!"));
}

void Dispatcher::showUnbanNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat die Sperre von ") + f[2] + QStringLiteral(" aufgehoben."));
}

void Dispatcher::showBanListLine(const QStringList &f)
{
    // "bans" alone: there are none; otherwise one message per ban, with its seconds left.
    if (!m_transcript)
        return;
    if (f.size() == 1)
        return m_transcript->appendNotice(QStringLiteral("Keine Sperren."));
    bool isNumber = false;
    const qint64 seconds = f.value(3).toLongLong(&isNumber);
    if (!isNumber)
        return;
    m_transcript->appendNotice(f[1] + QStringLiteral(": gesperrt von ") + f[2] + QStringLiteral(", noch ")
                               + formatMinutesSeconds(seconds));
}
