/*
 * Wraps one QSystemTrayIcon that add() creates on first use and that brings the main window back
 * on a double-click. Where there is no notification area the pointer stays null, so the other
 * methods test it before use.
 */
#include "shared/trayicon.h"

#include <QWidget>

TrayIcon::TrayIcon(QObject *parent) : QObject(parent) {}

WindowRetreat TrayIcon::windowRetreat()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? WindowRetreat::Hide : WindowRetreat::Minimise;
}

void TrayIcon::add(QWidget *mainWindow, const QIcon &icon, const QString &tooltip)
{
    m_mainWindow = mainWindow;
    m_tooltip = tooltip.left(MaxTooltipLength);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // A repeated add() reuses the icon, so the double-click is connected only once.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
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
    // Hidden, not deleted: a later add() shows the same icon again.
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
    if (reason != QSystemTrayIcon::DoubleClick || !m_mainWindow)
        return;
    // Clears the minimised bit alone, so a maximised window returns maximised.
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
}
