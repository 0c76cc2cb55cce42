// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/servercore.h"

#include "server/consoleoutput.h"
#include "server/freememory.h"
#include "server/servervoicehost.h"
#include "server/userprompt.h"
#include "shared/ports.h"

#include <QNetworkInterface>
#include <QSslSocket>

namespace {

void printToStandardError(const QString &text)
{
    ConsoleOutput::printLine(stderr, text);
}

} // namespace

// Members are built in the order the header declares them, whatever order stands here: the log and
// the user table come before the slots, guard and router that are handed them, and m_ownVoice
// before m_voice, which is bound to *m_ownVoice when no voice chat was given. Moving a field in
// the header can therefore hand out a reference to something not yet built.
ServerCore::ServerCore(const QString &folder, quint16 port, UserPrompt &prompt, VoiceChat *voice, QObject *parent)
    : QObject(parent), m_folder(folder), m_port(port), m_prompt(prompt), m_users(folder), m_slots(m_log),
      m_guard(m_slots, m_users, m_log), m_relay(m_log), m_relayPort(0),
      m_ownVoice(voice ? nullptr : std::make_unique<ServerVoiceHost>(m_users, m_slots, m_log, Ports::Voice)),
      m_voice(voice ? *voice : *m_ownVoice), m_bans(m_users, m_log, folder),
      m_router(m_users, m_slots, m_log, m_voice, m_bans), m_statistics(m_users, m_voice),
      m_administration(folder, prompt)
{
    // The slots reach the user table through these callbacks, so both sides look at the same
    // records.
    m_slots.setUserLink(userLinkOf(m_users));
    m_router.setFileRelay(&m_relay);
    connect(&m_administration, &UserAdministration::fatalError, this, [this] {
        // The backup stays and no log file is written: the end comes at once.
        m_ending = true;
        // m_ending is already true here, so a finishStartUp() still waiting for its turn opens no
        // port, and an endServer() called from a slot of this signal does not run shutdown().
        emit endStarted();
        emit ended(1);
    });
    m_router.loginGate().setDigestUpgrade([this](const QString &name, const QString &legacy, const QString &digest) {
        // Whoever knows a legacy digest can forge a password for it: each such
        // login is on record, so an administrator can tell whose entry to reset.
        m_log.addLogLine(name + QStringLiteral(" hat sich mit einem veralteten CRC-32-Passwort angemeldet"),
                         EventLog::Kind::Information);
        const auto replacement = m_administration.replaceDigest(name, legacy, digest);
        if (replacement == UserAdministration::Replacement::Replaced)
            m_log.addLogLine(QStringLiteral("Der Passwort-Eintrag von ") + name
                                 + QStringLiteral(" wurde auf Argon2id umgestellt"),
                             EventLog::Kind::Information);
        if (replacement == UserAdministration::Replacement::Failed)
            m_log.addLogLine(QStringLiteral("Der Passwort-Eintrag von ") + name
                                 + QStringLiteral(" in user.txt konnte nicht auf Argon2id umgestellt werden"),
                             EventLog::Kind::Error);
        // Skipped counts as success for the login gate but gets no log line of its own; Failed
        // returns false after its error line.
        return replacement == UserAdministration::Replacement::Replaced
               || replacement == UserAdministration::Replacement::Skipped;
    });
    m_slots.setMessageHandler([this](SlotId slot, const QString &message) { m_router.routeMessage(slot, message); });
    // Gives the milliseconds until the next ban tick, or -1 while the timer is stopped. With the
    // 10000 ms period, a call 4 s after a tick gets about 6000.
    m_bans.setNextTick([this]() -> qint64 { return m_tmrTime.isActive() ? m_tmrTime.remainingTime() : -1; });
    m_guard.setLoginWaiting([this](qint32 slot) { return m_router.loginGate().isLoginWaiting(SlotId{slot}); });
    connect(&m_tmrGetData, &QTimer::timeout, this, &ServerCore::receiveTick);
    connect(&m_tmrConnectionCheck, &QTimer::timeout, this, &ServerCore::checkConnections);
    connect(&m_tmrTime, &QTimer::timeout, this, &ServerCore::banTick);
    connect(&m_tmrStats, &QTimer::timeout, this, &ServerCore::statisticsTick);
    // Input needs no receive timer: it is routed as it arrives, so an idle server
    // sleeps until the next of the other three.
    setTimerIntervals(0, 5000, 10000, 30000);
}

// Defaulted here and not in the header, because the header only forward-declares ServerVoiceHost
// and the unique_ptr needs the complete type to delete it.
ServerCore::~ServerCore() = default;

void ServerCore::setVoicePort(quint16 port)
{
    // With a voice chat handed in by the caller there is no own host, and the port is ignored.
    if (m_ownVoice)
        m_ownVoice->setPort(port);
}

// The three callbacks hold a reference to the registry, so it must outlive the link and the slots
// that keep it.
ConnectionSlots::UserLink ServerCore::userLinkOf(UserRegistry &users)
{
    ConnectionSlots::UserLink link;
    link.userOn = [&users](qint32 slot) { return UserIndex{users.findUserBySlot(slot)}; };
    link.usersBySlot = [&users](qint32 lastSlot) {
        // One entry for each slot from 0 to lastSlot, filled in a single pass over the users. With
        // lastSlot 4 and users 0 and 2 both on slot 3, the vector has five entries: user 2 is
        // written first, user 0 then replaces it, and the other four stay NoUser. A lastSlot of -1
        // gives an empty vector.
        std::vector<UserIndex> bySlot(size_t(lastSlot) + 1, NoUser);
        for (int i = users.lastUserIndex(); i >= 0; --i) { // backwards: the first user wins
            // A user without a chat connection has -1 here; the range check passes over it, and
            // over slots beyond lastSlot, so the write stays inside the vector.
            const qint32 slot = users.user(i).wscID;
            if (slot >= 0 && slot <= lastSlot)
                bySlot[size_t(slot)] = UserIndex{i};
        }
        return bySlot;
    };
    link.countTraffic = [&users](UserIndex user, qint64 receivedChars, qint64 sentChars) {
        // The index is not checked here against NoUser: the caller must pass a user from the
        // table. 50 received characters add 100 to bytesReceived.
        UserRecord &record = users.user(user);
        addSaturated(record.bytesReceived, 2 * receivedChars);
        addSaturated(record.bytesSent, 2 * sentChars);
    };
    return link;
}

void ServerCore::setInterval(QTimer &timer, int ms)
{
    // A QTimer started with 0 would fire on every turn of the event loop, so 0 has to stop it
    // instead.
    if (ms <= 0) {
        timer.stop();
        return;
    }
    // Starting a running timer begins its period anew, so a repeated call with the same value puts
    // off the next tick.
    timer.start(ms);
}

void ServerCore::setTimerIntervals(int receive, int connectionCheck, int ban, int stats)
{
    setInterval(m_tmrGetData, receive);
    setInterval(m_tmrConnectionCheck, connectionCheck);
    setInterval(m_tmrTime, ban);
    setInterval(m_tmrStats, stats);
}

void ServerCore::checkConnections()
{
    m_router.checkConnections();
    // Comes after the router's check, so that memory released by this very pass can go back too.
    returnFreedMemory();
}

// The reason is filled in last: a percent sign in a system error text is then not taken for
// another place marker.
QString ServerCore::listenFailureText() const
{
    return QStringLiteral("Der Server kann nicht auf TCP-Port %1 auf Verbindungen warten: %2 "
                          "Der Server wird beendet.")
        .arg(m_port)
        .arg(listenFailureReason());
}

// Goes to standard error and, through unreachable(), to the window. Like listenFailureText() it
// takes its reason from the slots, so it makes sense only after a failed listen().
QString ServerCore::unreachableText() const
{
    return QStringLiteral(
               "Der Server kann nicht auf TCP-Port %1 auf Verbindungen warten: %2\n\n"
               "Zwei Wege führen weiter:\n"
               "1. Der Dienst zwt9server des Pakets wartet auf Port 81, auch ohne Anmeldung: "
               "sudo systemctl enable --now zwt9server. Seine Benutzer legt "
               "sudo ZWT9Server --add-user NAME an.\n"
               "2. Ein eigener Server auf einem freien Port ab 1024: ZWT9Server --port 8181. "
               "Die Clients verbinden sich dann mit diesem Port.\n\n"
               "Der Knopf \"Zwatter 9 Server Beenden\" oder das Schließen des Fensters beendet diesen Server.")
        .arg(m_port)
        .arg(listenFailureReason());
}

QString ServerCore::reachableText() const
{
    // Loopback and IPv6 addresses are left out; when nothing remains, the text falls back to
    // localhost.
    QStringList addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            addresses << address.toString();
    // Asks the slots for the port they really hold, since m_port may be 0 to let the system pick
    // one.
    return QStringLiteral("Erreichbar auf TCP-Port %1 unter %2")
        .arg(m_slots.serverPort())
        .arg(addresses.isEmpty() ? QStringLiteral("localhost") : addresses.join(QStringLiteral(", ")));
}

QString ServerCore::listenFailureReason() const
{
    QString reason;
    switch (m_slots.listenError()) {
    case QAbstractSocket::AddressInUseError:
        reason = QStringLiteral("Der Port wird bereits von einem anderen Programm verwendet.");
        break;
    case QAbstractSocket::SocketAccessError:
        reason = QStringLiteral("Keine Berechtigung für diesen Port (Ports unter 1024 brauchen "
                                "Administratorrechte oder cap_net_bind_service).");
        break;
    // Other errors have no sentence of their own here and show the slots' error text as it is.
    default:
        reason = m_slots.listenErrorString();
        break;
    }
    return reason;
}

void ServerCore::setTlsFiles(const QString &certificateFile, const QString &keyFile)
{
    // Only stored here; prepareTls() reads the paths during start-up. The certificate path
    // decides: when it is empty, the folder's pair is used and the key path is not looked at.
    m_tlsCertificateFile = certificateFile;
    m_tlsKeyFile = keyFile;
}

void ServerCore::prepareTls()
{
    // The folder's pair is made when needed, a named pair is only loaded. finishStartUp() ends the
    // server when a named pair is invalid, but goes on without TLS when the folder's pair is.
    m_tls = m_tlsCertificateFile.isEmpty() ? TlsIdentity::loadOrMake(m_folder)
                                           : TlsIdentity::load(m_tlsCertificateFile, m_tlsKeyFile);
    // When either condition fails, slots and relay get no TLS configuration, and startServices()
    // logs which of the two it was. This has to happen before the ports are opened.
    if (m_tls.isValid() && QSslSocket::supportsSsl()) {
        m_slots.setTlsConfiguration(m_tls.configuration());
        // The relay gets the same identity as the chat, so the fingerprint logged at the start
        // holds for both.
        m_relay.setTlsConfiguration(m_tls.configuration());
    }
}

void ServerCore::startServices()
{
    // Opened before the first log line, so that all start-up lines reach the journal. The returned
    // text names the saved log of a run that broke off and is logged further down, among the other
    // lines of this start.
    const QString abandonedLog = m_log.openJournal(m_folder);
    if (!m_log.hasJournal()) // the server runs on; only a crash would cost its log
        printToStandardError(QStringLiteral("Das Journal des Server-Logs kann nicht in den Ordner ServerLogs "
                                            "geschrieben werden."));
    m_log.addLogLine(QStringLiteral("Server gestartet"), EventLog::Kind::Information);
    m_log.addLogLine(QString::number(m_users.count()) + QStringLiteral(" Benutzer geladen"),
                     EventLog::Kind::Information);
    // startUp() read the bans before the journal was open and kept the result in m_banLoad, so it
    // can be reported here.
    if (m_banLoad.restored > 0)
        m_log.addLogLine(QString::number(m_banLoad.restored)
                             + (m_banLoad.restored == 1 ? QStringLiteral(" Sperre") : QStringLiteral(" Sperren"))
                             + QStringLiteral(" aus bans.txt übernommen"),
                         EventLog::Kind::Information);
    if (!m_banLoad.problem.isEmpty()) // the server runs on without them
        m_log.addLogLine(QStringLiteral("bans.txt wird nicht verwendet: ") + m_banLoad.problem, EventLog::Kind::Error);
    // A voice port in use costs the voice chat, not the server; the host logs why.
    // sic: "DirectX8" here, "DirectX 8" at the end: both lines as they always were.
    if (m_voice.startVoiceHost(QStringLiteral("Zwatter_VoiceServer")))
        m_log.addLogLine(QStringLiteral("DirectX8 Voice Server geladen"), EventLog::Kind::Information);
    if (m_tls.wasMade())
        m_log.addLogLine(QStringLiteral("Neuer TLS-Schlüssel und selbstsigniertes Zertifikat erzeugt: ")
                             + m_tls.certificatePath(),
                         EventLog::Kind::Information);
    // Exactly one of these three lines is written. The first is reached only with the folder's
    // pair, because finishStartUp() has already ended the server over an invalid named one.
    if (!m_tls.isValid())
        m_log.addLogLine(QStringLiteral("Nur unverschlüsselte Verbindungen: ") + m_tls.errorString(),
                         EventLog::Kind::Error);
    else if (!QSslSocket::supportsSsl())
        m_log.addLogLine(
            QStringLiteral("Nur unverschlüsselte Verbindungen: TLS ist auf diesem System nicht verfügbar."),
            EventLog::Kind::Error);
    else
        m_log.addLogLine(QStringLiteral("TLS-Fingerabdruck (SHA-256): ") + m_tls.fingerprint(),
                         EventLog::Kind::Information);
    if (!abandonedLog.isEmpty())
        m_log.addLogLine(QStringLiteral("Das Server-Log des abgebrochenen letzten Laufs wurde als ") + abandonedLog
                             + QStringLiteral(" gesichert"),
                         EventLog::Kind::Information);
    // Needs the TLS configuration that prepareTls() gave the relay earlier.
    startRelay();
    // Done once by hand, as the timer's own tick can be up to 30 s away.
    m_statistics.statisticsTick();
    m_administration.fillFromTable(m_users);
    m_guard.start();
}

void ServerCore::startRelay()
{
    // A limit of zero switches relaying off on purpose, so this is no error and nothing is logged.
    if (m_relay.maxRelays() == 0)
        return;
    // Without the relay port, files go only directly, as they always did.
    if (!m_relay.listen(m_relayPort))
        m_log.addLogLine(QStringLiteral("Dateirelay nicht verfügbar: TCP-Port ") + QString::number(m_relayPort)
                             + QStringLiteral(" ist belegt oder nicht erlaubt"),
                         EventLog::Kind::Error);
}

void ServerCore::startUp()
{
    m_users.loadUsers(); // a missing file leaves the table empty
    // The result is kept until startServices() has opened the journal and can log it.
    m_banLoad = m_bans.load();
    emit usersLoaded();
    // One turn of the event loop before the port, as at every start.
    QTimer::singleShot(0, this, &ServerCore::finishStartUp);
}

void ServerCore::finishStartUp()
{
    // The end may have begun during the turn of the event loop after startUp(), by a fatal error
    // of the user administration or by endServer(). Without this check the port would open after
    // the end was announced.
    if (m_ending)
        return;
    prepareTls();
    // Someone who names a certificate expects encryption, so a pair that cannot be used ends the
    // start instead of falling back to plain connections.
    if (!m_tlsCertificateFile.isEmpty() && !m_tls.isValid())
        return onStartFailed(m_tls.errorString() + QStringLiteral(" Der Server wird beendet."));
    // IPv6 and IPv4 on one socket; a machine without IPv6 still gets IPv4.
    const bool listening = m_slots.listen(m_port, QHostAddress::Any)
                           || (m_slots.listenError() == QAbstractSocket::UnsupportedSocketOperationError
                               && m_slots.listen(m_port, QHostAddress::AnyIPv4));
    if (!listening) {
        if (m_headless)
            return onStartFailed(listenFailureText());
        // A user's own server on port 81: the window says how to go on instead of ending.
        m_listenFailed = true;
        printToStandardError(unreachableText());
        // m_listenFailed is set before the signal, so a slot already sees isUnreachable() as true.
        // m_ending stays false, which lets requestEnd() still ask its question.
        return emit unreachable(unreachableText());
    }
    startServices();
    emit startedUp();
}

void ServerCore::onStartFailed(const QString &text)
{
    // Both flags are needed: m_ending keeps requestEnd() quiet and isUnreachable() false, while
    // m_listenFailed makes an endServer() during the message box emit ended(1) instead of running
    // shutdown().
    m_ending = true;
    m_listenFailed = true;
    emit endStarted();
    printToStandardError(text);
    if (m_headless)
        return emit ended(1);
    // With a screen the exit waits until the message has been answered, or the program would be
    // gone before anyone had read it.
    m_prompt.tell(text, UserPrompt::Icon::Critical, [this] { emit ended(1); });
}

void ServerCore::requestEnd()
{
    // The answer comes through a callback, so the button can be pressed again in the meantime;
    // m_askingEnd prevents a second question.
    if (m_ending || m_askingEnd)
        return;
    m_askingEnd = true;
    m_prompt.askYesNo(QStringLiteral("Server wirklich beenden?"), UserPrompt::Icon::Stop, [this](bool yes) {
        // Cleared for both answers, so that after a No the button asks again.
        m_askingEnd = false;
        if (yes)
            endServer();
    });
}

void ServerCore::endServer()
{
    if (m_listenFailed) { // a termination signal or the end button: nothing was started
        // onStartFailed() has already sent endStarted() when m_ending is set; after unreachable()
        // it is sent here.
        if (!m_ending) {
            m_ending = true;
            emit endStarted();
        }
        return emit ended(1);
    }
    // A second signal during the final pause stops here, so the log file is written once and the
    // exit code stays as decided.
    if (m_ending)
        return;
    // Set before the signal, so that a slot calling endServer() again returns at once.
    m_ending = true;
    emit endStarted();
    m_logFilePath = shutdown(QDateTime::currentDateTime());
    if (m_logFilePath.isEmpty())
        printToStandardError(
            QStringLiteral("Das Server-Log konnte nicht in den Ordner ServerLogs geschrieben werden."));
    // A lost log file is a failed end: whoever started the server learns of it.
    const int exitCode = m_logFilePath.isEmpty() ? 1 : 0;
    // The last pause stays responsive: the event loop runs until the end is signalled.
    QTimer::singleShot(FinalPauseMs, this, [this, exitCode] { emit ended(exitCode); });
}

QString ServerCore::shutdown(const QDateTime &when)
{
    // The order matters: the timers stop first so that no tick meets slots being closed, and the
    // listener closes before the connections so that no new client takes a slot just freed.
    setTimerIntervals(0, 0, 0, 0);
    m_guard.stop();
    m_slots.closeListener();
    m_slots.closeAll();
    m_relay.closeAll();
    // sic: the old names of the network and voice libraries stay in these lines.
    m_log.addLogLine(QStringLiteral("Winsocks beendet"), EventLog::Kind::Information);
    // The voice host may not be running, for instance when its port was in use at the start; then
    // there is nothing to stop and no line to log.
    if (m_voice.isRunning()) {
        m_voice.stopVoiceHost();
        m_log.addLogLine(QStringLiteral("DirectX 8 Voice Server geschlossen"), EventLog::Kind::Information);
    }
    // Written last, so that the file also holds the lines about the shutdown itself. endServer()
    // turns an empty path into exit code 1.
    return m_log.writeLogFile(m_folder, when);
}
