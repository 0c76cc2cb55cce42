// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/notificationservice.h"

#include <QDBusConnectionInterface>

namespace {
// Plays the desktop's notification service over D-Bus, so a test can see what a program announces
// and answer as a user would. start() exports the object's slots and signals and takes the service
// name; incoming Notify calls are then appended to a list, and click() and dismiss() send the
// signals back.
const QString Name = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
}

namespace {
// A connection of its own, as the real service is another program on the bus.
QDBusConnection serviceBus()
{
    // The fixed connection name makes later calls return the connection opened first, so stop()
    // releases the name on the same one that start() took it on.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zwtest-notifications"));
}
}

bool NotificationService::start()
{
    QDBusConnection bus = serviceBus();
    if (!bus.isConnected())
        return false;
    // The object is exported before the name is taken, so a program that sees the name appear
    // finds something answering at the path.
    if (!bus.registerObject(Path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    m_registered = bus.registerService(Name);
    return m_registered;
}

void NotificationService::stop()
{
    if (!m_registered)
        return;
    QDBusConnection bus = serviceBus();
    bus.unregisterService(Name);
    bus.unregisterObject(Path);
    m_registered = false;
}

void NotificationService::click(uint id, const QString &action)
{
    emit ActionInvoked(id, action);
}

uint NotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                 const QString &summary, const QString &body, const QStringList &actions,
                                 const QVariantMap &hints, int)
{
    RecordedNotification n;
    // A replacement keeps its id but is still appended as a new record: after ids 1 and 2,
    // replacing 1 adds a third entry with id 1, and the next new one gets 3.
    n.id = replacesId != 0 ? replacesId : m_nextId++;
    n.appName = appName;
    n.appIcon = appIcon;
    n.summary = summary;
    n.body = body;
    n.actions = actions;
    n.hints = hints;
    notifications << n;
    emit notified();
    return n.id;
}

void NotificationService::dismiss(uint id)
{
    // Reason 2 means dismissed by the user, 3 below means closed by a CloseNotification call. The
    // records stay in the list either way.
    emit NotificationClosed(id, 2);
}

void NotificationService::CloseNotification(uint id)
{
    emit NotificationClosed(id, 3);
}

QStringList NotificationService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

QString NotificationService::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    // The reference parameters travel as further return values, after the returned server name.
    vendor = QStringLiteral("zwtest");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("zwtest-notifications");
}
