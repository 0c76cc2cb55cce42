#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QWidget;

/// How a program's window leaves the screen when sent away (the server's close box,
/// the client's minimise button): hidden, where a notification-area icon brings it
/// back, or minimised into the task bar where there is no notification area.
enum class WindowRetreat { Hide, Minimise };

/// The program's one notification-area icon. Only a double-click acts: it shows the
/// main window in its normal state. There is no menu and no balloon. Without a
/// notification area there is simply no icon, and no error.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxTooltipLength = 127;

    explicit TrayIcon(QObject *parent = nullptr);

    /// The one decision both programs follow: hide only where a notification area
    /// exists, so a window can always come back. Needs the application object.
    static WindowRetreat windowRetreat();

    /// Adds the icon; `mainWindow` is the window a double-click shows.
    void add(QWidget *mainWindow, const QIcon &icon, const QString &tooltip);
    /// Changes the tooltip and the picture of the existing icon.
    void modify(const QString &tooltip, const QIcon &icon);
    void remove();

    bool isVisible() const;
    QString tooltip() const;

    /// What the notification area reports; public so the reaction can be tested
    /// where no notification area exists.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QWidget> m_mainWindow;
    QString m_tooltip;
};
