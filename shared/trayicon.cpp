// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/trayicon.h"

#include <QMenu>
#include <QWidget>

// Keeps one notification-area icon, its menu and the window they bring back. setMenuEntries() and
// add() work in either order, since whichever comes second attaches the menu to the icon. Clicks
// and the menu's first entry both end in restoreWindow(), while the second entry only emits
// endRequested(). Without a notification area m_icon stays null, which the methods using it check
// first.
TrayIcon::TrayIcon(QObject *parent) : QObject(parent) {}

TrayIcon::~TrayIcon()
{
    // The menu has no parent widget: the tray only borrows it.
    delete m_menu;
}

WindowRetreat TrayIcon::windowRetreat()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? WindowRetreat::Hide : WindowRetreat::Minimise;
}

void TrayIcon::setMenuEntries(const QString &windowName, const QString &endCaption)
{
    if (!m_menu)
        m_menu = new QMenu;
    // Clearing deletes the earlier actions with their connections, so a second call replaces the
    // entries.
    m_menu->clear();
    QAction *show = m_menu->addAction(windowName);
    show->setObjectName(QStringLiteral("trayShowWindow"));
    connect(show, &QAction::triggered, this, &TrayIcon::showMainWindow);
    m_menu->addSeparator();
    QAction *end = m_menu->addAction(endCaption);
    end->setObjectName(QStringLiteral("trayEnd"));
    // The end runs from the event loop, not from inside the menu's own handling.
    connect(end, &QAction::triggered, this, &TrayIcon::endRequested, Qt::QueuedConnection);
    if (m_icon)
        m_icon->setContextMenu(m_menu);
}

void TrayIcon::add(QWidget *mainWindow, const QIcon &icon, const QString &tooltip)
{
    // Stored before the availability check, so showMainWindow() works even without an icon.
    m_mainWindow = mainWindow;
    m_tooltip = tooltip.left(MaxTooltipLength);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // A repeated add() reuses the icon, so activated is connected only once.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
        if (m_menu)
            m_icon->setContextMenu(m_menu);
    }
    m_icon->setIcon(icon);
    m_icon->setToolTip(m_tooltip);
    m_icon->show();
}

void TrayIcon::modify(const QString &tooltip, const QIcon &icon)
{
    m_tooltip = tooltip.left(MaxTooltipLength);
    if (!m_icon)
        return;
    m_icon->setIcon(icon);
    m_icon->setToolTip(m_tooltip);
}

void TrayIcon::remove()
{
    if (m_icon)
        m_icon->hide();
}

bool TrayIcon::isVisible() const
{
    return m_icon && m_icon->isVisible();
}

QString TrayIcon::tooltip() const
{
    return m_tooltip;
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showMainWindow();
}

void TrayIcon::showMainWindow()
{
    // The QPointer turns null once the window is destroyed; restoreWindow() then does nothing.
    restoreWindow(m_mainWindow);
}

void TrayIcon::restoreWindow(QWidget *window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
