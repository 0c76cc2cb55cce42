#pragma once

#include "client/features/settings.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

class ChatSession;
class ConnectDialog;
class Dispatcher;
class InputBox;
class ListBoxEX;
class RosterAndNudges;
class SecretStore;
class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTextBrowser;
class QToolButton;
class TrayIcon;
class Transcript;

/// The client's main window, frmMain: transcript, input box, buddy list, the four
/// buttons, the status bar and the whole menu bar. It shows what the chat session,
/// dispatcher and transcript decide and runs the login cycle through frmConnect.
/// It exists from start to end of the program; closing it ends the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    /// Gap between the controls, pixels.
    static constexpr int Gap = 6;
    static constexpr int StatusBarHeight = 20;
    /// The window's inner size at design (the menu bar not counted).
    static constexpr QSize DesignInnerSize{611, 407};
    /// The smallest the window may be dragged to.
    static constexpr QSize MinimumSize{200, 250};

    /// The places of the resized controls, in inner-window pixels (the menu bar not
    /// counted, the status bar included).
    struct Layout
    {
        QRect chat;
        QRect buddies;
        QRect message;
        QRect buttons;
    };
    /// The design places.
    static Layout designLayout();
    /// One resize step of `previous` to the inner size. A step whose result would be
    /// negative is skipped, keeping that value from `previous`.
    static Layout computeLayout(const Layout &previous, const QSize &inner);

    /// How the program wires things the window does not own.
    struct Options
    {
        QString programFolder;            ///< where history/ lives
        quint16 chatPort = 0;             ///< 0: the fixed chat port
        /// Where the password is remembered; null: it is not.
        SecretStore *secrets = nullptr;
    };

    explicit MainWindow(const Options &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    /// Start-up steps after the window is built: history, tray icon, offline state,
    /// shown, then the first login cycle on the next turn of the event loop.
    void start();

    /// One login cycle: shows frmConnect (modal to the program); it continues when
    /// the dialog closes.
    void loginAndConnect();

    ChatSession *session() const { return m_session; }
    Transcript *transcript() const { return m_transcript; }
    /// The open login dialog, or null.
    ConnectDialog *connectDialog() const;
    const Settings &settings() const { return m_settings; }
    TrayIcon *trayIcon() const { return m_tray; }
    QString statusText() const;
    Layout currentLayout() const { return m_layout; }
    bool isClosing() const { return m_closing; }

    // Controls, named as the design names them; tests and the other client parts
    // reach them here.
    QTextBrowser *rtbChat() const { return m_rtbChat; }
    InputBox *rtbMessage() const { return m_rtbMessage; }
    RosterAndNudges *people() const { return m_people; }
    ListBoxEX *lstBuddys() const { return m_lstBuddys; }
    QFrame *frameButtons() const { return m_frameButtons; }
    QToolButton *cmdPrivateMessage() const { return m_cmdPrivateMessage; }
    QToolButton *cmdSendFile() const { return m_cmdSendFile; }
    QToolButton *cmdNudge() const { return m_cmdNudge; }
    QPushButton *cmdSend() const { return m_cmdSend; }
    /// The command suggestions; the input box owns and places them (null until
    /// first offered).
    QListWidget *lstIntelliSense() const;
    QWidget *picSmiliesContainer() const { return m_picSmiliesContainer; }
    QAction *action(const QString &name) const;

signals:
    /// The closing sequence has run to its end.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void applyLayout();
    void setStatusText(const QString &text);
    void onWentOnline();
    void onWentOffline();
    void onLoginDialogFinished();
    void onLinkClicked(const QUrl &url);
    void scrollTranscriptToEnd();
    void runClosingSequence();
    void setOnlineControlsEnabled(bool enabled);
    void updateSendEnabled();

    Options m_options;
    Settings m_settings;
    ChatSession *m_session;
    Transcript *m_transcript = nullptr;
    Dispatcher *m_dispatcher = nullptr;
    RosterAndNudges *m_people = nullptr;
    TrayIcon *m_tray;
    QPointer<ConnectDialog> m_connectDialog;
    Layout m_layout;
    bool m_linksEnabled = false;
    bool m_closing = false;
    bool m_closed = false;

    QWidget *m_inner = nullptr;
    QTextBrowser *m_rtbChat = nullptr;
    InputBox *m_rtbMessage = nullptr;
    ListBoxEX *m_lstBuddys = nullptr;
    QFrame *m_frameButtons = nullptr;
    QToolButton *m_cmdPrivateMessage = nullptr;
    QToolButton *m_cmdSendFile = nullptr;
    QToolButton *m_cmdNudge = nullptr;
    QPushButton *m_cmdSend = nullptr;
    QLabel *m_statusLabel = nullptr;
    QFrame *m_shpChat = nullptr;
    QFrame *m_shpBuddy = nullptr;
    QFrame *m_shpMessage = nullptr;
    QWidget *m_picSmiliesContainer = nullptr;
};
