#include "server/servercore.h"

#include "server/voicehost.h"

ServerCore::ServerCore(const QString &folder, quint16 port, UserPrompt &prompt, VoiceHost *voice, QObject *parent)
    : QObject(parent),
      m_folder(folder),
      m_port(port),
      m_ownVoice(voice ? nullptr : std::make_unique<NullVoiceHost>()),
      m_voice(voice ? *voice : *m_ownVoice),
      m_users(folder),
      m_slots(m_users, m_log),
      m_router(m_users, m_slots, m_log, m_voice),
      m_statistics(m_users, m_voice),
      m_administration(folder, prompt),
      m_sessionTable(Statistics::sessionHeaders()),
      m_userList({QStringLiteral("Benutzername"), QStringLiteral("Passwort"), QStringLiteral("Admin")})
{
    connect(&m_administration, &UserAdministration::rowsChanged, this, [this] {
        QVector<QStringList> rows;
        for (const UserFileEntry &entry : m_administration.rows())
            rows.append({entry.name, entry.digest, entry.admin});
        m_userList.setRows(rows);
    });
    m_slots.setMessageHandler([this](qint32 slot, const QString &message) { m_router.routeMessage(slot, message); });
    connect(&m_tmrGetData, &QTimer::timeout, this, &ServerCore::receiveTick);
    connect(&m_tmrConnectionCheck, &QTimer::timeout, this, &ServerCore::checkConnections);
    connect(&m_tmrTime, &QTimer::timeout, this, &ServerCore::banTick);
    connect(&m_tmrStats, &QTimer::timeout, this, &ServerCore::statisticsTick);
    setTimerIntervals(50, 5000, 10000, 30000);
}

ServerCore::~ServerCore() = default;

void ServerCore::setInterval(QTimer &timer, int ms)
{
    if (ms <= 0) {
        timer.stop();
        return;
    }
    timer.start(ms);
}

void ServerCore::setTimerIntervals(int receive, int connectionCheck, int ban, int stats)
{
    setInterval(m_tmrGetData, receive);
    setInterval(m_tmrConnectionCheck, connectionCheck);
    setInterval(m_tmrTime, ban);
    setInterval(m_tmrStats, stats);
}

bool ServerCore::loadUsers()
{
    const bool found = m_users.loadUsers();
    refreshSessionTable();
    return found;
}

void ServerCore::refreshSessionTable()
{
    m_sessionTable.setRows(m_statistics.sessionRows());
}

bool ServerCore::listen()
{
    return m_slots.listen(m_port);
}

QString ServerCore::listenFailureText() const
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
    default:
        reason = m_slots.listenErrorString();
        break;
    }
    return QStringLiteral("Der Server kann nicht auf TCP-Port %1 auf Verbindungen warten: %2 "
                          "Der Server wird beendet.")
        .arg(m_port)
        .arg(reason);
}

void ServerCore::startServices()
{
    m_log.addLogLine(QStringLiteral("Server gestartet"), EventLog::Information);
    m_log.addLogLine(QString::number(m_users.count()) + QStringLiteral(" Benutzer geladen"), EventLog::Information);
    m_voice.startVoiceHost(QStringLiteral("Zwatter_VoiceServer"));
    m_log.addLogLine(QStringLiteral("DirectX8 Voice Server geladen"), EventLog::Information);
    m_statistics.statisticsTick();
    m_administration.fillFromTable(m_users);
}

bool ServerCore::start()
{
    loadUsers();
    if (!listen())
        return false;
    startServices();
    return true;
}

QString ServerCore::shutdown(const QDateTime &when)
{
    setTimerIntervals(0, 0, 0, 0);
    m_slots.closeListener();
    m_slots.closeAll();
    m_log.addLogLine(QStringLiteral("Winsocks beendet"), EventLog::Information);
    m_voice.stopVoiceHost();
    m_log.addLogLine(QStringLiteral("DirectX 8 Voice Server geschlossen"), EventLog::Information);
    return m_log.writeLogFile(m_folder, when);
}
