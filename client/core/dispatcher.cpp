// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/dispatcher.h"

#include "client/core/clientlogging.h"
#include "client/core/transcript.h"
#include "shared/durationtext.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

#include <algorithm>
#include <iterator>

namespace {

// Turns the reply word into its enum value for both the file answer and its confirmation. The
// match is exact, so "True" or an empty field gives Other. The message is still passed on in that
// case, and receivers of the two signals must handle Other too.
FileReply fileReply(const QString &field)
{
    if (field == u"true")
        return FileReply::Accepted;
    if (field == u"false")
        return FileReply::Refused;
    if (field == u"alreadyreceiving")
        return FileReply::AlreadyReceiving;
    return FileReply::Other;
}

}

// Fields counted as the handler reads them; a trailing flag that no handler reads
// is not required.
// clang-format off: one row per word, in columns
const Dispatcher::Route Dispatcher::s_routes[] = {
    // word                              fields  handler
    {MessageWord::Login, 2, &Dispatcher::handleLoginAnswer},
    {MessageWord::Message, 4, &Dispatcher::showPublicMessage},
    {MessageWord::UserList, 3, &Dispatcher::updateRoster},
    {MessageWord::PrivateMessage, 4, &Dispatcher::showPrivateMessage},
    {MessageWord::PrivateMessageEcho, 4, &Dispatcher::showOwnPrivateMessage},
    {MessageWord::Nudge, 3, &Dispatcher::handleNudgeReceived},
    {MessageWord::NudgeEcho, 2, &Dispatcher::handleNudgeSent},
    {MessageWord::File, 6, &Dispatcher::handleFileOffer},
    {MessageWord::FileEcho, 4, &Dispatcher::handleFileOfferSent},
    {MessageWord::AcceptFile, 5, &Dispatcher::handleFileAnswer},
    {MessageWord::AcceptFileEcho, 3, &Dispatcher::handleFileAnswerConfirmed},
    {MessageWord::PeerFeatures, 2, &Dispatcher::handlePeerFeatures},
    {MessageWord::Relay, 5, &Dispatcher::handleRelayTicket},
    {MessageWord::Resume, 5, &Dispatcher::handleResumeRequest},
    {MessageWord::Typing, 3, &Dispatcher::updateTypingStatus},
    {MessageWord::Voice, 4, &Dispatcher::handleVoiceNotice},
    {MessageWord::AskVoice, 2, &Dispatcher::handleVoiceAnswer},
    {MessageWord::Kick, 3, &Dispatcher::showKickNotice},
    {MessageWord::Ban, 3, &Dispatcher::showBanNotice},
    {MessageWord::MakeAdmin, 3, &Dispatcher::showMakeAdminNotice},
    {MessageWord::GiveUpAdmin, 2, &Dispatcher::showGiveUpAdminNotice},
    {MessageWord::LoginAdmin, 2, &Dispatcher::showLoginAdminNotice},
    {MessageWord::KickVoice, 3, &Dispatcher::showKickVoiceNotice},
    {MessageWord::Unban, 3, &Dispatcher::showUnbanNotice},
    {MessageWord::Bans, 1, &Dispatcher::showBanListLine},
};
// clang-format on

Dispatcher::Dispatcher(Transcript *transcript, NameSource ownName, QObject *parent)
    : QObject(parent), m_transcript(transcript), m_ownName(std::move(ownName))
{
}

// The field count is checked here once, so the handlers index f[1], f[2] and so on without a test
// of their own. A handler that starts to read a further field needs a higher minimum in its
// s_routes row, or must read it with value(), which gives an empty text when the field is missing.
void Dispatcher::dispatchServerMessage(const QString &message)
{
    if (message.isEmpty())
        return;
    const QStringList fields = Wire::split(message);
    // The first matching row wins, so a second row for the same word would never be reached.
    const auto route = std::find_if(std::begin(s_routes), std::end(s_routes),
                                    [&](const Route &r) { return fields.first() == QLatin1String(r.word); });
    if (route == std::end(s_routes)) {
        qCDebug(lcDispatcher) << "unknown command word dropped:" << fields.first();
        return;
    }
    // The minimum includes the word itself: the Relay row's 5 guarantees f[1] to f[4], and a Relay
    // message with four fields stops here.
    if (fields.size() < route->minFields) {
        qCDebug(lcDispatcher) << "message with too few fields dropped:" << fields.first() << fields.size();
        return;
    }
    (this->*route->handle)(fields);
}

// Only the two exact words lead to a signal. With any other answer, whoever waits for
// loginAnswerReceived hears nothing.
void Dispatcher::handleLoginAnswer(const QStringList &f)
{
    if (f[1] == u"accept")
        emit loginAnswerReceived(LoginAnswer::Accepted);
    else if (f[1] == u"deny")
        emit loginAnswerReceived(LoginAnswer::Denied);
    else
        qCDebug(lcDispatcher) << "unknown login answer dropped:" << f[1];
}

// Differs from showPrivateMessage only in the third argument, which is false for a public message
// and true for a private one.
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

// f[1] is passed over, but it must be present to keep the body at f[2] and the flag at f[3].
// Without a name source the message is shown under an empty name.
void Dispatcher::showOwnPrivateMessage(const QStringList &f)
{
    // The server's copy of an own private message: shown under the own name; the
    // recipient is not shown.
    if (m_transcript)
        m_transcript->showChatMessage(m_ownName ? m_ownName() : QString(), f[2], true, Wire::isTrue(f[3]));
}

// There is no third state: a flag that Wire::isTrue does not accept counts as offline.
void Dispatcher::updateRoster(const QStringList &f)
{
    qCDebug(lcDispatcher) << "roster:" << f[1] << (Wire::isTrue(f[2]) ? "online" : "offline");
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

// The fields fill FileOffer by position. Changing the order of its members would mix up the values
// here, and members of the same type would let that compile without an error.
void Dispatcher::handleFileOffer(const QStringList &f)
{
    emit fileOfferReceived(FileOffer{f[1], f[2], f[3], f[4], Wire::isTrue(f[5])});
}

void Dispatcher::handleFileOfferSent(const QStringList &f)
{
    emit fileOfferSent(FileOfferEcho{f[1], f[2], f[3]});
}

void Dispatcher::handleFileAnswer(const QStringList &f)
{
    emit fileAnswerReceived(FileAnswer{f[1], fileReply(f[2]), f[3], Wire::isTrue(f[4])});
}

void Dispatcher::handleFileAnswerConfirmed(const QStringList &f)
{
    emit fileAnswerConfirmed(FileAnswerEcho{f[1], fileReply(f[2])});
}

// From the third field on, each field names one feature, in any order, and names not looked for
// here are ignored. With only two fields mid(2) is an empty list; the signal is still sent with
// both features false, so a peer without features is reported as well.
void Dispatcher::handlePeerFeatures(const QStringList &f)
{
    const QStringList features = f.mid(2);
    emit peerFeaturesReceived(PeerFeatures{f[1], features.contains(QLatin1String(MessageWord::Feature::Relay)),
                                           features.contains(QLatin1String(MessageWord::Feature::Resume))});
}

void Dispatcher::handleRelayTicket(const QStringList &f)
{
    bool portOk = false;
    const uint port = f[3].toUInt(&portOk);
    // The upper limit has to be tested before the cast to quint16: 70000 parses as a uint, but the
    // cast would turn it into port 4464. Text that is not a number leaves portOk false.
    if (!portOk || port == 0 || port > 65535 || f[2].isEmpty()) {
        qCDebug(lcDispatcher) << "relay ticket without a usable port or token dropped";
        return;
    }
    // Only the exact word "tls" sets the last member; any other text there gives false and the
    // ticket is still passed on.
    emit relayTicketReceived(RelayTicket{f[1], f[2], quint16(port), f[4] == u"tls"});
}

void Dispatcher::handleResumeRequest(const QStringList &f)
{
    bool heldOk = false;
    bool sizeOk = false;
    const qint64 held = f[2].toLongLong(&heldOk);
    const qint64 size = f[3].toLongLong(&sizeOk);
    // The held length must lie strictly between 0 and the size, so something is there to continue
    // from and something is left to send. 500 of 1000 passes, while 0 of 1000 and 1000 of 1000 are
    // dropped. The test also rules out a size of zero or less.
    if (!heldOk || !sizeOk || held <= 0 || held >= size) {
        qCDebug(lcDispatcher) << "resume request with impossible lengths dropped";
        return;
    }
    emit resumeRequested(ResumeRequest{f[1], held, size, f[4]});
}

void Dispatcher::updateTypingStatus(const QStringList &f)
{
    emit typingStatusReceived(f[1], Wire::isTrue(f[2]));
}

// Any word other than "enabled" is reported as not enabled; no message is dropped for it.
void Dispatcher::handleVoiceNotice(const QStringList &f)
{
    emit voiceNoticeReceived(f[1], f[2] == QLatin1String("enabled"), Wire::isTrue(f[3]));
}

void Dispatcher::handleVoiceAnswer(const QStringList &f)
{
    // The grant token is 32 lower-case hex digits; an older server sends none, and
    // anything else in its place is no token.
    const bool granted = Wire::isTrue(f[1]);
    // The table asks for only two fields here, so the third is read with value(): f[2] would be
    // out of range for an answer without a token.
    const QString token = f.value(2);
    const bool isToken = token.size() == 32 && std::all_of(token.begin(), token.end(), [](QChar c) {
                             return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                         });
    // A token that comes with a refusal is discarded, and a missing or malformed token does not
    // turn a granted answer into a refusal.
    emit voiceAnswerReceived(granted, granted && isToken ? token : QString());
}

void Dispatcher::showKickNotice(const QStringList &f)
{
    // sic: "gekicked" is the program's own word; keep it.
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2] + QStringLiteral(" gekicked!"));
    // Sent outside the transcript test, so the removal is announced even when no notice can be
    // shown.
    emit removedByAdministrator(f[2]);
}

void Dispatcher::showBanNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2] + QStringLiteral(" gebannt!"));
    // As with a kick, the signal does not depend on the transcript. Receivers get the same signal
    // for both and cannot tell a ban from a kick by it.
    emit removedByAdministrator(f[2]);
}

// f[1] is the one who acts and f[2] the one affected, as in the kick and ban notices. The names
// are joined with +, so a "%1" inside a name stays as it is. Unlike a kick or ban, this only
// writes a line and sends no signal.
void Dispatcher::showMakeAdminNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2]
                                   + QStringLiteral(" Administrator-Privilegien zugesprochen!"));
}

// The sentence has only one person in it, so the row asks for two fields.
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
    // sic: "gekicked", as in the kick notice.
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat ") + f[2]
                                   + QStringLiteral(" aus dem VoiceChat gekicked!"));
}

// f[1] lifted the ban and f[2] is the user who was banned; the ban list line has its two names the
// other way round.
void Dispatcher::showUnbanNotice(const QStringList &f)
{
    if (m_transcript)
        m_transcript->appendNotice(f[1] + QStringLiteral(" hat die Sperre von ") + f[2]
                                   + QStringLiteral(" aufgehoben."));
}

// The fields are the banned user, who imposed the ban, and the seconds left. The table guarantees
// only the command word, so this handler checks the rest itself.
void Dispatcher::showBanListLine(const QStringList &f)
{
    // "bans" alone: there are none; otherwise one message per ban, with its seconds left.
    if (!m_transcript)
        return;
    if (f.size() == 1)
        return m_transcript->appendNotice(QStringLiteral("Keine Sperren."));
    bool isNumber = false;
    // This also covers lists that are too short: value(3) is then an empty text, which is no
    // number, so the handler returns before it reads f[1] and f[2].
    const qint64 seconds = f.value(3).toLongLong(&isNumber);
    if (!isNumber)
        return;
    m_transcript->appendNotice(f[1] + QStringLiteral(": gesperrt von ") + f[2] + QStringLiteral(", noch ")
                               + formatMinutesSeconds(seconds));
}
