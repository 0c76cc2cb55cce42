// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/settings.h"
#include "shared/trayicon.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

class ChatSession;
class InputBox;
class ListBoxEX;
class BuddyListPresenter;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTextBrowser;
class QToolButton;
class Transcript;

/// The client's main window, frmMain: transcript, input box, buddy list, the four
/// buttons, the status bar and the whole menu bar. It shows what the chat session
/// and the transcript decide; what it is asked to send leaves through sendData().
/// It keeps its controls to itself (tests find them by object name): ClientApp
/// connects it to the other parts through the slots and signals below. The own
/// name comes from the session. Closing it ends the program.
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

    /// Shows the session's state and the transcript's content; edits the typing
    /// format in `settings`. All three must outlive the window.
    MainWindow(ChatSession &session, Transcript &transcript, Settings &settings, QWidget *parent = nullptr);
    ~MainWindow() override;

    /// Start-up, after the history was loaded: the transcript's end, links, the
    /// smallest size, the tray icon. The window is shown by the caller.
    void start();
    /// The program ends: the windows it owns (font and colour dialogs, the file
    /// picker, message boxes) close.
    void closeAll();
    /// The window's part of the closing sequence: the tray icon goes, links stop.
    void shutDown();

    /// Takes the emoticon panel (the smilie feature's) into the window over the
    /// transcript, where it keeps the place it gives itself; the window hides it
    /// when another menu opens.
    void setSmiliePanel(QWidget *panel);

    QString statusText() const;
    /// The buddy list, typing line and nudges: ClientApp connects the dispatcher's
    /// reports to it.
    BuddyListPresenter &buddyList() const { return *m_people; }
    Layout currentLayout() const { return m_layout; }

    /// What minimising does: hide into the tray icon (the default), or, where no
    /// notification area exists, stay minimised in the task bar.
    void setWindowRetreat(WindowRetreat retreat) { m_retreat = retreat; }

public slots:
    /// The title names the user logged in.
    void showLoggedInAs(const QString &name);
    /// Puts text at the input box's caret in place of its selection (an emoticon
    /// code chosen in the panel); the keyboard focus goes back to the input box.
    void insertIntoMessage(const QString &text);
    /// cmdSendFile's pressed state: set while a file offer is asked, cleared when a
    /// transfer window closes.
    void setSendFilePressed(bool pressed);
    /// A status text from elsewhere than the session (the reconnection's countdown,
    /// the keyring notice).
    void showStatusText(const QString &text) { setStatusText(text); }
    /// While the reconnection waits, the status bar offers "Jetzt verbinden" and "Abmelden".
    void showReconnectButtons(bool shown);

signals:
    /// Something for the server: a chat or private message, a nudge, a typing notice.
    void sendData(const QString &message);
    /// A notice line for the transcript (a nudge that was refused, ...).
    void noticeAdded(const QString &text);
    /// The window is closing: the program's closing sequence runs now.
    void closing();
    /// "Smilies" was chosen in the menu bar.
    void smiliesMenuChosen();
    /// "Hilfe", "About" and "Messenger Optionen" were chosen in the menus.
    void helpChosen();
    void aboutChosen();
    void optionsChosen();
    /// The buddy list or a nudge wants an alert sound by number (1 nudge, 2 online).
    void alertSoundRequested(int sound);
    /// "VoiceChat beitreten" (the smilie panel is hidden already).
    void voiceChatMenuChosen();
    /// "Audio Assistenten starten".
    void audioSetupMenuChosen();
    /// "Jetzt verbinden" in the status bar.
    void reconnectNowChosen();
    /// cmdSendFile or "Dateitransfer", with the selected buddy (empty when none).
    void sendFileRequested(const QString &selectedName);
    /// A file dropped on the buddy list; the entry under the mouse is the selected one.
    void fileDropped(const QString &selectedName, const QString &path);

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
    void onLinkClicked(const QUrl &url);
    void scrollTranscriptToEnd();
    void setOnlineControlsEnabled(bool enabled);
    void updateSendEnabled();

    ChatSession &m_session;
    Transcript &m_transcript;
    Settings &m_settings;
    BuddyListPresenter *m_people = nullptr;
    TrayIcon *m_tray;
    WindowRetreat m_retreat = WindowRetreat::Hide;
    Layout m_layout;
    bool m_linksEnabled = false;

    QWidget *m_inner = nullptr;
    QTextBrowser *m_rtbChat = nullptr;
    InputBox *m_rtbMessage = nullptr;
    ListBoxEX *m_lstBuddys = nullptr;
    QFrame *m_frameButtons = nullptr;
    QToolButton *m_cmdPrivateMessage = nullptr;
    QToolButton *m_cmdSendFile = nullptr;
    bool m_sendFilePressed = false;
    QToolButton *m_cmdNudge = nullptr;
    QPushButton *m_cmdSend = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_cmdReconnectNow = nullptr;
    QPushButton *m_cmdLogOutNow = nullptr;
    QFrame *m_shpChat = nullptr;
    QFrame *m_shpBuddy = nullptr;
    QFrame *m_shpMessage = nullptr;
    QPointer<QWidget> m_picSmiliesContainer;

    // Finding things again: "Suchen…" (Ctrl+F) and "Verlauf durchsuchen…" in the
    // Zwatter menu, and the history feature's search bar above the input box.
public:
    /// Takes the transcript search bar into the window between the transcript and the
    /// input box; the transcript makes room for it while it is shown.
    void setSearchBar(QWidget *bar);
    /// Scrolls the transcript so the document position is in view; the selection stays.
    void showTranscriptPosition(int position);

signals:
    void searchChosen();
    void historySearchChosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addSearchItems(QMenu *zwatter);
    QRect roomForSearchBar(const QRect &chat) const;

    QPointer<QWidget> m_searchBar;
};
