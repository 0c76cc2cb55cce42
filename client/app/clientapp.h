// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/loginform.h"
#include "client/core/settings.h"
#include "client/core/ui/connectdialog.h"
#include "client/smilies/smilietable.h"
#include "shared/trayicon.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class Alerts;
class DesktopNotifier;
class FrmAbout;
class FrmOptions;
class SoundEffectOutput;
class SoundOutput;
class VoiceLevels;
class WindowAttention;
class ChatSession;
class Reconnector;
class Dispatcher;
class HistoryWindows;
class MagneticWindows;
class MessageBoxPrompt;
class TransferWindows;
class VoiceWindows;
class MainWindow;
class QTextDocument;
class SecretStore;
class SmiliePanel;
class Transcript;
class QWidget;
class TrustDialogPrompt;

/// The client's composition root: creates the parts (settings, chat session,
/// transcript, dispatcher, main window, magnetic windows), connects them, runs the
/// login cycle and the closing sequence. The only place that knows every part.
class ClientApp : public QObject
{
    Q_OBJECT
public:
    /// What the program hands in from outside.
    struct Options
    {
        QString programFolder; ///< where history/ lives
        /// Where the shipped data (Smilies/) lie: the program's own folder, which
        /// may be read-only. Empty: programFolder.
        QString dataFolder;
        quint16 chatPort = 0;  ///< 0: the fixed chat port
        quint16 filePort = 0;  ///< 0: the fixed file data port
        quint16 voicePort = 0; ///< 0: the fixed voice port
        /// Where the password is remembered; null: it is not.
        SecretStore *secrets = nullptr;
        /// Where the alert sounds go; null: the desktop's sound output.
        SoundOutput *sounds = nullptr;
        /// What minimising the main window does; made after the application object.
        WindowRetreat windowRetreat = TrayIcon::windowRetreat();
        /// The login dialog's server field for this run instead of the remembered
        /// one (the local demo); empty: the remembered one.
        QString presetServer;
    };

    explicit ClientApp(const Options &options, QObject *parent = nullptr);
    /// Without the closing sequence: nothing is written back.
    ~ClientApp() override;

    /// Start-up: history, tray icon, offline state, the window shown, then the
    /// first login cycle on the next turn of the event loop.
    void start();
    /// One login cycle: shows the login dialog (modal to the program) over the
    /// remembered login form; it continues when the dialog closes.
    void loginAndConnect();
    /// Ends the program in order, as closing the main window does.
    void close();

    /// The voice window registers when it loads and unregisters when it unloads: it
    /// snaps like the main window and is glued to it while they touch. False once the
    /// closing sequence has run, or if it is registered already.
    bool registerVoiceWindow(QWidget *voiceWindow);
    bool unregisterVoiceWindow(QWidget *voiceWindow);

    MainWindow &window() const { return *m_window; }
    ChatSession &session() const { return *m_session; }
    Reconnector &reconnector() const { return *m_reconnector; }
    Transcript &transcript() const { return *m_transcript; }
    const Settings &settings() const { return m_settings; }
    VoiceWindows &voice() const { return *m_voice; }
    TransferWindows &transfers() const { return *m_transfers; }
    /// The search bar, the history index and the history search window.
    HistoryWindows &history() const { return *m_history; }
    /// The open login dialog, or null.
    ConnectDialog *connectDialog() const { return m_connectDialog.data(); }
    bool isClosing() const { return m_closing; }
    /// The open about box and options dialog, or null.
    FrmAbout *aboutBox() const;
    FrmOptions *optionsDialog() const;
    /// The running voice client's levels for the options sliders; null while there
    /// is none (the sliders then only move).
    void setVoiceLevels(VoiceLevels *levels) { m_voiceLevels = levels; }

public slots:
    /// "About": the about box, or the open one brought forward.
    void showAbout();
    /// "Hilfe": the user guide in the desktop's viewer, or the error box.
    void showHelp();
    /// "Messenger Optionen" (and the voice window's "Optionen"): the options dialog,
    /// or the open one brought forward.
    void showOptions();

signals:
    /// The closing sequence has run to its end.
    void closed();

private:
    void onLoginDialogFinished();
    void runClosingSequence();
    void wireBuddyList();
    void wireFileTransfer();
    QString dataFolder() const;
    void wireVoice();
    void wireHistory();
    void wireDesktopNotifications();
    void wireReconnection();

    Options m_options;
    // Declared in the order they are made; the window goes first at the end.
    Settings m_settings;
    SmilieTable m_smilies;
    std::unique_ptr<TrustDialogPrompt> m_trustPrompt; // the session asks it
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<Reconnector> m_reconnector;
    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<MagneticWindows> m_magnetic;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MessageBoxPrompt> m_prompt;
    std::unique_ptr<SoundEffectOutput> m_ownSounds;
    std::unique_ptr<WindowAttention> m_attention;
    std::unique_ptr<Alerts> m_alerts;
    VoiceLevels *m_voiceLevels = nullptr;
    QPointer<FrmAbout> m_about;
    QPointer<FrmOptions> m_optionsDialog;
    std::unique_ptr<MessageBoxPrompt> m_offerPrompt;
    std::unique_ptr<TransferWindows> m_transfers;
    std::unique_ptr<VoiceWindows> m_voice;
    LoginForm m_loginForm;
    std::unique_ptr<DesktopNotifier> m_notifier;
    QPointer<ConnectDialog> m_connectDialog;
    bool m_closing = false;
    // Last, so it goes first: it reads the transcript and lends the window its bar.
    std::unique_ptr<HistoryWindows> m_history;
};
