// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/ui/transferwindows.h"

#include "client/core/clientlogging.h"
#include "client/transfer/filechannel.h"
#include "client/transfer/ui/acceptfiledialog.h"
#include "client/transfer/ui/sendfiledialog.h"
#include "client/transfer/ui/transferwindow.h"

// Joins the offers to their windows and keeps at most one transfer alive. An incoming offer opens
// the accept dialog, whose answer goes back to m_offers; an agreed transfer makes openTransfer()
// build a channel and its window. m_transfer being set marks the transfer as busy until the window
// reports unloaded(). The windows delete themselves on close, so they are held by QPointer, while
// the channel is owned here.
TransferWindows::TransferWindows(Context context, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_offers(m_context.prompt)
{
    m_offers.setOwnNameSource(m_context.ownName);
    m_offers.setServerAddressSource(m_context.serverAddress);
    // The pointer stays valid as long as m_offers lives: m_resumeBook is declared before it and
    // therefore destroyed after it.
    m_offers.setResumeBook(&m_resumeBook);
    connect(&m_offers, &FileOffers::acceptRequested, this, &TransferWindows::showAcceptDialog);
    connect(&m_offers, &FileOffers::transferRequested, this, &TransferWindows::openTransfer);
    connect(&m_offers, &FileOffers::transferEndRequested, this, [this] {
        if (m_transfer)
            m_transfer->unload();
    });
    connect(&m_offers, &FileOffers::offerWithdrawn, this, [this] {
        if (m_acceptDialog)
            m_acceptDialog->withdraw();
    });
}

TransferWindows::~TransferWindows()
{
    // Neither window has a parent, so one still open would be left behind; deleting a null pointer
    // does nothing. Deletion sends no close event, so unlike closeAll() this refuses no open
    // question. The channel is destroyed after this body, when its window is gone.
    delete m_transferWindow.data();
    delete m_acceptDialog.data();
}

AcceptFileDialog *TransferWindows::acceptDialog() const
{
    return m_acceptDialog.data();
}

TransferWindow *TransferWindows::transferWindow() const
{
    return m_transferWindow.data();
}

void TransferWindows::askForFile(const QString &selectedName)
{
    if (!m_offers.beginOffer(selectedName))
        return;
    // The picker returns its result later, possibly after this object is gone; the guarded pointer
    // then reads null and the path is dropped.
    QPointer<FileOffers> offers = &m_offers;
    openSendFileDialog(m_context.mainWindow, [offers](const QString &path) {
        if (offers)
            offers->offerFile(path);
    });
}

void TransferWindows::showAcceptDialog(const AcceptQuestion &question)
{
    // Not modal and without an owner: centred on the screen, the main window stays usable.
    auto *dialog = new AcceptFileDialog(question, m_context.filePath ? m_context.filePath() : QString());
    m_acceptDialog = dialog;
    connect(dialog, &AcceptFileDialog::accepted, &m_offers, &FileOffers::acceptOffer);
    connect(dialog, &AcceptFileDialog::refused, &m_offers, &FileOffers::denyOffer);
    dialog->show();
}

void TransferWindows::openTransfer(const TransferState &state)
{
    // This also holds for a transfer that has ended while its closing message is still open, since
    // m_transfer is released only on unloaded().
    if (m_transfer) {
        qCDebug(lcTransfer) << "a transfer runs already: no second window for" << state.partner;
        return;
    }
    FileChannel::Setup setup;
    setup.isSender = state.isSender;
    setup.partner = state.partner;
    setup.partnerAddress = state.partnerAddress;
    setup.acceptedSizeText = state.sizeText;
    setup.filePath = state.filePath;
    // With 0 the port that Setup starts out with is kept.
    if (m_context.port != 0)
        setup.port = m_context.port;
    setup.relay = state.relay;
    setup.relayHost = m_context.serverAddress ? m_context.serverAddress() : QString();
    setup.relayFingerprint = m_context.serverFingerprint ? m_context.serverFingerprint() : QString();
    setup.resume = state.resume;
    setup.resumePath = state.resumePath;
    setup.resumeHeld = state.resumeHeld;
    m_transfer = std::make_unique<FileChannel>(setup);
    if (!state.isSender) {
        // What arrived of an unfinished file is noted, so the same offer can go on.
        FileChannel *channel = m_transfer.get();
        connect(channel, &FileChannel::finished, this,
                [this, channel, partner = state.partner, name = state.offeredName](const QString &, bool complete) {
                    const QString path = channel->filePath();
                    // With 400 of 1000 bytes received the file is remembered under partner and
                    // offered name. A complete file, an unknown size or 0 bytes received makes the
                    // book forget the path, as nothing is left to continue.
                    if (complete || channel->totalSize() <= 0 || channel->bytesDone() <= 0)
                        m_resumeBook.forget(path);
                    else
                        m_resumeBook.remember(partner, name, channel->totalSize(), path);
                });
    }
    auto *window = new TransferWindow(m_transfer.get());
    m_transferWindow = window;
    // Releasing the pointer frees the slot for the next transfer at once, while the channel itself
    // lives until the event loop runs again.
    connect(window, &TransferWindow::unloaded, this, [this] {
        m_offers.transferWindowClosed();
        // The window's close is still on the stack; the channel goes after it.
        if (m_transfer)
            m_transfer.release()->deleteLater();
    });
    m_offers.transferWindowOpened();
    window->show();
    // Started last, so that signals sent during start(), an early failure included, already find
    // the window and the resume note connected.
    m_transfer->start();
}

void TransferWindows::closeAll()
{
    // The window goes before the channel is ended, so no closing message can pop up while the
    // program quits.
    if (m_transferWindow) {
        m_transferWindow->disconnect(this);
        delete m_transferWindow.data();
    }
    if (m_transfer) {
        m_transfer->endNow();
        m_transfer.reset();
    }
    // An open question is refused, as its close box does.
    if (m_acceptDialog)
        m_acceptDialog->close();
}
