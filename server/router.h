// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/banlist.h"
#include "server/identities.h"
#include "server/logingate.h"
#include "server/nudgelimiter.h"
#include "server/presence.h"
#include "server/transferbroker.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <optional>

class ConnectionSlots;
class EventLog;
class FileRelay;
class UserRegistry;
class VoiceChat;

/// Handles every message cut out of a slot's buffer, one route table row per
/// command word: the relays between users and the administrator commands here,
/// the login in its gate (which also holds a connection's messages while its login
/// is checked), who is online in the presence.
class Router
{
public:
    Router(UserRegistry &users, ConnectionSlots &connections, EventLog &log, VoiceChat &voice, BanList &bans);
    ~Router();

    /// Ban ticks given by "ban": 29 ticks of 10 s.
    static constexpr qint16 BanTicks = BanList::Ticks;

    void routeMessage(SlotId slot, const QString &message);
    /// The 5 s check: delayed logins of ended connections end, users whose
    /// connection has ended go offline, and the throttle forgets quiet addresses.
    void checkConnections();

    /// Where accepted offers get their relay; null or off: no relaying.
    void setFileRelay(FileRelay *relay) { m_broker.setFileRelay(relay); }

    LoginGate &loginGate() { return m_login; }
    Presence &presence() { return m_presence; }

private:
    enum class Gate { AnyConnection, LoggedIn, AdminOnly };
    /// A handler returns false when the message cannot be handled (an unknown
    /// target, a kick of a user who is not online); the dispatch logs it.
    using Handler = bool (Router::*)(SlotId slot, UserIndex sender, const QStringList &fields);
    struct Route
    {
        const char *word;
        Gate gate;
        int minFields; ///< the word included
        Handler handle;
    };
    static const Route s_routes[];

    /// Finds the message's row, checks its gate and field count, and runs its handler.
    void dispatch(SlotId slot, const QString &message);
    bool handleLogin(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleMessage(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handlePrivateMessage(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleNudge(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleTyping(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleFile(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleAcceptFile(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleFeatures(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleResume(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleAskVoice(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleKick(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleBan(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleMakeAdmin(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleGiveUpAdmin(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleKickVoice(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleLoginAdmin(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleUnban(SlotId slot, UserIndex sender, const QStringList &fields);
    bool handleBans(SlotId slot, UserIndex sender, const QStringList &fields);

    /// The user named by a relay's or command's target field, if there is one.
    std::optional<UserIndex> findTarget(const QString &name) const;
    /// The target's chat connection (-1 while offline), where a relay goes.
    qint32 slotOf(UserIndex user) const;
    /// Closes the target's connection for kick and ban; false when it is not online.
    /// Sends `notice` to the target, then closes its connection; false when it is not online.
    bool closeTargetConnection(UserIndex target, const QString &notice);
    /// "kickvoice", and after kick and ban: takes the target out of the voice chat
    /// and tells everybody, if it is in it.
    void voiceStep(UserIndex sender, UserIndex target);
    void logInvalidPacket(const QStringList &fields);
    QString adminText(UserIndex user) const;
    QString nameOf(UserIndex user) const;
    void logServer(const QString &text);

    UserRegistry &m_users;
    ConnectionSlots &m_slots;
    EventLog &m_log;
    NudgeLimiter m_nudges;
    QElapsedTimer m_clock; ///< the nudge limiter's time
    VoiceChat &m_voice;
    BanList &m_bans;
    Presence m_presence;
    LoginGate m_login; ///< after the presence: an accepted login announces itself there
    TransferBroker m_broker;
};
