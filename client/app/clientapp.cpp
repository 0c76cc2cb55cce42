// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/app/clientapp.h"

#include "client/about/help.h"
#include "client/about/ui/frmabout.h"
#include "client/alerts/alerts.h"
#include "client/alerts/desktopnotifier.h"
#include "client/alerts/soundeffectoutput.h"
#include "client/alerts/ui/windowattention.h"
#include "client/controls/magneticwindows.h"
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/reconnector.h"
#include "client/core/transcript.h"
#include "client/core/ui/buddylistpresenter.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/mainwindow.h"
#include "client/core/ui/messageboxprompt.h"
#include "client/options/ui/frmoptions.h"
#include "client/core/ui/trustdialogprompt.h"
#include "client/history/ui/historywindows.h"
#include "client/smilies/ui/smiliepanel.h"
#include "client/transfer/fileoffers.h"
#include "client/transfer/ui/transferwindows.h"
#include "client/voice/ui/voicewindows.h"

#include <QApplication>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

// Builds the client's parts and connects them. The constructor makes the core objects, and the
// wire methods join the features by signals: the session's messages go to the dispatcher, which
// hands them to the features, whose outgoing data returns to the session. start() loads the
// history, shows the window and queues the first login; the login dialog's answer starts the
// connection, and the reconnector can ask for the dialog again. The main window's closing signal
// runs one closing sequence, and from then on m_closing keeps new dialogs and connections from
// starting.
ClientApp::ClientApp(const Options &options, QObject *parent)
    : QObject(parent), m_options(options),
      // The options first: the input box takes its typing format from them.
      m_settings(Settings::readAll()), m_trustPrompt(std::make_unique<TrustDialogPrompt>()),
      m_session(std::make_unique<ChatSession>()),
      m_reconnector(std::make_unique<Reconnector>(*m_session, [this] { return m_settings.autoReconnect; })),
      m_document(std::make_unique<QTextDocument>()), m_transcript(std::make_unique<Transcript>(m_document.get())),
      m_dispatcher(std::make_unique<Dispatcher>(m_transcript.get(), [this] { return m_session->ownName(); })),
      m_magnetic(std::make_unique<MagneticWindows>()),
      m_window(std::make_unique<MainWindow>(*m_session, *m_transcript, m_settings)),
      m_prompt(std::make_unique<MessageBoxPrompt>(m_window.get())),
      m_ownSounds(m_options.sounds ? nullptr : std::make_unique<SoundEffectOutput>()),
      m_attention(std::make_unique<WindowAttention>(m_window.get())),
      m_alerts(std::make_unique<Alerts>(m_settings, dataFolder(), m_options.sounds ? *m_options.sounds : *m_ownSounds,
                                        *m_attention))
{
    // Port 0 stands for "not given", and the session keeps its own.
    if (m_options.chatPort != 0)
        m_session->setPort(m_options.chatPort);
    m_window->setWindowRetreat(m_options.windowRetreat);

    // Alerts: every shown chat or private message, and the sounds the buddy list
    // and the nudges ask for (those whatever the options say).
    connect(m_transcript.get(), &Transcript::chatMessageShown, this, [this] { m_alerts->alertAfterMessage(); });
    // The number is used as an Alerts selector as it stands; one without a file of its own plays
    // nothing.
    connect(m_window.get(), &MainWindow::alertSoundRequested, this,
            [this](int sound) { m_alerts->playAlertSound(sound); });
    connect(m_window.get(), &MainWindow::aboutChosen, this, &ClientApp::showAbout);
    connect(m_window.get(), &MainWindow::helpChosen, this, &ClientApp::showHelp);
    connect(m_window.get(), &MainWindow::optionsChosen, this, &ClientApp::showOptions);
    // The prompt gets its owner and the session its prompt here, before start() can lead to a
    // connection.
    m_trustPrompt->setOwner(m_window.get());
    m_session->setTrustPrompt(m_trustPrompt.get());

    // The emoticons: read once, before the history and any connection; every chat
    // message the transcript shows passes through them, its notices never.
    m_smilies.loadSmilieTable(dataFolder());
    m_transcript->setSmilieReplacer([this](const QString &body) { return m_smilies.replaceSmilieCodes(body); });
    auto *smiliePanel = new SmiliePanel;
    m_window->setSmiliePanel(smiliePanel);
    connect(m_window.get(), &MainWindow::smiliesMenuChosen, smiliePanel, &SmiliePanel::toggle);
    connect(smiliePanel, &SmiliePanel::codeChosen, m_window.get(), &MainWindow::insertIntoMessage);

    connect(m_session.get(), &ChatSession::messageReceived, m_dispatcher.get(), &Dispatcher::dispatchServerMessage);
    // Connected before the password handler below. Slots run in the order of connection, so the
    // session has dealt with an answer before the password is kept.
    connect(m_dispatcher.get(), &Dispatcher::loginAnswerReceived, m_session.get(), &ChatSession::handleLoginAnswer);
    connect(m_window.get(), &MainWindow::sendData, m_session.get(), &ChatSession::sendData);
    connect(m_window.get(), &MainWindow::noticeAdded, m_transcript.get(), &Transcript::appendNotice);
    connect(m_window.get(), &MainWindow::closing, this, &ClientApp::runClosingSequence);
    // Set before the first login dialog, whose remembered fields are loaded through this form.
    m_loginForm.setSecretStore(m_options.secrets);
    // The password is remembered only for a login the server took.
    connect(m_dispatcher.get(), &Dispatcher::loginAnswerReceived, this, [this](LoginAnswer answer) {
        if (answer == LoginAnswer::Accepted)
            m_loginForm.passwordAccepted();
    });
    connect(&m_loginForm, &LoginForm::passwordNotStored, m_window.get(), &MainWindow::showStatusText);
    // The order counts: wireDesktopNotifications() connects to the offers object that
    // wireFileTransfer() makes, and wireHistory() copies the emoticon table loaded above.
    wireBuddyList();
    wireFileTransfer();
    wireVoice();
    wireHistory();
    wireDesktopNotifications();
    // Every dialog and window of the program carries the program's icon.
    QApplication::setWindowIcon(m_window->windowIcon());
    wireReconnection();
}

ClientApp::~ClientApp()
{
    // Voice and transfers hold pointers to the main window and functions that read the session and
    // the settings, so they are ended by hand while those still exist.
    m_voice.reset();
    m_transfers.reset();
    // The feature windows work on the settings and the alerts held here.
    delete m_optionsDialog.data();
    // A box that has already deleted itself on closing leaves a null pointer here, and deleting
    // null does nothing.
    delete m_about.data();
}

// Roster, typing and nudge messages reach the presenter through the dispatcher; what it sends goes
// directly to the session.
void ClientApp::wireBuddyList()
{
    BuddyListPresenter *buddies = &m_window->buddyList();
    connect(m_dispatcher.get(), &Dispatcher::rosterUpdateReceived, buddies, &BuddyListPresenter::updateRoster);
    connect(m_dispatcher.get(), &Dispatcher::typingStatusReceived, buddies, &BuddyListPresenter::updateTypingStatus);
    connect(m_dispatcher.get(), &Dispatcher::nudgeReceived, buddies, &BuddyListPresenter::nudgeReceived);
    connect(m_dispatcher.get(), &Dispatcher::nudgeSent, buddies, &BuddyListPresenter::nudgeSent);
    connect(buddies, &BuddyListPresenter::sendData, m_session.get(), &ChatSession::sendData);
}

void ClientApp::wireFileTransfer()
{
    // The offers ask through a prompt of their own, apart from m_prompt, which serves the about
    // box and the help.
    m_offerPrompt = std::make_unique<MessageBoxPrompt>(m_window.get());
    TransferWindows::Context c;
    c.mainWindow = m_window.get();
    c.prompt = m_offerPrompt.get();
    // Name, address, folder and fingerprint are handed over as functions and asked for when
    // needed. Values copied here would be those from before the first login and would miss later
    // changes in the options.
    c.ownName = [this] { return m_session->ownName(); };
    c.serverAddress = [this] { return m_session->serverAddress(); };
    c.filePath = [this] { return m_settings.filePath; };
    c.port = m_options.filePort;
    c.serverFingerprint = [this] { return m_session->trustedFingerprint(); };
    m_transfers = std::make_unique<TransferWindows>(c);
    // The object belongs to m_transfers, so this pointer is good only until that is reset.
    FileOffers *offers = &m_transfers->offers();
    connect(m_dispatcher.get(), &Dispatcher::fileOfferReceived, offers, &FileOffers::handleFileOffer);
    connect(m_dispatcher.get(), &Dispatcher::fileOfferSent, offers, &FileOffers::handleFileOfferSent);
    connect(m_dispatcher.get(), &Dispatcher::fileAnswerReceived, offers, &FileOffers::handleFileAnswer);
    connect(m_dispatcher.get(), &Dispatcher::fileAnswerConfirmed, offers, &FileOffers::handleFileAnswerConfirmed);
    connect(m_dispatcher.get(), &Dispatcher::peerFeaturesReceived, offers, &FileOffers::handlePeerFeatures);
    connect(m_dispatcher.get(), &Dispatcher::relayTicketReceived, offers, &FileOffers::handleRelayTicket);
    connect(m_dispatcher.get(), &Dispatcher::resumeRequested, offers, &FileOffers::handleResumeRequest);
    // The announcement hangs on the signal, not on start(), so it is repeated each time the
    // session reports going online.
    connect(m_session.get(), &ChatSession::wentOnline, offers, &FileOffers::announceFeatures);
    connect(offers, &FileOffers::sendData, m_session.get(), &ChatSession::sendData);
    connect(offers, &FileOffers::notice, m_transcript.get(), &Transcript::appendNotice);
    // Transfer notices go the way of a chat message, so the sound and flash options apply to them;
    // the offer sound below bypasses those options.
    connect(offers, &FileOffers::alert, this, [this] { m_alerts->alertAfterMessage(); });
    connect(offers, &FileOffers::offerSoundRequested, this,
            [this] { m_alerts->playAlertSound(Alerts::FileOfferSound); });
    connect(offers, &FileOffers::sendFileButtonPressed, m_window.get(), &MainWindow::setSendFilePressed);
    // The button has no file yet and goes by way of askForFile(); a dropped file is already known
    // and goes straight to the offers.
    connect(m_window.get(), &MainWindow::sendFileRequested, m_transfers.get(), &TransferWindows::askForFile);
    connect(m_window.get(), &MainWindow::fileDropped, offers, &FileOffers::offerDroppedFile);
    connect(m_session.get(), &ChatSession::wentOffline, offers, &FileOffers::goOffline);
}

void ClientApp::wireVoice()
{
    VoiceWindows::Context c;
    c.mainWindow = m_window.get();
    // A new VoiceConfig is built from the settings at each call. The four values go in by
    // position, so their order must match the fields of that type.
    c.levels = [this] {
        return VoiceConfig{m_settings.voiceRecVol, m_settings.voiceSoundVol, m_settings.voiceTrigger,
                           m_settings.voiceQuality};
    };
    c.ownName = [this] { return m_session->ownName(); };
    // The voice host admits the address the chat connection came from.
    c.serverAddress = [this] { return m_session->connectedAddress(); };
    c.port = m_options.voicePort;
    // Voice windows join and leave the snapping through these two functions, so they need not know
    // m_magnetic, which may already be gone.
    c.registerWindow = [this](QWidget *w) { return registerVoiceWindow(w); };
    c.unregisterWindow = [this](QWidget *w) { return unregisterVoiceWindow(w); };
    m_voice = std::make_unique<VoiceWindows>(c);
    VoiceRequest *request = &m_voice->request();
    connect(m_dispatcher.get(), &Dispatcher::voiceAnswerReceived, request, &VoiceRequest::handleVoiceAnswer);
    connect(m_dispatcher.get(), &Dispatcher::voiceNoticeReceived, request,
            [request](const QString &name, bool enabled) { request->handleVoiceNotice(name, enabled); });
    connect(request, &VoiceRequest::sendData, m_session.get(), &ChatSession::sendData);
    connect(request, &VoiceRequest::notice, m_transcript.get(), &Transcript::appendNotice);
    connect(m_window.get(), &MainWindow::voiceChatMenuChosen, request, &VoiceRequest::askForVoice);
    connect(m_window.get(), &MainWindow::audioSetupMenuChosen, m_voice.get(), &VoiceWindows::runAudioSetup);
    // The options sliders act on the open voice window's session; its "Optionen" opens them.
    setVoiceLevels(m_voice.get());
    connect(m_voice.get(), &VoiceWindows::optionsRequested, this, &ClientApp::showOptions);
}

void ClientApp::wireDesktopNotifications()
{
    // What arrives while the main window is in the background also goes to the
    // desktop's notifications; a click on one brings the window forward.
    QPointer<QWidget> window = m_window.get();
    // The guarded pointer makes the answer false once the window is deleted, so the function can
    // be called at any time.
    m_notifier = std::make_unique<DesktopNotifier>(m_settings, [window] { return window && window->isActiveWindow(); });
    DesktopNotifier *notifier = m_notifier.get();
    connect(m_transcript.get(), &Transcript::chatMessageShown, notifier,
            [this, notifier](const QString &sender, bool isPrivate, const QString &body) {
                if (sender != m_session->ownName()) // the echo of one's own message
                    notifier->notifyMessage(sender, isPrivate, body);
            });
    // The buddy list is connected to the same signal; the two act independently, and only this one
    // looks at the notification option.
    connect(m_dispatcher.get(), &Dispatcher::nudgeReceived, notifier, &DesktopNotifier::notifyNudge);
    connect(&m_transfers->offers(), &FileOffers::acceptRequested, notifier, [notifier](const AcceptQuestion &question) {
        notifier->notifyFileOffer(question.sender, question.fileName);
    });
    connect(notifier, &DesktopNotifier::activated, m_window.get(), [window] { TrayIcon::restoreWindow(window); });
}

// Finding things again: the search bar in the main window, the history index over the
// program folder's history/ with the emoticon codes, and the history search window.
void ClientApp::wireHistory()
{
    HistoryWindows::Context c;
    c.transcript = m_transcript.get();
    // The history lies under the program folder even when the data folder option names another
    // place, the same folder that start() and the closing sequence give the transcript.
    c.historyFolder = m_options.programFolder + QStringLiteral("/history");
    c.saveHistory = [this] { return m_settings.saveHistory; };
    for (int i = 0; i < SmilieTable::Count; ++i)
        c.emoticons.add(m_smilies.entry(i).code, m_smilies.entry(i).pictureRtf);
    // The context is moved away here, so `c` must not be used after this line.
    m_history = std::make_unique<HistoryWindows>(std::move(c));
    // The bar is made by the history part but shown inside the main window.
    m_window->setSearchBar(m_history->searchBar());
    connect(m_window.get(), &MainWindow::searchChosen, m_history.get(), &HistoryWindows::showSearchBar);
    connect(m_window.get(), &MainWindow::historySearchChosen, m_history.get(), &HistoryWindows::showHistoryWindow);
    connect(m_history.get(), &HistoryWindows::transcriptPositionRequested, m_window.get(),
            &MainWindow::showTranscriptPosition);
}

void ClientApp::wireReconnection()
{
    // The reconnection decides whether the login dialog shows after an end.
    connect(m_reconnector.get(), &Reconnector::loginDialogRequired, this, &ClientApp::loginAndConnect);
    connect(m_reconnector.get(), &Reconnector::statusTextChanged, m_window.get(), &MainWindow::showStatusText);
    connect(m_reconnector.get(), &Reconnector::waitingChanged, m_window.get(), &MainWindow::showReconnectButtons);
    connect(m_reconnector.get(), &Reconnector::notice, m_transcript.get(), &Transcript::appendNotice);
    connect(m_window.get(), &MainWindow::reconnectNowChosen, m_reconnector.get(), &Reconnector::connectNow);
    connect(m_dispatcher.get(), &Dispatcher::removedByAdministrator, m_reconnector.get(),
            &Reconnector::onRemovedByAdministrator);
    // Called last, when the signals it may set off already have their receivers.
    m_reconnector->watchSystem();
}

void ClientApp::start()
{
    // The saved day goes into the transcript before the window is shown and before any connection,
    // so new messages follow it.
    m_transcript->loadDailyHistory(m_options.programFolder, m_settings.saveHistory);
    m_history->start();
    m_window->start();
    // The session is set offline explicitly once all parts are connected, so the first login
    // starts from a known state.
    m_session->goOffline();
    m_magnetic->addWindow(m_window.get());
    m_window->show();
    // The first login cycle runs once the window has been drawn.
    QTimer::singleShot(0, this, &ClientApp::loginAndConnect);
}

// Goes through the main window, so that ending the program from code takes the same closing
// sequence as the user's own closing.
void ClientApp::close()
{
    m_window->close();
}

bool ClientApp::registerVoiceWindow(QWidget *voiceWindow)
{
    // The closing sequence resets m_magnetic; a later call gets false.
    return m_magnetic && m_magnetic->addWindow(voiceWindow, m_window.get());
}

bool ClientApp::unregisterVoiceWindow(QWidget *voiceWindow)
{
    // The destructor ends the voice part after the closing sequence may have reset m_magnetic, so
    // a null must be borne here.
    return m_magnetic && m_magnetic->removeWindow(voiceWindow);
}

// An empty option means that the data lies in the program folder. The constructor's initialiser
// list already calls this for the alerts, so m_options must stay initialised before them.
QString ClientApp::dataFolder() const
{
    return m_options.dataFolder.isEmpty() ? m_options.programFolder : m_options.dataFolder;
}

// Null while no box is open, also after the box has closed and deleted itself.
FrmAbout *ClientApp::aboutBox() const
{
    return m_about.data();
}

FrmOptions *ClientApp::optionsDialog() const
{
    return m_optionsDialog.data();
}

void ClientApp::showAbout()
{
    if (m_closing)
        return;
    if (m_about) {
        // The open box only comes forward; its scrolling goes on where it is.
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    // The result is null when the credits are refused; the next choice of the menu then checks the
    // file again.
    m_about = FrmAbout::open(dataFolder(), *m_prompt);
}

void ClientApp::showHelp()
{
    // The result is not needed: openHelp() has itself told the user of a missing guide.
    if (!m_closing)
        Help::openHelp(dataFolder(), *m_prompt);
}

void ClientApp::showOptions()
{
    if (m_closing)
        return;
    // At most one dialog exists; choosing the options again only brings the open one forward, with
    // the edits made in it.
    if (!m_optionsDialog) {
        // Each opening starts from the values in memory.
        m_optionsDialog = new FrmOptions(m_settings, m_voiceLevels);
        m_optionsDialog->show();
    }
    m_optionsDialog->raise();
    m_optionsDialog->activateWindow();
}

void ClientApp::loginAndConnect()
{
    // Both start() and the reconnector lead here, so a request that comes while a dialog is open
    // is dropped, not stacked.
    if (m_closing || m_connectDialog)
        return;
    {
        // The block ends the life of the store before the dialog opens, so no settings object
        // stays open while the user types.
        QSettings store = Settings::store();
        m_loginForm.loadRemembered(store);
    }
    // Applied after the remembered fields are loaded, so that the preset server replaces the
    // remembered one.
    if (!m_options.presetServer.isEmpty())
        m_loginForm.setServer(m_options.presetServer);
    auto *dialog = new ConnectDialog(m_loginForm, m_window.get());
    m_connectDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &ConnectDialog::closedAndStored, this, &ClientApp::onLoginDialogFinished);
    // open() returns at once; the answer comes later through closedAndStored.
    dialog->open();
}

void ClientApp::onLoginDialogFinished()
{
    // sender() is set only while a signal of the dialog is being handled; a plain call finds null
    // and does nothing.
    auto *dialog = qobject_cast<ConnectDialog *>(sender());
    if (!dialog)
        return;
    // One dialog gives one answer: a further signal from it cannot start a second connection.
    disconnect(dialog, nullptr, this, nullptr);
    // Both answers are copied out now, because the dialog deletes itself after closing.
    const bool requested = dialog->connectRequested();
    const LoginRequest request = dialog->request();
    // Cleared at once rather than on deletion, so that loginAndConnect() can open a new dialog if
    // this attempt fails.
    m_connectDialog = nullptr;
    // The closing sequence rejects an open dialog, which can lead here; its fields are stored by
    // then, and nothing more may start.
    if (m_closing)
        return;
    if (requested) {
        // The reconnector learns of the request before the session acts on it, so it knows the
        // login whatever the connection then reports.
        m_reconnector->loginStarted(request);
        m_session->connectTo(request);
        m_window->showLoggedInAs(request.name);
    } else {
        // The dialog was not confirmed: that ends the program. Closing from inside
        // the dialog's own handler is deferred one turn.
        QTimer::singleShot(0, m_window.get(), &QWidget::close);
    }
}

void ClientApp::runClosingSequence()
{
    // Closing the windows below may bring the signal again; the steps must run only once.
    if (m_closing)
        return;
    // Set before any window closes, so that a dialog ending below cannot open another one, start a
    // connection or queue a second close.
    m_closing = true;
    // Each part closes its own windows; the transfer stops at once, without its message.
    m_transfers->closeAll();
    m_voice->closeAll();
    m_history->closeAll();
    // The login dialog still stores its fields.
    if (m_connectDialog)
        m_connectDialog->done(QDialog::Rejected);
    if (m_about)
        m_about->close();
    // The options dialog is closed before the settings are written, so a change it makes while
    // closing is still saved.
    if (m_optionsDialog)
        m_optionsDialog->close();
    m_window->closeAll();
    // The main window lets go last, then the snapping ends.
    m_magnetic->removeWindow(m_window.get());
    // From here on registerVoiceWindow() and unregisterVoiceWindow() answer false.
    m_magnetic.reset();

    m_settings.writeAll();
    m_window->shutDown();
    // Saved when the feature windows are closed, so a notice they add while closing is still in
    // the transcript.
    m_transcript->saveDailyHistory(m_options.programFolder, m_settings.saveHistory);
    m_reconnector.reset(); // no attempt after the end
    m_session->shutDown();
    // Sent last, when settings and history are written and the session is shut down, so a receiver
    // may end the program on it.
    emit closed();
}
