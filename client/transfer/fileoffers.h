// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/servermessages.h"

#include <QObject>
#include <QString>

#include <functional>

class MessagePrompt;
class ResumeBook;

/// The client-wide transfer state: one file transfer at a time.
struct TransferState
{
    /// An own offer waits for its answer, an incoming offer is being asked, or a
    /// transfer window exists.
    bool busy = false;
    QString partner;
    /// Where the transfer connects to: dotted, or the server's name.
    QString partnerAddress;
    bool isSender = false;
    /// Sender: the offered file. Receiver: the folder chosen for saving.
    QString filePath;
    /// Receiver: the offer's size text, which the stream must keep to.
    QString sizeText;
    bool windowOpen = false;

    // Only between two clients that announced the features; empty otherwise.
    /// Where the stream goes through the server when no direct path is found.
    RelayTicket relay;
    /// Sender: what the receiver already holds of this file (held 0: nothing).
    ResumeRequest resume;
    /// Receiver: the name the offer gave (the partial file is noted under it).
    QString offeredName;
    /// Receiver: the partial file this transfer continues and its length.
    QString resumePath;
    qint64 resumeHeld = 0;
};

/// What the accept dialog asks and answers.
struct AcceptQuestion
{
    QString sender;
    QString fileName;
    QString sizeText;
    /// lblAsk's text.
    QString question;
    QString acceptString;
    QString denyString;
};

/// Negotiating a file offer through the chat server: starting an own offer, the four
/// answers the dispatcher hands over, and the answers from the accept dialog. It says
/// what to send, show and open through its signals; the main window, the accept
/// dialog and the transfer window do it.
///
///   connect(dispatcher, &Dispatcher::fileOfferReceived, offers, &FileOffers::handleFileOffer);
///   connect(dispatcher, &Dispatcher::fileOfferSent, offers, &FileOffers::handleFileOfferSent);
///   connect(dispatcher, &Dispatcher::fileAnswerReceived, offers, &FileOffers::handleFileAnswer);
///   connect(dispatcher, &Dispatcher::fileAnswerConfirmed, offers, &FileOffers::handleFileAnswerConfirmed);
///   connect(offers, &FileOffers::sendData, session, &ChatSession::sendData);
class FileOffers : public QObject
{
    Q_OBJECT
public:
    /// Asked each time it is needed (the chat session knows both).
    using TextSource = std::function<QString()>;

    explicit FileOffers(MessagePrompt *prompt, QObject *parent = nullptr);

    void setPrompt(MessagePrompt *prompt) { m_prompt = prompt; }
    /// The own name: an offer to it is refused.
    void setOwnNameSource(TextSource ownName) { m_ownName = std::move(ownName); }
    /// The server this client is connected to: stands in for a partner the server
    /// saw as "127.0.0.1".
    void setServerAddressSource(TextSource address) { m_serverAddress = std::move(address); }
    /// The partial files an accepted offer may continue (null: every file whole).
    void setResumeBook(const ResumeBook *book) { m_resumeBook = book; }

    /// What this client announces after its login besides the plain protocol.
    static QString featuresMessage();

    const TransferState &state() const { return m_state; }

    // Starting an own offer.
    /// Steps before the path: false when nothing is to be offered (no entry, busy,
    /// the own name; the message boxes are shown). True: busy now, the caller picks
    /// the file and calls offerFile().
    bool beginOffer(const QString &selectedEntry);
    /// The picked or dropped path; an empty path is a cancelled file dialog.
    void offerFile(const QString &path);
    /// A file dropped on the selected entry: both steps at once.
    void offerDroppedFile(const QString &selectedEntry, const QString &path);

    // The accept dialog's answers.
    /// "Annehmen" (the "FilePath" folder) or "Speichern unter..." (the folder picked).
    void acceptOffer(const QString &folder);
    /// "Ablehnen", the close box or the end of the countdown.
    void denyOffer();

    // The transfer window's life.
    void transferWindowOpened();
    void transferWindowClosed();

    /// The chat connection is gone: nothing is busy any more, and a running transfer
    /// ends.
    void goOffline();

    static QString adminSuffix(bool isAdmin);
    static QString busyText();
    static QString toSelfText();
    static QString noSuchFileText();

public slots:
    // The dispatcher's reports.
    void handleFileOffer(const FileOffer &offer);
    void handleFileOfferSent(const FileOfferEcho &echo);
    void handleFileAnswer(const FileAnswer &answer);
    void handleFileAnswerConfirmed(const FileAnswerEcho &echo);
    void handlePeerFeatures(const PeerFeatures &features);
    void handleRelayTicket(const RelayTicket &ticket);
    void handleResumeRequest(const ResumeRequest &request);
    /// The login went through: the features go to the server.
    void announceFeatures();

signals:
    void sendData(const QString &message);
    /// A notice line for the transcript (grey, bold, italic).
    void notice(const QString &text);
    /// The send sound and the window flashing, as the options say.
    void alert();
    /// "file_voice.wav", played whenever the sound file exists.
    void offerSoundRequested();
    /// cmdSendFile's pressed state.
    void sendFileButtonPressed(bool pressed);
    /// Show the accept dialog, not modal.
    void acceptRequested(const AcceptQuestion &question);
    /// Open the transfer window with the state as it is now.
    void transferRequested(const TransferState &state);
    /// A running transfer must end: its window closes and the data channel stops.
    void transferEndRequested();
    /// The accept dialog, if one is open, has nothing left to answer.
    void offerWithdrawn();

private:
    enum class Phase { Idle, Choosing, AwaitingAnswer, Asking, Accepted, Transferring };

    QString partnerAddress(const QString &field) const;
    void clear();
    /// A new offer starts: nothing of the last one's relay or resume is left.
    void resetExtras();

    MessagePrompt *m_prompt;
    TextSource m_ownName;
    TextSource m_serverAddress;
    TransferState m_state;
    Phase m_phase = Phase::Idle;
    AcceptQuestion m_question;
    const ResumeBook *m_resumeBook = nullptr;
    /// What the sender of the offer being asked can do (from "peerfeatures").
    PeerFeatures m_peerFeatures;
};
