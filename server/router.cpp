// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/router.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/logcategories.h"
#include "server/logtext.h"
#include "server/userregistry.h"
#include "server/voicechat.h"
#include "server/voicegrant.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

#include <algorithm>
#include <iterator>

namespace {

// Turns one text line from a connection into an action. routeMessage lets the login gate hold the
// line back; otherwise dispatch splits it, finds its table row, works out the sender from the
// slot, tests gate and field count and calls the handler. Handlers answer through the slots:
// relays go to the target with an echo to the sender, administrator commands are broadcast. Users,
// rights and voice grants live in the shared registry records, so a change made by one handler
// counts from the next message on. A handler's false ends as an invalid packet in the log.
QString word(const char *messageWord)
{
    return QLatin1String(messageWord);
}

} // namespace

// Who may send what; fields count the command word. A row's handler runs only when
// the gate passes and enough fields arrived.
// clang-format off: one row per word, in columns
const Router::Route Router::s_routes[] = {
    // word                         gate                 fields  handler
    {MessageWord::Login, Gate::AnyConnection, 3, &Router::handleLogin},
    {MessageWord::Message, Gate::LoggedIn, 2, &Router::handleMessage},
    {MessageWord::PrivateMessage, Gate::LoggedIn, 3, &Router::handlePrivateMessage},
    {MessageWord::Nudge, Gate::LoggedIn, 2, &Router::handleNudge},
    {MessageWord::Typing, Gate::LoggedIn, 2, &Router::handleTyping},
    {MessageWord::File, Gate::LoggedIn, 4, &Router::handleFile},
    {MessageWord::AcceptFile, Gate::LoggedIn, 3, &Router::handleAcceptFile},
    {MessageWord::AskVoice, Gate::LoggedIn, 1, &Router::handleAskVoice},
    {MessageWord::Kick, Gate::AdminOnly, 2, &Router::handleKick},
    {MessageWord::Ban, Gate::AdminOnly, 2, &Router::handleBan},
    {MessageWord::MakeAdmin, Gate::AdminOnly, 2, &Router::handleMakeAdmin},
    {MessageWord::GiveUpAdmin, Gate::AdminOnly, 1, &Router::handleGiveUpAdmin},
    {MessageWord::KickVoice, Gate::AdminOnly, 2, &Router::handleKickVoice},
    {MessageWord::LoginAdmin, Gate::LoggedIn, 1, &Router::handleLoginAdmin},
    {MessageWord::Unban, Gate::AdminOnly, 2, &Router::handleUnban},
    {MessageWord::Bans, Gate::AdminOnly, 1, &Router::handleBans},
    {MessageWord::Features, Gate::LoggedIn, 1, &Router::handleFeatures},
    {MessageWord::Resume, Gate::LoggedIn, 5, &Router::handleResume},
};
// clang-format on

Router::Router(UserRegistry &users, ConnectionSlots &connections, EventLog &log, VoiceChat &voice, BanList &bans)
    : m_users(users), m_slots(connections), m_log(log), m_voice(voice), m_bans(bans),
      m_presence(users, connections, log),
      m_login(users, connections, log, m_presence,
              [this](SlotId slot, const QString &message) { dispatch(slot, message); }),
      m_broker(connections, [this](const QString &name) {
          // An unknown name and a user who is offline both come out as -1, so the broker has a
          // single case for "no connection".
          const auto user = findTarget(name);
          return user ? slotOf(*user) : -1;
      })
{
    // QElapsedTimer gives no meaningful elapsed() before start(), and handleNudge reads it on its
    // first call.
    m_clock.start();
}

Router::~Router() = default;

void Router::routeMessage(SlotId slot, const QString &message)
{
    if (message.isEmpty()) {
        qCDebug(lcServerRouter) << "slot" << slotNumber(slot) << "sent an empty message: dropped";
        return;
    }
    // A held message does not come back through here: the gate hands it to the lambda given in the
    // constructor, which calls dispatch directly and so skips this test.
    if (!m_login.holdIfWaiting(slot, message))
        dispatch(slot, message);
}

void Router::checkConnections()
{
    m_login.endLoginsOfGoneConnections();
    m_presence.checkConnections();
    m_login.pruneThrottle();
}

void Router::dispatch(SlotId slot, const QString &message)
{
    const QStringList fields = Wire::split(message);
    const QString &first = fields.first();
    // The word must match exactly, upper and lower case included. Without a match the iterator
    // stays at the end, which has to be tested before each use of route.
    const auto route = std::find_if(std::begin(s_routes), std::end(s_routes),
                                    [&](const Route &r) { return first == QLatin1String(r.word); });
    // Negative while nobody is logged in on the slot. Only a row with Gate::AnyConnection gets
    // past the next test with such a sender, so its handler must not use it as an index.
    const UserIndex sender{m_users.findUserBySlot(slotNumber(slot))};
    const bool anyConnection = route != std::end(s_routes) && route->gate == Gate::AnyConnection;
    // An unknown word counts as not open to any connection. From a slot without a login it
    // therefore ends here with a debug line, and only logged-in users can bring an unknown word
    // into the event log.
    if (!anyConnection && userNumber(sender) < 0) {
        qCDebug(lcServerRouter) << "slot" << slotNumber(slot) << "is not logged in: dropped"
                                << LogText::clientText(first);
        return;
    }
    if (route == std::end(s_routes))
        return logInvalidPacket(fields);
    // The right is read from the record for each message, so giving it up or receiving it works at
    // once. The sender is a valid index here, because rows for administrators are not open to
    // connections without a login.
    if (route->gate == Gate::AdminOnly && !m_users.user(sender).admin) {
        qCDebug(lcServerRouter) << nameOf(sender) << "has no administrator rights: dropped" << first;
        return;
    }
    // The count is tested before the handler runs, which is what lets handlers use fields.at()
    // without a check of their own: the file row asks for 4, so at(1) to at(3) exist. A handler
    // that reads a further field needs a higher number in its row. Extra fields are let through.
    if (fields.size() < route->minFields || !(this->*route->handle)(slot, sender, fields))
        logInvalidPacket(fields);
}

void Router::logInvalidPacket(const QStringList &fields)
{
    QStringList shown = fields;
    if (shown.first() == QLatin1String(MessageWord::Login) && shown.size() > 2)
        shown.removeAt(2); // a password never reaches the log
    m_log.addLogLine(QStringLiteral("Ungültiges Paket: ") + LogText::clientText(Wire::join(shown)),
                     EventLog::Kind::Error);
}

std::optional<UserIndex> Router::findTarget(const QString &name) const
{
    // Finds offline users too. A handler that needs a live connection must look at slotOf as well,
    // as closeTargetConnection does.
    const int user = m_users.findUserByName(name);
    if (user < 0)
        return std::nullopt;
    return UserIndex{user};
}

qint32 Router::slotOf(UserIndex user) const
{
    return m_users.user(user).wscID;
}

QString Router::adminText(UserIndex user) const
{
    return Wire::flag(m_users.user(user).admin);
}

QString Router::nameOf(UserIndex user) const
{
    return m_users.user(user).name;
}

void Router::logServer(const QString &text)
{
    m_log.addLogLine(text, EventLog::Kind::Server);
}

bool Router::handleLogin(SlotId slot, UserIndex, const QStringList &fields)
{
    // handleFeatures files what a client announced under its slot number. Clearing that before the
    // login keeps it from passing to whoever logs in on the slot next; it is cleared even if the
    // login then fails.
    m_broker.forgetSlot(slotNumber(slot));
    m_login.handleLogin(fields.at(1), fields.at(2), slot);
    // The gate may still be checking the login, so the result is not known here. True only says
    // that the packet was well formed.
    return true;
}

// Relays --------------------------------------------------------------------------

bool Router::handleMessage(SlotId, UserIndex sender, const QStringList &fields)
{
    // No slot is left out of this broadcast, so the sender sees the message by the same path as
    // the others and there is no echo as for private messages.
    m_slots.broadcast(Wire::join({word(MessageWord::Message), nameOf(sender), fields.at(1), adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat eine Nachricht an alle Benutzer gesendet"));
    return true;
}

bool Router::handlePrivateMessage(SlotId slot, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    m_slots.sendToSlot(slotOf(*target), Wire::join({word(MessageWord::PrivateMessage), nameOf(sender), fields.at(2),
                                                    adminText(sender)}));
    // The echo returns the target's name as the client wrote it, while the log line below takes
    // the name from the record.
    m_slots.sendToSlot(slotNumber(slot), Wire::join({word(MessageWord::PrivateMessageEcho), fields.at(1), fields.at(2),
                                                     adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat eine Nachricht an ") + nameOf(*target)
              + QStringLiteral(" gesendet"));
    return true;
}

bool Router::handleNudge(SlotId slot, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    // The limit holds for each pair of sender and target, so nudging one user does not block a
    // nudge to another. A refused nudge reaches neither the target nor the sender's echo, and
    // logDue keeps the note about it from filling the log in turn.
    if (!m_nudges.allow(nameOf(sender), nameOf(*target), m_clock.elapsed())) {
        if (m_nudges.logDue(nameOf(sender), m_clock.elapsed()))
            logServer(QStringLiteral("Weitere 'Nudges' von ") + nameOf(sender)
                      + QStringLiteral(" verworfen (höchstens einer pro Sekunde an denselben Benutzer)"));
        // A nudge over the limit is a valid message, so it must not be logged as an invalid
        // packet.
        return true;
    }
    m_slots.sendToSlot(slotOf(*target), Wire::join({word(MessageWord::Nudge), nameOf(sender), adminText(sender)}));
    m_slots.sendToSlot(slotNumber(slot), Wire::join({word(MessageWord::NudgeEcho), fields.at(1), adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat einen 'Nudge' an ") + nameOf(*target)
              + QStringLiteral(" gesendet"));
    return true;
}

bool Router::handleTyping(SlotId, UserIndex sender, const QStringList &fields)
{
    // The state field is passed on as it came. Typing leaves no line in the log.
    m_slots.broadcast(Wire::join({word(MessageWord::Typing), nameOf(sender), fields.at(1), adminText(sender)}));
    return true;
}

bool Router::handleFile(SlotId slot, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    // The broker knows the offer before the target hears of it, so an answer finds it on record.
    m_broker.offerMade(nameOf(sender), nameOf(*target), fields.at(2), fields.at(3));
    // The address is the one the server sees on the sender's connection, not something the client
    // states in its message.
    m_slots.sendToSlot(slotOf(*target), Wire::join({word(MessageWord::File), nameOf(sender), fields.at(2), fields.at(3),
                                                    m_slots.peerAddress(slotNumber(slot)), adminText(sender)}));
    m_slots.sendToSlot(slotNumber(slot), Wire::join({word(MessageWord::FileEcho), fields.at(1), fields.at(2),
                                                     fields.at(3), adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" möchte ") + nameOf(*target) + QStringLiteral(" eine Datei senden"));
    return true;
}

bool Router::handleAcceptFile(SlotId slot, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    // The roles are turned round here: the sender is the one who was offered the file. If A offers
    // to B, the broker gets offerMade(A, B, ...) and later offerAnswered(B, A, ...). Only the
    // exact text "true" counts as a yes for the broker, while the other client gets the field
    // unchanged.
    m_broker.offerAnswered(nameOf(sender), nameOf(*target), fields.at(2) == QLatin1String("true"));
    m_slots.sendToSlot(slotOf(*target), Wire::join({word(MessageWord::AcceptFile), nameOf(sender), fields.at(2),
                                                    m_slots.peerAddress(slotNumber(slot)), adminText(sender)}));
    m_slots.sendToSlot(slotNumber(slot),
                       Wire::join({word(MessageWord::AcceptFileEcho), fields.at(1), fields.at(2), adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat auf die Anfrage von ") + nameOf(*target)
              + QStringLiteral(" geantwortet"));
    return true;
}

bool Router::handleFeatures(SlotId slot, UserIndex sender, const QStringList &fields)
{
    // Passes the list without the command word. The row asks for one field only, so the list may
    // be empty.
    m_broker.announce(slotNumber(slot), nameOf(sender), fields.mid(1));
    return true;
}

bool Router::handleResume(SlotId, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    // A refused resume leaves just a debug line and still counts as handled; only an unknown
    // target makes the packet invalid.
    if (!m_broker.resumeAsked(nameOf(sender), nameOf(*target), fields.at(2), fields.at(3), fields.at(4)))
        qCDebug(lcServerRouter) << nameOf(sender) << "asked" << nameOf(*target)
                                << "to resume without an offer: dropped";
    return true;
}

bool Router::handleAskVoice(SlotId slot, UserIndex sender, const QStringList &)
{
    UserRecord &record = m_users.user(sender);
    // Refused while the user is in the voice room, or joining it, and without a
    // running voice host, where a grant would lead nowhere. A grant whose voice
    // connection failed, or never got through, stays usable: it is answered again
    // with its token, so a second click before the first answer joins as well.
    const bool inRoom = record.voiceID != -1 || m_voice.hasPlayer(record.name);
    // Stays empty for a refusal, which is what the test below goes by. An old token is used again
    // only with voiceEnabled set: a first click stores T, and a second click before joining gets T
    // again rather than a new token that would make the first answer useless.
    QString token;
    if (m_voice.isRunning() && !inRoom)
        token = record.voiceEnabled && !record.voiceToken.isEmpty() ? record.voiceToken : VoiceGrant::newToken();
    if (token.isEmpty()) {
        m_slots.sendToSlot(slotNumber(slot), Wire::join({word(MessageWord::AskVoice), Wire::flag(false)}));
        logServer(record.name + QStringLiteral(" wurde der Zugang zum VoiceChat verwehrt."));
        return true;
    }
    // The record holds the grant before the client is told the token.
    record.voiceEnabled = true;
    record.voiceToken = token;
    // The token binds the grant to this connection; older clients ignore the field.
    m_slots.sendToSlot(slotNumber(slot), Wire::join({word(MessageWord::AskVoice), Wire::flag(true), token}));
    logServer(record.name + QStringLiteral(" hat den VoiceChat betreten."));
    return true;
}

// Administrator commands ---------------------------------------------------------------

bool Router::closeTargetConnection(UserIndex target, const QString &notice)
{
    // Neither this nor the callers change the target's wscID. The user is marked offline later,
    // when Presence finds the slot no longer connected.
    const qint32 slot = slotOf(target);
    if (slot == -1)
        return false; // not online: there is no connection to close
    // The target hears it first, so a client that reconnects by itself stays away.
    m_slots.sendAndClose(slot, notice);
    return true;
}

void Router::voiceStep(UserIndex sender, UserIndex target)
{
    // Kick and ban call this for every target, so a user without a voice grant leaves here with no
    // broadcast and no log line.
    if (!m_users.user(target).voiceEnabled)
        return;
    m_voice.dropVoiceClient(m_users.user(target).voiceID);
    m_slots.broadcast(Wire::join({word(MessageWord::KickVoice), nameOf(sender), nameOf(target)}));
    // sic: "gekicked", here and for kick, as the log has always said.
    logServer(nameOf(sender) + QStringLiteral(" hat ") + nameOf(target)
              + QStringLiteral(" aus dem VoiceChat gekicked"));
}

bool Router::handleKick(SlotId, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    // The offline case is settled before anything is logged or broadcast, so a failed kick is not
    // announced. The target gets its own notice on the way out; the broadcast below is for the
    // others.
    if (!target
        || !closeTargetConnection(*target, Wire::join({word(MessageWord::Kick), nameOf(sender), nameOf(*target)})))
        return false;
    logServer(nameOf(sender) + QStringLiteral(" hat ") + nameOf(*target) + QStringLiteral(" gekicked"));
    m_slots.broadcast(Wire::join({word(MessageWord::Kick), nameOf(sender), nameOf(*target)}));
    voiceStep(sender, *target);
    return true;
}

bool Router::handleBan(SlotId, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target
        || !closeTargetConnection(*target, Wire::join({word(MessageWord::Ban), nameOf(sender), nameOf(*target)})))
        return false;
    // Reached only after the connection was found and closed, so a user who is offline cannot be
    // banned.
    m_bans.ban(*target, nameOf(sender));
    logServer(nameOf(sender) + QStringLiteral(" hat einen Ban gegen ") + nameOf(*target)
              + QStringLiteral(" ausgesprochen"));
    m_slots.broadcast(Wire::join({word(MessageWord::Ban), nameOf(sender), nameOf(*target)}));
    voiceStep(sender, *target);
    return true;
}

bool Router::handleMakeAdmin(SlotId, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    // Giving the right twice is no error, but it is neither broadcast nor logged again.
    if (m_users.user(*target).admin)
        return true;
    // Lasts until the user goes offline, when Presence::goOffline brings back the right from the
    // user file.
    m_users.user(*target).admin = true;
    logServer(nameOf(sender) + QStringLiteral(" hat ") + nameOf(*target)
              + QStringLiteral(" Administrator Rechte gegeben."));
    m_slots.broadcast(Wire::join({word(MessageWord::MakeAdmin), nameOf(sender), nameOf(*target)}));
    return true;
}

bool Router::handleGiveUpAdmin(SlotId, UserIndex sender, const QStringList &)
{
    // Not final: handleLoginAdmin can take the right back from the user file.
    m_users.user(sender).admin = false;
    // sic: "Administartor", as the log has always spelt it.
    logServer(nameOf(sender) + QStringLiteral(" hat seine Administartor-Privilegien aufgegeben."));
    m_slots.broadcast(Wire::join({word(MessageWord::GiveUpAdmin), nameOf(sender)}));
    return true;
}

bool Router::handleKickVoice(SlotId, UserIndex sender, const QStringList &fields)
{
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    voiceStep(sender, *target);
    return true;
}

bool Router::handleLoginAdmin(SlotId, UserIndex sender, const QStringList &)
{
    // The row's gate is LoggedIn, not AdminOnly, because a user who gave the right up no longer
    // has it when asking. If the registry returns false, nobody is told, and the packet still
    // counts as handled.
    if (!m_users.restoreAdminFromFile(userNumber(sender)))
        return true;
    m_slots.broadcast(Wire::join({word(MessageWord::LoginAdmin), nameOf(sender)}));
    // sic: "Administartor", as the log has always spelt it.
    logServer(nameOf(sender) + QStringLiteral(" hat seine Administartor-Privilegien wieder aufgenommen."));
    return true;
}

bool Router::handleUnban(SlotId, UserIndex sender, const QStringList &fields)
{
    // Only the name has to be known. The slot is not looked at, since a banned user is usually
    // offline.
    const auto target = findTarget(fields.at(1));
    if (!target)
        return false;
    // Lifting a ban that is not there is nothing to tell, as giving rights twice.
    if (!m_bans.lift(nameOf(*target), nameOf(sender)))
        return true;
    m_slots.broadcast(Wire::join({word(MessageWord::Unban), nameOf(sender), nameOf(*target)}));
    return true;
}

bool Router::handleBans(SlotId slot, UserIndex, const QStringList &)
{
    const QVector<BanList::Ban> &bans = m_bans.bans();
    // An empty list is answered with the bare word, so the client can tell "no bans" from no
    // answer. Two bans give two lines of four fields each, with no line to mark the end.
    if (bans.isEmpty())
        m_slots.sendToSlot(slotNumber(slot), word(MessageWord::Bans));
    for (const BanList::Ban &ban : bans)
        m_slots.sendToSlot(slotNumber(slot), Wire::join({word(MessageWord::Bans), ban.name, ban.issuer,
                                                         QString::number(m_bans.secondsLeft(ban))}));
    return true;
}
