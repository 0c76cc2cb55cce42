// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the StatusNotifierWatcher that desktops with a StatusNotifierItem
// tray run (KDE Plasma, Xfce, Cinnamon, MATE, GNOME's AppIndicator extension), on
// the test's private session bus: programs that find it register their tray icons
// with it instead of embedding them in an X tray. The test then plays the tray's
// host: it clicks an item (Activate) and reads and clicks its menu through the
// com.canonical.dbusmenu interface the item exports. The watcher runs as a process
// of its own (snwatcher), so a program asking it at its start is answered while the
// test waits for xdotool or a process.
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <optional>

class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit StatusNotifierWatcher(QObject *parent = nullptr) : QObject(parent) {}
    ~StatusNotifierWatcher() override { stop(); }

    /// Takes the watcher's name and path on the session bus; false when it cannot.
    bool start();
    void stop();

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    /// The bus name of the item registered by process `pid`, asked of the watcher on
    /// the bus.
    static std::optional<QString> itemOf(qint64 pid);

    /// The tray's calls on an item; false when the call failed.
    static bool activate(const QString &item);
    static bool contextMenu(const QString &item);
    /// The item's menu as its host reads it: (id, label) of every entry, separators
    /// left out.
    struct MenuEntry
    {
        int id = 0;
        QString label;
    };
    static std::optional<QList<MenuEntry>> menu(const QString &item);
    /// A click on the menu entry `id`.
    static bool clickMenuEntry(const QString &item, int id);

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    bool m_registered = false;
    QStringList m_items;
};

/// The snwatcher helper process on the session bus, for as long as the object lives.
class WatcherProcess
{
public:
    WatcherProcess() = default;
    ~WatcherProcess();
    WatcherProcess(const WatcherProcess &) = delete;
    WatcherProcess &operator=(const WatcherProcess &) = delete;
    /// Starts it and waits until it holds the watcher's name.
    bool start();

private:
    QProcess m_process;
};
