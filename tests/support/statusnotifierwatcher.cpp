// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/statusnotifierwatcher.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QVariantMap>

namespace {

// Plays both tray roles on the session bus: the watcher, where programs register their items, and
// the host, which queries and clicks those items. itemOf() turns a process id into the bus name
// that the host calls take. These calls go over the bus and use none of the object's own state, so
// they also work when WatcherProcess runs the watcher in another process.
const QString WatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Registration keeps only an item's bus name, so every call to an item assumes this path.
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Blocks for up to 10 seconds; a timeout arrives as an error reply too and gives false.
bool callSucceeds(const QDBusMessage &call)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning() << "D-Bus call failed:" << call.member() << reply.errorName() << reply.errorMessage();
        return false;
    }
    return true;
}

// A layout node is (id, properties, children); each child is a variant holding a node.
void readNode(const QDBusArgument &node, QList<StatusNotifierWatcher::MenuEntry> &entries)
{
    int id = 0;
    QVariantMap properties;
    // The reads must follow the wire order exactly: a structure of id, property map and array of
    // variants.
    node.beginStructure();
    node >> id >> properties;
    node.beginArray();
    QList<QDBusArgument> children;
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        // A nested structure has no Qt type of its own here, so the variant holds it as a
        // QDBusArgument still to be read.
        children << qvariant_cast<QDBusArgument>(child.variant());
    }
    node.endArray();
    node.endStructure();
    // Only labelled entries are listed, but the children of a skipped node are still visited. A
    // root 0 without a label, holding 1 "Open", a separator 2 and 3 "Quit", gives 1 and 3. A
    // parent comes before its submenu's entries.
    if (properties.value(QStringLiteral("type")).toString() != QLatin1String("separator")
        && properties.contains(QStringLiteral("label")))
        entries << StatusNotifierWatcher::MenuEntry{id, properties.value(QStringLiteral("label")).toString()};
    for (const QDBusArgument &child : children)
        readNode(child, entries);
}

} // namespace

bool StatusNotifierWatcher::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object is exported before the name is taken, so whoever sees the name appear finds the
    // object behind it.
    if (!bus.registerObject(WatcherPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties))
        return false;
    m_registered = bus.registerService(WatcherName);
    return m_registered;
}

void StatusNotifierWatcher::stop()
{
    // Makes a second stop(), or one without a successful start(), do nothing.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(WatcherName);
    bus.unregisterObject(WatcherPath);
    m_registered = false;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // An item names its bus name or only its path; the path alone means the caller's name.
    const QString name = service.startsWith(u'/') ? message.service() : service;
    // A repeated registration keeps one entry but is still announced.
    if (!m_items.contains(name))
        m_items << name;
    emit StatusNotifierItemRegistered(name);
}

// The host's name is not stored; only the signal goes out.
void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

std::optional<QString> StatusNotifierWatcher::itemOf(qint64 pid)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherName, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes an interface and a property; the watcher's interface has the same text as its bus
    // name.
    get << WatcherName << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QStringList items = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toStringList();
    // Qt registers its item under its connection's unique name: the bus knows whose it is.
    for (const QString &item : items) {
        // An item whose connection has left the bus yields an invalid reply and is passed over.
        const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(item);
        if (owner.isValid() && qint64(owner.value()) == pid)
            return item;
    }
    return std::nullopt;
}

bool StatusNotifierWatcher::activate(const QString &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item, ItemPath, ItemInterface, QStringLiteral("Activate"));
    // Two ints, the screen position x and y that the call's signature requires.
    call << 10 << 10;
    return callSucceeds(call);
}

bool StatusNotifierWatcher::contextMenu(const QString &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item, ItemPath, ItemInterface, QStringLiteral("ContextMenu"));
    call << 10 << 10;
    return callSucceeds(call);
}

namespace {
// Asks the item where its menu object lives. The value comes as an object path inside a variant,
// hence the two casts; an error gives an empty text, which callers take as "no menu".
QString menuPath(const QString &item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ItemInterface << QStringLiteral("Menu");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return QString();
    return qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(reply.arguments().first()).variant()).path();
}
} // namespace

std::optional<QList<StatusNotifierWatcher::MenuEntry>> StatusNotifierWatcher::menu(const QString &item)
{
    const QString path = menuPath(item);
    if (path.isEmpty())
        return std::nullopt;
    // The host says the menu is about to show, as a tray does on a right click.
    QDBusMessage show = QDBusMessage::createMethodCall(item, path, MenuInterface, QStringLiteral("AboutToShow"));
    show << 0;
    // The answer is ignored: the layout is asked for even when this call fails.
    QDBusConnection::sessionBus().call(show, QDBus::Block, 10000);
    QDBusMessage call = QDBusMessage::createMethodCall(item, path, MenuInterface, QStringLiteral("GetLayout"));
    // From the root (0), all levels deep (-1), with an empty list meaning all properties.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    // A good reply holds the layout's revision and then the root node, so the node is argument 1.
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() < 2) {
        qWarning() << "GetLayout failed:" << reply.errorName() << reply.errorMessage();
        return std::nullopt;
    }
    QList<MenuEntry> entries;
    readNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
    // An empty list means a menu without labelled entries, unlike nullopt, which means it could
    // not be read.
    return entries;
}

// The id is one that menu() returned for the same item.
bool StatusNotifierWatcher::clickMenuEntry(const QString &item, int id)
{
    const QString path = menuPath(item);
    if (path.isEmpty())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(item, path, MenuInterface, QStringLiteral("Event"));
    // The event's data must travel as a D-Bus variant, hence the QDBusVariant around the 0, and
    // the time as an unsigned 32-bit number.
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
         << uint(QDateTime::currentSecsSinceEpoch());
    return callSucceeds(call);
}

// Asks the process to end, kills it after 5 seconds, and waits once more so that the QProcess is
// not destroyed while its child still runs.
WatcherProcess::~WatcherProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool WatcherProcess::start()
{
    // Errors go straight to the test's own standard error, while standard output stays readable
    // for the "ready" line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ZW_SNWATCHER), {});
    if (!m_process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(15000);
    while (!m_process.readAllStandardOutput().contains("ready")) {
        // At least 1 ms is passed, since a negative time would wait without limit. The wait also
        // fails when the process exits, for instance because the name is taken, so start() need
        // not use up its 15 seconds.
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return true;
}
