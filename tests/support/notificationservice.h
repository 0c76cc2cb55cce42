// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the desktop's notification service on the test's private session
// bus: it takes the name org.freedesktop.Notifications, records every Notify call
// and sends the service's signals (a click) when the test says so.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

struct RecordedNotification
{
    uint id = 0;
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QObject *parent = nullptr) : QObject(parent) {}
    ~NotificationService() override { stop(); }

    /// Takes the service's name and path on the session bus; false when it cannot.
    bool start();
    void stop();

    QList<RecordedNotification> notifications;

    /// What a click on notification `id` makes the service say.
    void click(uint id, const QString &action = QStringLiteral("default"));
    /// The user closed notification `id` (or it expired).
    void dismiss(uint id);

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    /// For the test: a Notify call was recorded.
    void notified();

private:
    bool m_registered = false;
    uint m_nextId = 1;
};
