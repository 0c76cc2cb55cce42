#pragma once

#include "shared/trayicon.h"

#include <QString>
#include <QWidget>

class QListView;
class QPushButton;
class QStatusBar;
class QTabBar;
class QAbstractItemModel;
class QTableView;
class ServerCore;
class UserPrompt;

/// The server's console window frmMain: the three pages behind the tab strip, the
/// end button, the status bar and the notification-area icon. It runs the start-up
/// and the shutdown sequence; the core decides everything else. Closing it only
/// hides it while the server is not ending.
class ConsoleWindow : public QWidget
{
    Q_OBJECT
public:
    /// The fixed client area; the window manager adds its own frame around it.
    static constexpr int WindowWidth = 455;
    static constexpr int WindowHeight = 339;
    /// The pause at the very end of the shutdown, in ms.
    static constexpr int FinalPauseMs = 200;

    ConsoleWindow(ServerCore &core, UserPrompt &prompt, QWidget *parent = nullptr);
    ~ConsoleWindow() override;

    static QString caption() { return QStringLiteral("Zwatter 9 Server"); }
    static QString trayTooltip() { return QStringLiteral("Zwatter9 Server"); }

    /// Without a screen nobody can answer a message box: failures then go to
    /// standard error only.
    void setHeadless(bool headless) { m_headless = headless; }

    /// The start-up after the single-instance check: users, tables, icon, listening,
    /// the start-up lines. Ends with startedUp(), or with ended(1) when the port
    /// cannot be had. Runs its second half after one turn of the event loop.
    void startUp();
    /// The end button: asks "Server wirklich beenden?".
    void requestEnd();
    /// The end as if that question had been answered Yes (also SIGTERM and SIGINT).
    void endServer();

    bool isEnding() const { return m_ending; }
    /// The log file written by the shutdown, empty before it or when writing failed.
    QString logFilePath() const { return m_logFilePath; }
    TrayIcon &trayIcon() { return m_tray; }
    QString statusText() const;

signals:
    void startedUp();
    /// The program should end now with this exit code.
    void ended(int exitCode);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildPages();
    void finishStartUp();
    void showPage(int index);
    void onLogRowsInserted();
    void onListenFailed();
    void runShutdown();
    void removeSelectedUser();
    static QTableView *makeTable(QAbstractItemModel *model, QWidget *parent, const char *name);
    static QIcon programIcon();

    ServerCore &m_core;
    UserPrompt &m_prompt;
    TrayIcon m_tray;
    QTabBar *m_tabs = nullptr;
    QWidget *m_pages[3] = {};
    QTableView *m_lvUser = nullptr;
    QTableView *m_lvAddRem = nullptr;
    QListView *m_lstServerEvents = nullptr;
    QPushButton *m_cmdEnd = nullptr;
    QStatusBar *m_statusBar = nullptr;
    bool m_closeAllowed = false;
    bool m_ending = false;
    bool m_askingEnd = false;
    bool m_listenFailed = false;
    bool m_headless = false;
    QString m_logFilePath;
};
