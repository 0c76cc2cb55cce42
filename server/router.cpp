#include "server/router.h"

#include "server/connectionslots.h"
#include "server/eventlog.h"
#include "server/logtext.h"
#include "server/userregistry.h"
#include "server/voicechat.h"
#include "server/voicegrant.h"
#include "shared/wire.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

// Who may send what; fields count the command word. A row's handler runs only when
// the gate passes and enough fields arrived.
const Router::Route Router::s_routes[] = {
    // word             gate                 fields  handler
    { "login",          Gate::AnyConnection, 3,      &Router::handleLoginMessage },
    { "message",        Gate::LoggedIn,      2,      &Router::handleMessage },
    { "privatemessage", Gate::LoggedIn,      3,      &Router::handlePrivateMessage },
    { "nudge",          Gate::LoggedIn,      2,      &Router::handleNudge },
    { "typing",         Gate::LoggedIn,      2,      &Router::handleTyping },
    { "file",           Gate::LoggedIn,      4,      &Router::handleFile },
    { "acceptfile",     Gate::LoggedIn,      3,      &Router::handleAcceptFile },
    { "askvoice",       Gate::LoggedIn,      1,      &Router::handleAskVoice },
    { "kick",           Gate::AdminOnly,     2,      &Router::handleKick },
    { "ban",            Gate::AdminOnly,     2,      &Router::handleBan },
    { "makeadmin",      Gate::AdminOnly,     2,      &Router::handleMakeAdmin },
    { "giveupadmin",    Gate::AdminOnly,     1,      &Router::handleGiveUpAdmin },
    { "kickvoice",      Gate::AdminOnly,     2,      &Router::handleKickVoice },
    { "loginadmin",     Gate::LoggedIn,      1,      &Router::handleLoginAdmin },
};

Router::Router(UserRegistry &users, ConnectionSlots &connections, EventLog &log, VoiceChat &voice)
    : m_users(users), m_slots(connections), m_log(log), m_voice(voice)
{
    m_clock.start();
}

Router::~Router() = default;

void Router::routeMessage(qint32 slot, const QString &message)
{
    if (message.isEmpty())
        return;
    const auto waiting = m_waiting.find(slot);
    if (waiting == m_waiting.end())
        return dispatch(slot, message);
    // A stranger's login needs a few dozen bytes; what waits is bounded like a
    // receive buffer, so holding a connection cannot make the server grow.
    const qsizetype limit = m_users.slotHasUser(slot) ? ReceiveBuffer::DefaultCapacity
                                                      : ConnectionSlots::AnonymousReceiveLimit;
    if (waiting->chars + message.size() > limit) {
        waiting->messages.clear();
        waiting->chars = 0;
        if (m_slots.isConnected(slot)) {
            m_slots.closeSlot(slot);
            m_log.addLogLine(QStringLiteral("Slot %1: zu viele Nachrichten während der Anmeldeprüfung, "
                                            "Verbindung getrennt")
                                 .arg(slot),
                             EventLog::Error);
        }
        return;
    }
    waiting->messages.append(message);
    waiting->chars += message.size();
}

void Router::dispatch(qint32 slot, const QString &message)
{
    const QStringList fields = Wire::split(message);
    const QString &word = fields.first();
    const auto route = std::find_if(std::begin(s_routes), std::end(s_routes),
                                    [&](const Route &r) { return word == QLatin1String(r.word); });
    const int sender = m_users.findUserBySlot(slot);
    const bool anyConnection = route != std::end(s_routes) && route->gate == Gate::AnyConnection;
    if (!anyConnection && sender < 0)
        return; // not logged in: dropped without a word
    if (route == std::end(s_routes))
        return logInvalidPacket(fields);
    if (route->gate == Gate::AdminOnly && !m_users.user(sender).admin)
        return;
    if (fields.size() < route->minFields || !(this->*route->handle)(slot, sender, fields))
        logInvalidPacket(fields);
}

quint64 Router::hold(qint32 slot)
{
    Waiting waiting;
    waiting.id = ++m_lastHold;
    m_waiting.insert(slot, waiting);
    return waiting.id;
}

void Router::release(qint32 slot)
{
    const auto it = m_waiting.find(slot);
    if (it == m_waiting.end())
        return;
    const QStringList messages = std::move(it->messages);
    m_waiting.erase(it);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        dispatch(slot, messages.at(i));
        const auto again = m_waiting.find(slot);
        if (again == m_waiting.end())
            continue;
        // Another login: the rest waits for its answer in turn.
        again->messages = messages.mid(i + 1);
        for (const QString &message : std::as_const(again->messages))
            again->chars += message.size();
        return;
    }
}

void Router::logInvalidPacket(const QStringList &fields)
{
    QStringList shown = fields;
    if (shown.first() == QLatin1String("login") && shown.size() > 2)
        shown.removeAt(2); // a password never reaches the log
    m_log.addLogLine(QStringLiteral("Ungültiges Paket: ") + LogText::clientText(Wire::join(shown)), EventLog::Error);
}

QString Router::adminText(int user) const
{
    return Wire::flag(m_users.user(user).admin);
}

QString Router::nameOf(int user) const
{
    return m_users.user(user).name;
}

void Router::logServer(const QString &text)
{
    m_log.addLogLine(text, EventLog::Server);
}

// Login and presence ------------------------------------------------------------

bool Router::handleLoginMessage(qint32 slot, int, const QStringList &fields)
{
    handleLogin(fields.at(1), fields.at(2), slot);
    return true;
}

void Router::handleLogin(const QString &name, const QString &password, qint32 slot)
{
    const QString address = m_slots.peerAddress(slot);
    const LoginThrottle::Decision decision = m_throttle.attempt(address, now());
    if (decision.delayMs <= 0)
        return checkLogin(name, password, slot, address);
    if (decision.periodStarted)
        logServer(QStringLiteral("Zu viele fehlgeschlagene Anmeldungen von ") + address
                  + QStringLiteral(", weitere Versuche werden verzögert beantwortet"));
    if (!m_slots.isConnected(slot)) {
        // Nobody would hear the answer; the rest of an ended connection's
        // guesses must not keep the throttle busy for hours.
        m_throttle.answered(address, false, now());
        return;
    }
    // The login waits with the slot, not in the timer: the next check ends the wait
    // of a connection that is gone, and with it what the wait holds.
    const quint64 id = hold(slot);
    m_waiting[slot].delayed = DelayedLogin{name, password, address};
    QTimer::singleShot(std::chrono::milliseconds(decision.delayMs), Qt::PreciseTimer, &m_timerContext,
                       [this, slot, id] { resumeDelayedLogin(slot, id); });
}

void Router::resumeDelayedLogin(qint32 slot, quint64 holdId)
{
    const auto it = m_waiting.find(slot);
    if (it == m_waiting.end() || it->id != holdId || !it->delayed)
        return; // ended early, with its connection
    const DelayedLogin login = *std::exchange(it->delayed, std::nullopt);
    if (!m_slots.isConnected(slot)) {
        m_throttle.answered(login.address, false, now());
        return release(slot);
    }
    checkLogin(login.name, login.password, slot, login.address);
}

void Router::checkLogin(const QString &name, const QString &password, qint32 slot, const QString &address)
{
    const int user = m_users.findUserByName(name);
    if (user < 0) {
        m_throttle.answered(address, true, now());
        refuseLogin(slot, name, QStringLiteral("bereits angemeldet"));
        return release(slot);
    }
    const UserRecord &record = m_users.user(user);
    if (record.banTime != 0) {
        m_throttle.answered(address, false, now());
        refuseLogin(slot, name, QStringLiteral("banned"));
        return release(slot);
    }
    if (!m_waiting.contains(slot))
        hold(slot);
    const QString stored = record.password;
    m_passwordCheck.check(stored, password, record.name,
                          [this, user, stored, slot, address](const PasswordCheck::Result &result) {
        passwordChecked(user, stored, slot, address, result);
    });
}

void Router::passwordChecked(int user, const QString &stored, qint32 slot, const QString &address,
                             const PasswordCheck::Result &result)
{
    m_throttle.answered(address, !result.match, now());
    UserRecord &record = m_users.user(user);
    if (result.match && result.upgraded && record.password == stored
        && (!m_digestUpgrade || m_digestUpgrade(record.name, stored, *result.upgraded)))
        // The real password is proven: from now on a text that merely shares its
        // CRC no longer gets in.
        record.password = *result.upgraded;
    if (!result.match)
        refuseLogin(slot, record.name, QStringLiteral("Falsches Passwort"));
    else if (record.wscID != -1 || m_users.slotHasUser(slot))
        // One user per connection: a second login on a bound connection is refused too.
        refuseLogin(slot, record.name, QStringLiteral("Bereits angemeldet"));
    else
        acceptLogin(user, slot);
    release(slot);
}

void Router::refuseLogin(qint32 slot, const QString &name, const QString &reason)
{
    m_slots.sendToSlot(slot, QStringLiteral("login|deny"));
    logServer(LogText::clientText(name) + QStringLiteral(" wurde die Anmeldung verweigert (Grund: ") + reason + u')');
}

void Router::acceptLogin(int user, qint32 slot)
{
    UserRecord &record = m_users.user(user);
    record.wscID = slot;
    m_slots.sendToSlot(slot, QStringLiteral("login|accept"));
    logServer(record.name + QStringLiteral(" hat sich erfolgreich angemeldet"));
    sendRoster(slot);
    m_slots.broadcast(QStringLiteral("userlst|") + record.name + QStringLiteral("|true"), slot);
}

void Router::sendRoster(qint32 slot)
{
    for (const UserRecord &record : m_users.users()) {
        if (record.wscID != -1 && m_slots.isConnected(record.wscID))
            m_slots.sendToSlot(slot, QStringLiteral("userlst|") + record.name + QStringLiteral("|true"));
    }
}

void Router::checkConnections()
{
    // Nobody hears the answer of a delayed login whose connection is gone: it ends
    // now, not when the delay is over, maybe hours later (a guesser may leave many).
    QList<QPair<qint32, quint64>> gone;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it->delayed && !m_slots.isConnected(it.key()))
            gone.append({it.key(), it->id});
    }
    for (const auto &[slot, id] : std::as_const(gone))
        resumeDelayedLogin(slot, id);
    for (int i = 0; i <= m_users.lastUserIndex(); ++i) {
        UserRecord &record = m_users.user(i);
        if (record.wscID == -1 || m_slots.isConnected(record.wscID))
            continue;
        record.wscID = -1;
        // A grant never used in the voice room goes with its chat connection, so the
        // next login may ask again.
        if (record.voiceEnabled && record.voiceID == -1) {
            record.voiceEnabled = false;
            record.voiceToken.clear();
        }
        m_slots.broadcast(QStringLiteral("typing|") + record.name + QStringLiteral("|false|")
                          + Wire::flag(record.admin));
        m_slots.broadcast(QStringLiteral("userlst|") + record.name + QStringLiteral("|false"));
        m_users.restoreAdminFromFile(i);
        logServer(record.name + QStringLiteral(" ist Offline"));
    }
    m_throttle.prune(now());
}

// Relays --------------------------------------------------------------------------

bool Router::handleMessage(qint32, int sender, const QStringList &fields)
{
    m_slots.broadcast(QStringLiteral("message|") + nameOf(sender) + u'|' + fields.at(1) + u'|'
                      + adminText(sender));
    logServer(nameOf(sender) + QStringLiteral(" hat eine Nachricht an alle Benutzer gesendet"));
    return true;
}

bool Router::handlePrivateMessage(qint32 slot, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0)
        return false;
    m_slots.sendToSlot(m_users.user(target).wscID,
                       Wire::join({QStringLiteral("privatemessage"), nameOf(sender), fields.at(2), adminText(sender)}));
    m_slots.sendToSlot(slot, Wire::join({QStringLiteral("privatemessageb"), fields.at(1), fields.at(2),
                                         adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat eine Nachricht an ") + nameOf(target)
              + QStringLiteral(" gesendet"));
    return true;
}

bool Router::handleNudge(qint32 slot, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0)
        return false;
    if (!m_nudges.allow(nameOf(sender), nameOf(target), now())) {
        if (m_nudges.logDue(nameOf(sender), now()))
            logServer(QStringLiteral("Weitere 'Nudges' von ") + nameOf(sender)
                      + QStringLiteral(" verworfen (höchstens einer pro Sekunde an denselben Benutzer)"));
        return true;
    }
    m_slots.sendToSlot(m_users.user(target).wscID,
                       Wire::join({QStringLiteral("nudge"), nameOf(sender), adminText(sender)}));
    m_slots.sendToSlot(slot, Wire::join({QStringLiteral("nudgeb"), fields.at(1), adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat einen 'Nudge' an ") + nameOf(target)
              + QStringLiteral(" gesendet"));
    return true;
}

bool Router::handleTyping(qint32, int sender, const QStringList &fields)
{
    m_slots.broadcast(Wire::join({QStringLiteral("typing"), nameOf(sender), fields.at(1), adminText(sender)}));
    return true;
}

bool Router::handleFile(qint32 slot, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0)
        return false;
    m_slots.sendToSlot(m_users.user(target).wscID,
                       Wire::join({QStringLiteral("file"), nameOf(sender), fields.at(2), fields.at(3),
                                   m_slots.peerAddress(slot), adminText(sender)}));
    m_slots.sendToSlot(slot, Wire::join({QStringLiteral("fileb"), fields.at(1), fields.at(2), fields.at(3),
                                         adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" möchte ") + nameOf(target) + QStringLiteral(" eine Datei senden"));
    return true;
}

bool Router::handleAcceptFile(qint32 slot, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0)
        return false;
    m_slots.sendToSlot(m_users.user(target).wscID,
                       Wire::join({QStringLiteral("acceptfile"), nameOf(sender), fields.at(2),
                                   m_slots.peerAddress(slot), adminText(sender)}));
    m_slots.sendToSlot(slot, Wire::join({QStringLiteral("acceptfileb"), fields.at(1), fields.at(2),
                                         adminText(sender)}));
    logServer(nameOf(sender) + QStringLiteral(" hat auf die Anfrage von ") + nameOf(target)
              + QStringLiteral(" geantwortet"));
    return true;
}

bool Router::handleAskVoice(qint32 slot, int sender, const QStringList &)
{
    UserRecord &record = m_users.user(sender);
    // Without a running voice host a grant would lead nowhere.
    const QString token = record.voiceEnabled || !m_voice.isRunning() ? QString() : VoiceGrant::newToken();
    if (token.isEmpty()) {
        m_slots.sendToSlot(slot, QStringLiteral("askvoice|false"));
        logServer(record.name + QStringLiteral(" wurde der Zugang zum VoiceChat verwehrt."));
        return true;
    }
    record.voiceEnabled = true;
    record.voiceToken = token;
    // The token binds the grant to this connection; older clients ignore the field.
    m_slots.sendToSlot(slot, QStringLiteral("askvoice|true|") + token);
    logServer(record.name + QStringLiteral(" hat den VoiceChat betreten."));
    return true;
}

// Administrator commands ---------------------------------------------------------------

bool Router::closeTargetConnection(int target)
{
    const qint32 slot = m_users.user(target).wscID;
    if (slot == -1)
        return false; // not online: there is no connection to close
    m_slots.closeSlot(slot);
    return true;
}

void Router::voiceStep(int sender, int target)
{
    if (!m_users.user(target).voiceEnabled)
        return;
    m_voice.dropVoiceClient(m_users.user(target).voiceID);
    m_slots.broadcast(Wire::join({QStringLiteral("kickvoice"), nameOf(sender), nameOf(target)}));
    logServer(nameOf(sender) + QStringLiteral(" hat ") + nameOf(target) + QStringLiteral(" aus dem VoiceChat gekicked"));
}

bool Router::handleKick(qint32, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0 || !closeTargetConnection(target))
        return false;
    logServer(nameOf(sender) + QStringLiteral(" hat ") + nameOf(target) + QStringLiteral(" gekicked"));
    m_slots.broadcast(Wire::join({QStringLiteral("kick"), nameOf(sender), nameOf(target)}));
    voiceStep(sender, target);
    return true;
}

bool Router::handleBan(qint32, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0 || !closeTargetConnection(target))
        return false;
    m_users.user(target).banTime = BanTicks;
    logServer(nameOf(sender) + QStringLiteral(" hat einen Ban gegen ") + nameOf(target)
              + QStringLiteral(" ausgesprochen"));
    m_slots.broadcast(Wire::join({QStringLiteral("ban"), nameOf(sender), nameOf(target)}));
    voiceStep(sender, target);
    return true;
}

bool Router::handleMakeAdmin(qint32, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0)
        return false;
    if (m_users.user(target).admin)
        return true;
    m_users.user(target).admin = true;
    logServer(nameOf(sender) + QStringLiteral(" hat ") + nameOf(target)
              + QStringLiteral(" Administrator Rechte gegeben."));
    m_slots.broadcast(Wire::join({QStringLiteral("makeadmin"), nameOf(sender), nameOf(target)}));
    return true;
}

bool Router::handleGiveUpAdmin(qint32, int sender, const QStringList &)
{
    m_users.user(sender).admin = false;
    logServer(nameOf(sender) + QStringLiteral(" hat seine Administartor-Privilegien aufgegeben."));
    m_slots.broadcast(QStringLiteral("giveupadmin|") + nameOf(sender));
    return true;
}

bool Router::handleKickVoice(qint32, int sender, const QStringList &fields)
{
    const int target = m_users.findUserByName(fields.at(1));
    if (target < 0)
        return false;
    voiceStep(sender, target);
    return true;
}

bool Router::handleLoginAdmin(qint32, int sender, const QStringList &)
{
    if (!m_users.restoreAdminFromFile(sender))
        return true;
    m_slots.broadcast(QStringLiteral("loginadmin|") + nameOf(sender));
    logServer(nameOf(sender) + QStringLiteral(" hat seine Administartor-Privilegien wieder aufgenommen."));
    return true;
}
