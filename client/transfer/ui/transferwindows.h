// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/transfer/fileoffers.h"
#include "client/transfer/resumebook.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class AcceptFileDialog;
class FileChannel;
class MessagePrompt;
class QWidget;
class TransferWindow;

/// The file transfer as the program opens and closes it: the offers on the chat
/// connection, the file picker for an own offer, the accept dialog for an incoming
/// one, and the one transfer window with its data channel.
class TransferWindows : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QWidget *mainWindow = nullptr;   ///< the file picker's owner
        MessagePrompt *prompt = nullptr; ///< the offers' message boxes
        FileOffers::TextSource ownName;
        FileOffers::TextSource serverAddress;
        /// The "FilePath" folder "Annehmen" saves into, asked when an offer arrives.
        std::function<QString()> filePath;
        quint16 port = 0; ///< 0: the fixed file data port
        /// The chat server's trusted certificate (empty: plain), which a TLS relay
        /// must show.
        FileOffers::TextSource serverFingerprint;
    };

    explicit TransferWindows(Context context, QObject *parent = nullptr);
    ~TransferWindows() override;

    FileOffers &offers() { return m_offers; }
    /// The open accept dialog and transfer window, or null.
    AcceptFileDialog *acceptDialog() const;
    TransferWindow *transferWindow() const;

    /// The program ends: the transfer stops at once without its message, and an
    /// open accept dialog refuses, as its close box does.
    void closeAll();

public slots:
    /// "Dateitransfer" and the send-file button, with the selected buddy.
    void askForFile(const QString &selectedName);

private:
    void showAcceptDialog(const AcceptQuestion &question);
    void openTransfer(const TransferState &state);

    Context m_context;
    ResumeBook m_resumeBook;
    FileOffers m_offers;
    QPointer<AcceptFileDialog> m_acceptDialog;
    std::unique_ptr<FileChannel> m_transfer;
    QPointer<TransferWindow> m_transferWindow;
};
