#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QWidget;

/// The program's one notification-area icon. Only a double-click acts: it shows the
/// main window in its normal state. There is no menu and no balloon. Without a
/// notification area there is simply no icon, and no error.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxTooltipLength = 127;

    explicit TrayIcon(QObject *parent = nullptr);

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
