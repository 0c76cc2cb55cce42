// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

/// How a program's window leaves the screen when sent away (the server's close box,
/// the client's minimise button): hidden, where a notification-area icon brings it
/// back, or minimised into the task bar where there is no notification area.
enum class WindowRetreat { Hide, Minimise };

/// The program's one notification-area icon. A click or a double-click shows the
/// main window in its normal state: trays that speak the StatusNotifierItem protocol
/// report only the single click. Its context menu has the window's name (shows the
/// window) and the program's end entry. Without a notification area there is simply
/// no icon, and no error.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxTooltipLength = 127;

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    /// The one decision both programs follow: hide only where a notification area
    /// exists, so a window can always come back. Needs the application object.
    static WindowRetreat windowRetreat();

    /// The context menu's two entries, as the program's own menus name them: the
    /// window (shows it) and the end (emits endRequested). Set before add().
    void setMenuEntries(const QString &windowName, const QString &endCaption);

    /// Adds the icon; `mainWindow` is the window a click shows.
    void add(QWidget *mainWindow, const QIcon &icon, const QString &tooltip);
    /// Changes the tooltip and the picture of the existing icon.
    void modify(const QString &tooltip, const QIcon &icon);
    void remove();

    bool isVisible() const;
    QString tooltip() const;
    /// The context menu, or null before setMenuEntries().
    QMenu *menu() const { return m_menu; }

    /// What the notification area reports; public so the reaction can be tested
    /// where no notification area exists.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    /// Brings the main window back: shown, not minimised, in front.
    void showMainWindow();
    /// The same for any window (a click on a desktop notification); null does nothing.
    static void restoreWindow(QWidget *window);

signals:
    /// The menu's end entry was chosen; the program ends as its own end entry does.
    void endRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QWidget> m_mainWindow;
    QString m_tooltip;
    QMenu *m_menu = nullptr;
};
