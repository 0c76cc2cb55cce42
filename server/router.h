#pragma once

#include <QString>
#include <QStringList>

class ConnectionSlots;
class EventLog;
class UserRegistry;
class VoiceChat;

/// Handles every message cut out of a slot's buffer: the login, the relays between
/// users and the administrator commands, one route table row per command word.
/// Also turns users offline whose connection has ended (the 5 s check).
class Router
{
public:
    Router(UserRegistry &users, ConnectionSlots &connections, EventLog &log, VoiceChat &voice);

    /// Ban ticks given by "ban": 29 ticks of 10 s.
    static constexpr qint16 BanTicks = 29;

    void routeMessage(qint32 slot, const QString &message);

    void handleLogin(const QString &name, const QString &password, qint32 slot);
    /// One "userlst|<name>|true" to `slot` per user online, in table order.
    void sendRoster(qint32 slot);
    /// Every user whose slot is no longer connected goes offline, and everybody is told.
    void checkConnections();

private:
    enum class Gate { AnyConnection, LoggedIn, AdminOnly };
    /// A handler returns false when the message cannot be handled (an unknown
    /// target, a kick of a user who is not online); routeMessage logs it.
    using Handler = bool (Router::*)(qint32 slot, int sender, const QStringList &fields);
    struct Route
    {
        const char *word;
        Gate gate;
        int minFields; ///< the word included
        Handler handle;
    };
    static const Route s_routes[];

    bool handleLoginMessage(qint32 slot, int sender, const QStringList &fields);
    bool handleMessage(qint32 slot, int sender, const QStringList &fields);
    bool handlePrivateMessage(qint32 slot, int sender, const QStringList &fields);
    bool handleNudge(qint32 slot, int sender, const QStringList &fields);
    bool handleTyping(qint32 slot, int sender, const QStringList &fields);
    bool handleFile(qint32 slot, int sender, const QStringList &fields);
    bool handleAcceptFile(qint32 slot, int sender, const QStringList &fields);
    bool handleAskVoice(qint32 slot, int sender, const QStringList &fields);
    bool handleKick(qint32 slot, int sender, const QStringList &fields);
    bool handleBan(qint32 slot, int sender, const QStringList &fields);
    bool handleMakeAdmin(qint32 slot, int sender, const QStringList &fields);
    bool handleGiveUpAdmin(qint32 slot, int sender, const QStringList &fields);
    bool handleKickVoice(qint32 slot, int sender, const QStringList &fields);
    bool handleLoginAdmin(qint32 slot, int sender, const QStringList &fields);

    /// Closes the target's connection for kick and ban; false when it is not online.
    bool closeTargetConnection(int target);
    /// "kickvoice", and after kick and ban: takes the target out of the voice chat
    /// and tells everybody, if it is in it.
    void voiceStep(int sender, int target);
    void logInvalidPacket(const QStringList &fields);
    QString adminText(int user) const;
    QString nameOf(int user) const;
    void logServer(const QString &text);

    UserRegistry &m_users;
    ConnectionSlots &m_slots;
    EventLog &m_log;
    VoiceChat &m_voice;
};
