#include "client/app/clientapp.h"

#include "client/about/help.h"
#include "client/about/ui/frmabout.h"
#include "client/alerts/alerts.h"
#include "client/alerts/soundeffectoutput.h"
#include "client/alerts/ui/windowattention.h"
#include "client/controls/magneticwindows.h"
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/transcript.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/mainwindow.h"
#include "client/core/ui/messageboxprompt.h"
#include "client/options/ui/frmoptions.h"
#include "client/core/ui/trustdialogprompt.h"
#include "client/smilies/ui/smiliepanel.h"
#include "client/transfer/filechannel.h"
#include "client/transfer/fileoffers.h"
#include "client/transfer/ui/acceptfiledialog.h"
#include "client/transfer/ui/sendfiledialog.h"
#include "client/transfer/ui/transferwindow.h"
#include "client/voice/ui/voicewindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

ClientApp::ClientApp(const Options &options, QObject *parent)
    : QObject(parent),
      m_options(options),
      // The options first: the input box takes its typing format from them.
      m_settings(Settings::readAll()),
      m_trustPrompt(std::make_unique<TrustDialogPrompt>()),
      m_session(std::make_unique<ChatSession>()),
      m_document(std::make_unique<QTextDocument>()),
      m_transcript(std::make_unique<Transcript>(m_document.get())),
      m_dispatcher(std::make_unique<Dispatcher>(m_session.get(), m_transcript.get())),
      m_magnetic(std::make_unique<MagneticWindows>()),
      m_window(std::make_unique<MainWindow>(*m_session, *m_transcript, m_settings)),
      m_prompt(std::make_unique<MessageBoxPrompt>(m_window.get())),
      m_ownSounds(m_options.sounds ? nullptr : std::make_unique<SoundEffectOutput>()),
      m_attention(std::make_unique<WindowAttention>(m_window.get())),
      m_alerts(std::make_unique<Alerts>(m_settings, dataFolder(),
                                        m_options.sounds ? *m_options.sounds : *m_ownSounds, *m_attention))
{
    if (m_options.chatPort != 0)
        m_session->setPort(m_options.chatPort);
    m_window->setWindowRetreat(m_options.windowRetreat);

    // Alerts: every shown chat or private message, and the sounds the buddy list
    // and the nudges ask for (those whatever the options say).
    connect(m_transcript.get(), &Transcript::chatMessageShown, this, [this] { m_alerts->alertAfterMessage(); });
    connect(m_window.get(), &MainWindow::alertSoundRequested, this,
            [this](int sound) { m_alerts->playAlertSound(sound); });
    connect(m_window.get(), &MainWindow::aboutChosen, this, &ClientApp::showAbout);
    connect(m_window.get(), &MainWindow::helpChosen, this, &ClientApp::showHelp);
    connect(m_window.get(), &MainWindow::optionsChosen, this, &ClientApp::showOptions);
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
    connect(m_session.get(), &ChatSession::loginRequired, this, &ClientApp::loginAndConnect);
    connect(m_dispatcher.get(), &Dispatcher::rosterUpdateReceived, m_window.get(), &MainWindow::updateRoster);
    connect(m_dispatcher.get(), &Dispatcher::typingStatusReceived, m_window.get(), &MainWindow::updateTypingStatus);
    connect(m_dispatcher.get(), &Dispatcher::nudgeReceived, m_window.get(), &MainWindow::nudgeReceived);
    connect(m_dispatcher.get(), &Dispatcher::nudgeSent, m_window.get(), &MainWindow::nudgeSent);
    connect(m_window.get(), &MainWindow::sendData, m_session.get(), &ChatSession::sendData);
    connect(m_window.get(), &MainWindow::noticeAdded, m_transcript.get(), &Transcript::appendNotice);
    connect(m_window.get(), &MainWindow::closing, this, &ClientApp::runClosingSequence);
    wireFileTransfer();
    wireVoice();
}

ClientApp::~ClientApp()
{
    m_voice.reset();
    delete m_transferWindow.data();
    delete m_acceptDialog.data();
    // The feature windows work on the settings and the alerts held here.
    delete m_optionsDialog.data();
    delete m_about.data();
}

void ClientApp::wireFileTransfer()
{
    m_offerPrompt = std::make_unique<MessageBoxPrompt>(m_window.get());
    m_offers = std::make_unique<FileOffers>(m_offerPrompt.get());
    FileOffers *offers = m_offers.get();
    connect(m_dispatcher.get(), &Dispatcher::fileOfferReceived, offers, &FileOffers::handleFileOffer);
    connect(m_dispatcher.get(), &Dispatcher::fileOfferSent, offers, &FileOffers::handleFileOfferSent);
    connect(m_dispatcher.get(), &Dispatcher::fileAnswerReceived, offers, &FileOffers::handleFileAnswer);
    connect(m_dispatcher.get(), &Dispatcher::fileAnswerConfirmed, offers, &FileOffers::handleFileAnswerConfirmed);
    connect(offers, &FileOffers::sendData, m_session.get(), &ChatSession::sendData);
    connect(offers, &FileOffers::notice, m_transcript.get(), &Transcript::appendNotice);
    connect(offers, &FileOffers::alert, this, [this] { m_alerts->alertAfterMessage(); });
    connect(offers, &FileOffers::offerSoundRequested, this,
            [this] { m_alerts->playAlertSound(Alerts::FileOfferSound); });
    connect(offers, &FileOffers::sendFileButtonPressed, m_window.get(), &MainWindow::setSendFilePressed);
    connect(offers, &FileOffers::acceptRequested, this, &ClientApp::showAcceptDialog);
    connect(offers, &FileOffers::transferRequested, this, &ClientApp::openTransfer);
    connect(offers, &FileOffers::transferEndRequested, this, [this] {
        if (m_transfer)
            m_transfer->unload();
    });
    connect(offers, &FileOffers::offerWithdrawn, this, [this] {
        if (m_acceptDialog)
            m_acceptDialog->withdraw();
    });
    connect(m_window.get(), &MainWindow::sendFileRequested, this, &ClientApp::askForFile);
    connect(m_window.get(), &MainWindow::fileDropped, offers, &FileOffers::offerDroppedFile);
    connect(m_session.get(), &ChatSession::wentOffline, offers, &FileOffers::goOffline);
}

void ClientApp::wireVoice()
{
    VoiceWindows::Context c;
    c.mainWindow = m_window.get();
    c.levels = [this] {
        return VoiceConfig{m_settings.voiceRecVol, m_settings.voiceSoundVol, m_settings.voiceTrigger, m_settings.voiceQuality};
    };
    c.ownName = [this] { return m_session->ownName(); };
    c.serverAddress = [this] { return m_session->serverAddress(); };
    c.port = m_options.voicePort;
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

void ClientApp::askForFile(const QString &selectedName)
{
    if (!m_offers->beginOffer(selectedName))
        return;
    QPointer<FileOffers> offers = m_offers.get();
    openSendFileDialog(m_window.get(), [offers](const QString &path) {
        if (offers)
            offers->offerFile(path);
    });
}

void ClientApp::showAcceptDialog(const AcceptQuestion &question)
{
    // Not modal and without an owner: centred on the screen, the main window stays usable.
    auto *dialog = new AcceptFileDialog(question, m_settings.filePath);
    m_acceptDialog = dialog;
    connect(dialog, &AcceptFileDialog::accepted, m_offers.get(), &FileOffers::acceptOffer);
    connect(dialog, &AcceptFileDialog::refused, m_offers.get(), &FileOffers::denyOffer);
    dialog->show();
}

void ClientApp::openTransfer(const TransferState &state)
{
    if (m_transfer)
        return;
    FileChannel::Setup setup;
    setup.isSender = state.isSender;
    setup.partner = state.partner;
    setup.partnerAddress = state.partnerAddress;
    setup.filePath = state.filePath;
    setup.acceptedSizeText = state.sizeText;
    if (m_options.filePort != 0)
        setup.port = m_options.filePort;
    m_transfer = std::make_unique<FileChannel>(setup);
    auto *window = new TransferWindow(m_transfer.get());
    m_transferWindow = window;
    connect(window, &TransferWindow::unloaded, this, [this] {
        m_offers->transferWindowClosed();
        // The window's close is still on the stack; the channel goes after it.
        if (m_transfer)
            m_transfer.release()->deleteLater();
    });
    m_offers->transferWindowOpened();
    window->show();
    m_transfer->start();
}

void ClientApp::endTransferWindow()
{
    // The program ends: the transfer stops at once, without its message.
    if (m_transferWindow) {
        m_transferWindow->disconnect(this);
        delete m_transferWindow.data();
    }
    if (m_transfer) {
        m_transfer->endNow();
        m_transfer.reset();
    }
}

void ClientApp::start()
{
    m_transcript->loadDailyHistory(m_options.programFolder, m_settings.saveHistory);
    m_window->start();
    m_session->goOffline();
    m_magnetic->addWindow(m_window.get());
    m_window->show();
    // The first login cycle runs once the window has been drawn.
    QTimer::singleShot(0, this, &ClientApp::loginAndConnect);
}

void ClientApp::close()
{
    m_window->close();
}

bool ClientApp::registerVoiceWindow(QWidget *voiceWindow)
{
    return m_magnetic && m_magnetic->addWindow(voiceWindow, m_window.get());
}

bool ClientApp::unregisterVoiceWindow(QWidget *voiceWindow)
{
    return m_magnetic && m_magnetic->removeWindow(voiceWindow);
}

QString ClientApp::dataFolder() const
{
    return m_options.dataFolder.isEmpty() ? m_options.programFolder : m_options.dataFolder;
}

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
    m_about = FrmAbout::open(dataFolder(), *m_prompt);
}

void ClientApp::showHelp()
{
    if (!m_closing)
        Help::openHelp(dataFolder(), *m_prompt);
}

void ClientApp::showOptions()
{
    if (m_closing)
        return;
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
    if (m_closing || m_connectDialog)
        return;
    auto *dialog = new ConnectDialog(m_window.get());
    m_connectDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSecretStore(m_options.secrets);
    dialog->setConnectHook([this, dialog](const QString &name, const QString &password, const QString &address) {
        m_session->setEncrypted(dialog->encrypted());
        m_session->prepareConnect(name, password, address);
        m_window->setOwnName(name);
        m_offers->setOwnName(name);
        m_offers->setServerAddress(address);
    });
    {
        QSettings store = Settings::store();
        dialog->loadRemembered(store);
    }
    if (!m_options.presetServer.isEmpty())
        dialog->serverField()->setText(m_options.presetServer);
    connect(dialog, &ConnectDialog::closedAndStored, this, &ClientApp::onLoginDialogFinished);
    dialog->open();
}

void ClientApp::onLoginDialogFinished()
{
    auto *dialog = qobject_cast<ConnectDialog *>(sender());
    if (!dialog)
        return;
    disconnect(dialog, nullptr, this, nullptr);
    const bool requested = dialog->connectRequested();
    m_connectDialog = nullptr;
    if (m_closing)
        return;
    if (requested) {
        m_window->showLoggedInAs(m_session->ownName());
        m_session->startConnecting();
    } else {
        // The dialog was not confirmed: that ends the program. Closing from inside
        // the dialog's own handler is deferred one turn.
        QTimer::singleShot(0, m_window.get(), &QWidget::close);
    }
}

void ClientApp::runClosingSequence()
{
    if (m_closing)
        return;
    m_closing = true;
    endTransferWindow();
    m_voice->closeWindow();
    QList<QPointer<QWidget>> open;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            open << window;
            window->hide();
        }
    }
    QCoreApplication::processEvents();
    // A hidden dialog ignores close(), so the login dialog is ended directly (it
    // still stores its fields).
    if (m_connectDialog)
        m_connectDialog->done(QDialog::Rejected);
    for (const QPointer<QWidget> &window : open)
        if (window && window != m_window.get())
            window->close();
    // The main window lets go last, then the snapping ends.
    m_magnetic->removeWindow(m_window.get());
    m_magnetic.reset();

    m_settings.writeAll();
    m_window->shutDown();
    m_transcript->saveDailyHistory(m_options.programFolder, m_settings.saveHistory);
    m_session->shutDown();
    emit closed();
}
