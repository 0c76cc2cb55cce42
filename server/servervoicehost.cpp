// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/servervoicehost.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/logcategories.h"
#include "server/logtext.h"
#include "server/userregistry.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

ServerVoiceHost::ServerVoiceHost(UserRegistry &users, ConnectionSlots &connections, EventLog &log, quint16 port,
                                 QObject *parent)
    : QObject(parent), m_users(users), m_slots(connections), m_log(log), m_port(port)
{
    // The host asks admits() about each join request; the grant itself is used up later, in
    // receive(), when the player says hello.
    m_host.setAdmissionCheck([this](const Voice::JoinRequest &r) { return admits(r); });
    connect(&m_host, &VoiceHost::playerCreated, this,
            [this](quint32 id, const QString &, quint32 flags) { createPlayer(id, flags); });
    connect(&m_host, &VoiceHost::playerDestroyed, this,
            [this](quint32 id, const QString &name, Voice::LeaveReason, const Voice::Traffic &traffic) {
                destroyPlayer(id, name, traffic);
            });
    // The address, not the name: a stranger picks any name it likes.
    connect(&m_host, &VoiceHost::joinRefused, this, [this](const QHostAddress &address) {
        m_log.addLogLine(QStringLiteral("VoiceChat: Anmeldung ohne gültigen Zugang von ") + address.toString()
                             + QStringLiteral(" abgelehnt"),
                         EventLog::Kind::Server);
    });
    connect(&m_host, &VoiceHost::messageReceived, this,
            [this](quint32 from, quint32, qint32 message) { receive(from, message); });
}

bool ServerVoiceHost::startVoiceHost(const QString &playerName)
{
    // Makes a repeated start possible: a running host is stopped first and its player id
    // forgotten.
    stopVoiceHost();
    if (m_host.start(QHostAddress::Any, m_port, playerName))
        return true;
    const QString why = m_host.error() == QAbstractSocket::AddressInUseError
                            ? QStringLiteral("ist belegt")
                            : QStringLiteral("kann nicht geöffnet werden (%1)").arg(m_host.errorString());
    // The cause is logged here, so the caller only needs the false to leave out its own success
    // line.
    m_log.addLogLine(QStringLiteral("VoiceChat nicht verfügbar: Port %1 %2").arg(m_port).arg(why),
                     EventLog::Kind::Error);
    return false;
}

void ServerVoiceHost::stopVoiceHost()
{
    m_host.stop();
    // Reset after the stop, so that players reported as destroyed during stop() are still compared
    // with the old host id.
    m_hostPlayerId = -1;
}

void ServerVoiceHost::dropVoiceClient(qint32 playerId)
{
    // A user outside the voice chat has voiceID -1, which as quint32 would become 4294967295; such
    // ids are dropped before the cast.
    if (playerId > 0)
        m_host.destroyPeer(quint32(playerId));
}

std::optional<VoiceChat::PlayerTraffic> ServerVoiceHost::playerTraffic(qint32 playerId) const
{
    // Same rule as in dropVoiceClient(): zero and negative ids stand for no player.
    if (playerId <= 0)
        return std::nullopt;
    const auto traffic = m_host.traffic(quint32(playerId));
    if (!traffic)
        return std::nullopt;
    return PlayerTraffic{traffic->bytesSent, traffic->bytesReceived};
}

bool ServerVoiceHost::hasPlayer(const QString &userName) const
{
    for (const quint32 id : m_host.playerIds()) {
        // The host's own player is left out, so a user who happens to bear its name does not count
        // as present.
        if (id != m_host.hostPlayerId() && m_host.playerName(id) == userName)
            return true;
    }
    return false;
}

void ServerVoiceHost::clearVoicePlayer(qint32 playerId)
{
    // Runs through the whole table without stopping at the first match, so no record keeps the id
    // of a player who has gone. With voiceEnabled off and the token empty, admits() refuses the
    // user until a new grant is given.
    for (int i = 0; i < m_users.count(); ++i) {
        UserRecord &record = m_users.user(i);
        if (record.voiceID == playerId) {
            record.voiceID = -1;
            record.voiceEnabled = false;
            record.voiceToken.clear();
        }
    }
}

bool ServerVoiceHost::admits(const Voice::JoinRequest &request) const
{
    // The checks go from name to grant to chat connection to address, and the first that fails
    // refuses. Nothing is changed here, so a refused attempt does not use up the token.
    const int user = m_users.findUserByName(request.name);
    if (user < 0) {
        qCDebug(lcServerVoice) << "join refused: no user" << LogText::clientText(request.name);
        return false;
    }
    const UserRecord &record = m_users.user(user);
    // The test for an empty token is essential: receive() empties it after use, and a request with
    // an empty token would otherwise match.
    if (!record.voiceEnabled || record.voiceToken.isEmpty() || request.grantToken != record.voiceToken) {
        qCDebug(lcServerVoice) << "join refused:" << record.name << "shows no valid grant";
        return false;
    }
    if (record.wscID == -1) {
        qCDebug(lcServerVoice) << "join refused:" << record.name << "has no chat connection";
        return false; // the grant belongs to a chat connection
    }
    // An empty or unreadable peer address gives a null address, which the next line refuses
    // instead of comparing.
    const QHostAddress chat = Voice::normalizedAddress(QHostAddress(m_slots.peerAddress(record.wscID)));
    const bool sameAddress = !chat.isNull() && chat == request.address;
    if (!sameAddress)
        qCDebug(lcServerVoice) << "join refused:" << record.name << "comes from another address than its chat";
    return sameAddress;
}

void ServerVoiceHost::createPlayer(quint32 playerId, quint32 flags)
{
    // Remembers the host's own player, so that destroyPlayer() does not look for a user's record
    // under its id.
    if (flags & Voice::FlagLocal)
        m_hostPlayerId = qint32(playerId);
}

void ServerVoiceHost::receive(quint32 from, qint32 message)
{
    if (message != VoiceHello)
        return;
    // Empty when the host no longer knows the player; the hello is then dropped.
    const auto name = m_host.playerName(from);
    if (!name)
        return;
    const int user = m_users.findUserByName(*name);
    if (user < 0) {
        qCDebug(lcServerVoice) << "hello of player" << from << "ignored: no user" << LogText::clientText(*name);
        return;
    }
    UserRecord &record = m_users.user(user);
    // Only the JOIN that showed this user's token, and only once: the token is used up.
    if (!record.voiceEnabled || !m_host.isAdmitted(from) || record.voiceToken.isEmpty()) {
        qCDebug(lcServerVoice) << "hello of player" << from << "ignored: no unused grant for" << record.name;
        return;
    }
    // From here a second hello fails the check above, so the grant is announced once. The record
    // is complete before the messages go out, so whoever reacts to them finds the new voiceID.
    record.voiceToken.clear();
    record.voiceID = qint32(from);
    m_host.sendAppMessage(from, VoiceGranted);
    m_slots.broadcast(Wire::join(
        {QLatin1String(MessageWord::Voice), record.name, QStringLiteral("enabled"), Wire::flag(record.admin)}));
    // Tells every voice player, not just the new one, that the list is different now.
    m_host.sendAppMessage(Voice::AllPlayers, VoiceListChanged);
}

void ServerVoiceHost::destroyPlayer(quint32 playerId, const QString &name, const Voice::Traffic &traffic)
{
    // Clears the record only if a hello had stored this id in it; a player who left before that
    // matches no voiceID.
    if (qint32(playerId) != m_hostPlayerId)
        clearVoicePlayer(qint32(playerId));
    // The traffic is credited by name, not by voiceID, because the id has just been cleared.
    // Without a matching user the counts and the chat broadcast are left out, but the log line is
    // still written.
    const int user = m_users.findUserByName(name);
    if (user >= 0) {
        addSaturated(m_users.user(user).voiceBytesReceived, traffic.bytesReceived);
        addSaturated(m_users.user(user).voiceBytesSent, traffic.bytesSent);
    }
    m_host.sendAppMessage(Voice::AllPlayers, VoiceListChanged);
    // The name is whatever the player chose, registered or not.
    m_log.addLogLine(LogText::clientText(name) + QStringLiteral(" hat den VoiceChat verlassen"),
                     EventLog::Kind::Server);
    if (user >= 0)
        m_slots.broadcast(Wire::join({QLatin1String(MessageWord::Voice), name, QStringLiteral("disabled"),
                                      Wire::flag(m_users.user(user).admin)}));
}
