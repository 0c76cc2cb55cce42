// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/alerts/desktopnotifier.h"

#include "client/core/nudges.h"
#include "platform/richtext/rtfreader.h"
#include "shared/wire.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantMap>

// Turns messages, nudges and file offers into calls to the desktop's notification service. The
// three specific methods build a title and a text and pass them to notify(), which checks the
// option and the main window and sends without waiting. The service's reply brings an id, which
// stays in m_shown until the service reports that notification closed. A click counts only when
// its id is in that set.
Q_LOGGING_CATEGORY(lcNotify, "zw.client.notify", QtWarningMsg)

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
/// The action a click on the notification itself invokes.
const QString DefaultAction = QStringLiteral("default");

} // namespace

DesktopNotifier::DesktopNotifier(const Settings &settings, std::function<bool()> mainWindowActive,
                                 const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_settings(settings), m_mainWindowActive(std::move(mainWindowActive)), m_bus(bus)
{
    // Without a bus the object stays usable: notify() tests the connection again and returns
    // false.
    if (!m_bus.isConnected()) {
        qCDebug(lcNotify) << "no session bus: no desktop notifications";
        return;
    }
    // The slots are named as text, so their argument types must go on matching the signals' own:
    // an id with a string here, two numbers below.
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

QString DesktopNotifier::preview(const QString &body)
{
    QString plain;
    // Only the first 64 characters go to the RTF test, so a long body is not converted as a whole
    // just for that.
    if (RtfReader::isRtf(body.left(64).toLatin1())) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        RtfReader::insert(cursor, body);
        plain = doc.toPlainText();
    } else {
        plain = body;
    }
    // Taken out before simplified(), so that the spaces on both sides of a picture run together
    // into one.
    plain.remove(QChar::ObjectReplacementCharacter); // the emoticons' pictures
    plain = plain.simplified();
    // A text of 150 characters becomes its first 99 and the mark, 100 in all; one of exactly 100
    // stays whole.
    if (plain.size() > PreviewLength)
        plain = plain.left(PreviewLength - 1) + u'…';
    return plain;
}

bool DesktopNotifier::notifyMessage(const QString &sender, bool isPrivate, const QString &body)
{
    const QString summary =
        sender + (isPrivate ? QStringLiteral(" (private Nachricht)") : QString()) + QStringLiteral(" sagt:");
    return notify(summary, preview(body));
}

bool DesktopNotifier::notifyNudge(const QString &sender, bool senderIsAdmin)
{
    // The transcript's own line for the nudge.
    return notify(QStringLiteral("Zwatter"), Nudges::receivedText(sender, senderIsAdmin));
}

bool DesktopNotifier::notifyFileOffer(const QString &sender, const QString &fileName)
{
    return notify(sender, QStringLiteral("Dateitransfer: ") + fileName);
}

bool DesktopNotifier::notify(const QString &summary, const QString &body)
{
    // An empty function counts as "not active"; calling it would throw.
    if (!m_settings.desktopNotifications || (m_mainWindowActive && m_mainWindowActive()))
        return false;
    if (!m_bus.isConnected())
        return false;
    // The arguments follow in the order Notify expects: 0 replaces no earlier notification, and -1
    // leaves the display time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry());
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    // The body may be read as markup by the service: what users typed stays text.
    call << QStringLiteral("Zwatter") << uint(0) << iconName() << summary << body.toHtmlEscaped()
         << QStringList{DefaultAction, QStringLiteral("Anzeigen")} << hints << int(-1);
    // As the notifier's child, a watcher still waiting for its reply is deleted with the notifier.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            qCDebug(lcNotify) << "notification refused:" << reply.error().name() << reply.error().message();
        else
            m_shown.insert(reply.value());
        finished->deleteLater();
    });
    return true;
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // The signal reaches every program on the bus: only our own notifications count.
    if (m_shown.contains(id) && action == DefaultAction)
        emit activated();
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    // Other programs' ids arrive here too; removing one that is not in the set does nothing.
    m_shown.remove(id);
}
