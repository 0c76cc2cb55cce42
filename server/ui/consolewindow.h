// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/consoletables.h"
#include "shared/trayicon.h"

#include <QString>
#include <QWidget>

class LogView;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabBar;
class QAbstractItemModel;
class QTableView;
class ServerCore;

/// The server's console window (object name "frmMain"): the four pages behind the tab strip, the
/// end button, the status bar and the notification-area icon. It shows what the core
/// does, start-up and shutdown included, and forwards the buttons; closing it only
/// sends it away while the server is not ending: hidden beside its tray icon, or,
/// with no notification area, minimised as an ordinary window in the task bar.
class ConsoleWindow : public QWidget
{
    Q_OBJECT
public:
    /// The client area at design, and its smallest size; the window manager adds its
    /// own frame around it.
    static constexpr int WindowWidth = 455;
    static constexpr int WindowHeight = 339;
    explicit ConsoleWindow(ServerCore &core, WindowRetreat retreat = TrayIcon::windowRetreat(),
                           QWidget *parent = nullptr);
    ~ConsoleWindow() override;

    static QString caption() { return QStringLiteral("Zwatter 9 Server"); }
    static QString trayTooltip() { return QStringLiteral("Zwatter9 Server"); }

    TrayIcon &trayIcon() { return m_tray; }
    QString statusText() const;
    /// The notice shown over the pages when the port cannot be had; empty otherwise.
    QString noticeText() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPages();
    void showPage(int index);
    void onStartedUp();
    void onEndStarted();
    void onUnreachable(const QString &text);
    void removeSelectedUser();
    /// "Sperre aufheben": the ban of the selected row ends, lifted by "Server".
    void liftSelectedBan();
    /// The ban table is refilled every 10 s: the selection stays with its user.
    void keepBanSelection();
    static QTableView *makeTable(QAbstractItemModel *model, QWidget *parent, const char *name);
    static QIcon programIcon();

    ServerCore &m_core;
    ConsoleTables m_tables;
    WindowRetreat m_retreat;
    TrayIcon m_tray;
    QWidget *m_strip = nullptr;
    QTabBar *m_tabs = nullptr;
    static constexpr int PageCount = 4;
    QWidget *m_pages[PageCount] = {};
    QTableView *m_lvUser = nullptr;
    QTableView *m_lvAddRem = nullptr;
    QTableView *m_lvBans = nullptr;
    QString m_selectedBan; ///< the name, while the ban table is refilled
    LogView *m_lstServerEvents = nullptr;
    QPushButton *m_cmdEnd = nullptr;
    QLabel *m_lblReachable = nullptr;
    QStatusBar *m_statusBar = nullptr;
};
