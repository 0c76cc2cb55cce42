// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/settings.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

/// Desktop notifications through the freedesktop notification service
/// (org.freedesktop.Notifications on the session bus) for what arrives while the
/// main window is in the background: chat and private messages, nudges, file
/// offers. Follows the option "Desktop-Benachrichtigungen" in memory at every call.
/// Where no bus or no service is there, nothing is shown and nothing else changes
/// (the reason goes to the logging category zw.client.notify).
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    /// The preview's length at most, in characters, the mark of a cut included.
    static constexpr int PreviewLength = 100;
    /// The icon and desktop entry the service shows beside the text.
    static QString iconName() { return QStringLiteral("zwatter"); }
    static QString desktopEntry() { return QStringLiteral("org.zwatter.Zwatter"); }

    /// `mainWindowActive` says whether the user works in the main window now; while
    /// it does, nothing is notified. `settings` must outlive the notifier.
    DesktopNotifier(const Settings &settings, std::function<bool()> mainWindowActive,
                    const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    /// The plain text of a chat body (RTF or plain): pictures left out, white space
    /// run together, cut to PreviewLength with "…" at the cut.
    static QString preview(const QString &body);

    /// A chat or private message was shown.
    bool notifyMessage(const QString &sender, bool isPrivate, const QString &body);
    /// A nudge arrived (its transcript line is the text).
    bool notifyNudge(const QString &sender, bool senderIsAdmin);
    /// A file offer is asked.
    bool notifyFileOffer(const QString &sender, const QString &fileName);

    /// Sends one notification unless the option is off or the main window is
    /// active; true when it was sent (the service may still refuse it).
    bool notify(const QString &summary, const QString &body);

signals:
    /// The user clicked one of our notifications: the main window should come forward.
    void activated();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    const Settings &m_settings;
    std::function<bool()> m_mainWindowActive;
    QDBusConnection m_bus;
    QSet<uint> m_shown; // ids the service gave our open notifications
};
