// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/fileoffers.h"

#include "client/core/clienthelpers.h"
#include "client/core/clientlogging.h"
#include "client/core/messageprompt.h"
#include "client/transfer/resumebook.h"
#include "client/transfer/resumestream.h"
#include "shared/files.h"
#include "shared/messagewords.h"
#include "shared/wire.h"

#include <QFileInfo>

namespace {
// Negotiates file transfers over the chat connection, one at a time, with m_phase deciding which
// messages count. An outgoing offer goes through beginOffer, offerFile and handleFileAnswer; an
// incoming one through handleFileOffer, then acceptOffer or denyOffer, then
// handleFileAnswerConfirmed. Both ways gather what the transfer needs in m_state and hand it over
// with transferRequested. Relay tickets and resume requests must therefore arrive before the
// answer they belong to. clear() or the closing of the transfer window frees the slot for the next
// offer.
const QString AlreadyReceiving = QStringLiteral("alreadyreceiving");
}

FileOffers::FileOffers(MessagePrompt *prompt, QObject *parent) : QObject(parent), m_prompt(prompt) {}

QString FileOffers::adminSuffix(bool isAdmin)
{
    return isAdmin ? QStringLiteral(" (Administrator)") : QString();
}

QString FileOffers::busyText()
{
    return QStringLiteral("Sie senden oder empfangen bereits eine Datei.");
}

QString FileOffers::toSelfText()
{
    return QStringLiteral("Sie können keine Dateien an sich selbst senden!");
}

QString FileOffers::noSuchFileText()
{
    // sic: "angebene" is the program's own text; keep it.
    return QStringLiteral("Die angebene Datei existiert nicht!");
}

// Reserves the slot before a file is chosen, so an incoming offer is turned down meanwhile. After
// true the caller must go on to offerFile, with an empty path if no file was chosen; otherwise
// busy stays set.
bool FileOffers::beginOffer(const QString &selectedEntry)
{
    if (selectedEntry.isEmpty())
        return false;
    if (m_state.busy) {
        if (m_prompt)
            m_prompt->tell(busyText(), MessagePrompt::Icon::None);
        return false;
    }
    // m_ownName is a callback that may be unset; then the test for offering to oneself is skipped.
    if (m_ownName && selectedEntry == m_ownName()) {
        if (m_prompt)
            m_prompt->tell(toSelfText(), MessagePrompt::Icon::Information);
        return false;
    }
    m_state.busy = true;
    m_state.partner = selectedEntry;
    resetExtras();
    m_phase = Phase::Choosing;
    return true;
}

void FileOffers::offerFile(const QString &path)
{
    if (m_phase != Phase::Choosing)
        return;
    // An empty path means that nothing was chosen: the reservation is given back without a
    // message.
    if (path.isEmpty()) {
        clear();
        return;
    }
    m_state.filePath = path;
    // The slot is released before the message is shown, so a new offer is possible as soon as the
    // prompt is up.
    if (!fileExists(path)) {
        clear();
        if (m_prompt)
            m_prompt->tell(noSuchFileText(), MessagePrompt::Icon::Information);
        return;
    }
    // Set before the message goes out, because handleFileAnswer drops any answer that does not
    // find this phase.
    m_phase = Phase::AwaitingAnswer;
    // A "|" in the name would split the message; the name here is only what the
    // receiver is told (the stream carries its own).
    QString name = ClientHelpers::fileNamePart(path);
    // A file called "a|b.txt" is offered as "ab.txt"; m_state.filePath keeps the real path for
    // reading.
    name.remove(Wire::Separator);
    emit sendData(
        Wire::join({QLatin1String(MessageWord::File), m_state.partner, name, ClientHelpers::fileSizeText(path)}));
}

void FileOffers::offerDroppedFile(const QString &selectedEntry, const QString &path)
{
    if (beginOffer(selectedEntry))
        offerFile(path);
}

QString FileOffers::partnerAddress(const QString &field) const
{
    // The partner runs on the server's machine, which saw it as the loopback address
    // (IPv4's or, over IPv6, "::1").
    const QString server = m_serverAddress ? m_serverAddress() : QString();
    // Seen from this side, a loopback address would mean this machine and not the server's. If the
    // server's address is not known, the field is returned unchanged.
    if ((field == u"127.0.0.1" || field == u"::1") && !server.isEmpty())
        return server;
    return field;
}

// Takes the slot for an incoming offer and fills m_state and m_question completely before
// acceptRequested goes out, so a slot that answers at once through acceptOffer or denyOffer finds
// everything in place.
void FileOffers::handleFileOffer(const FileOffer &offer)
{
    const QString &sender = offer.sender;
    const QString &fileName = offer.fileName;
    const QString &sizeText = offer.sizeText;
    const QString address = partnerAddress(offer.address);
    const QString admin = adminSuffix(offer.isAdmin);
    if (m_state.busy) {
        // Answered without asking the user. The word stands where the yes/no flag would be, and
        // the running offer or transfer in m_state is not touched.
        emit sendData(Wire::join({QLatin1String(MessageWord::AcceptFile), sender, AlreadyReceiving}));
        emit alert();
        return;
    }
    m_state.busy = true;
    m_state.partner = sender;
    // Clears the relay ticket and resume data of the previous transfer, which would otherwise
    // travel along with this one.
    resetExtras();
    // "peerfeatures" comes right before its "file"; one for anybody else counts not.
    if (m_peerFeatures.user != sender)
        m_peerFeatures = PeerFeatures{};
    m_phase = Phase::Asking;
    emit sendFileButtonPressed(true);
    emit offerSoundRequested();
    emit notice(sender + admin + u'(' + address + QStringLiteral(") wartet darauf, dass Sie die Datei '") + fileName
                + QStringLiteral("' (") + sizeText + QStringLiteral(") annehmen."));
    m_question.sender = sender;
    m_question.fileName = fileName;
    m_state.offeredName = fileName;
    m_question.sizeText = sizeText;
    // Both answers are prepared now, so acceptOffer and denyOffer send exactly what belongs to
    // this question.
    m_question.acceptString = Wire::join({QLatin1String(MessageWord::AcceptFile), sender, Wire::flag(true)});
    m_question.denyString = Wire::join({QLatin1String(MessageWord::AcceptFile), sender, Wire::flag(false)});
    m_question.question = QStringLiteral("Möchten Sie die Datei '") + fileName + QStringLiteral("' (") + sizeText
                          + QStringLiteral(") von ") + sender + admin + QStringLiteral(" (") + address
                          + QStringLiteral(") annehmen?");
    m_state.partnerAddress = address;
    m_state.sizeText = sizeText;
    // The receiver's role and the partner's address are settled here already; the confirmation
    // later only triggers the transfer.
    m_state.isSender = false;
    emit acceptRequested(m_question);
    emit alert();
}

void FileOffers::handleFileOfferSent(const FileOfferEcho &echo)
{
    emit notice(QStringLiteral("Sie haben eine Anfrage an den Benutzer ") + echo.recipient
                + QStringLiteral(" gesendet, die Datei '") + echo.fileName + QStringLiteral("' (") + echo.sizeText
                + QStringLiteral(") anzunehmen"));
    emit alert();
}

void FileOffers::handleFileAnswer(const FileAnswer &answer)
{
    const QString &user = answer.user;
    // Only the user the offer went to can answer it, and only while it waits: any
    // other "acceptfile" could otherwise start sending the file to whoever asks.
    if (m_phase != Phase::AwaitingAnswer || user != m_state.partner) {
        qCDebug(lcTransfer) << "file answer from" << user << "not waited for, dropped";
        return;
    }
    const QString address = partnerAddress(answer.address);
    const QString who = user + adminSuffix(answer.isAdmin) + u'(' + address + QStringLiteral(") ");
    switch (answer.reply) {
    case FileReply::Accepted:
        emit notice(who + QStringLiteral("hat die Dateitransferanfrage angenommen"));
        // Everything must be in m_state before transferRequested, which passes it on. A relay
        // ticket or resume request that came earlier is already there.
        m_state.partnerAddress = address;
        m_state.isSender = true;
        m_phase = Phase::Transferring;
        emit transferRequested(m_state);
        break;
    case FileReply::Refused:
        emit notice(who + QStringLiteral("hat die Dateitransferanfrage abgelehnt"));
        clear();
        break;
    case FileReply::AlreadyReceiving:
        emit notice(
            who + QStringLiteral("kann momentan keine Dateien empfangen, da er/sie bereits Dateien sendet/empfängt"));
        clear();
        break;
    // An unknown reply changes no state: the offer keeps waiting for a proper answer.
    case FileReply::Other:
        break;
    }
    emit alert();
}

// The echo of this side's own answer. Only an accepted offer needs the phase check, as it starts
// the transfer; the other replies merely produce a notice, and may come while another transfer is
// running.
void FileOffers::handleFileAnswerConfirmed(const FileAnswerEcho &echo)
{
    const QString &sender = echo.sender;
    switch (echo.reply) {
    case FileReply::Accepted:
        // Only an offer this side accepted opens a window, and only once.
        if (m_phase != Phase::Accepted || sender != m_state.partner) {
            qCDebug(lcTransfer) << "confirmation for" << sender << "not waited for, dropped";
            return;
        }
        emit notice(QStringLiteral("Sie haben dem Dateitransfer mit ") + sender + QStringLiteral(" zugestimmt"));
        // Leaving Accepted is what makes a second confirmation fail the check above.
        m_phase = Phase::Transferring;
        emit transferRequested(m_state);
        break;
    case FileReply::Refused:
        // sic: "Dateintransfer" is the program's own word; keep it.
        emit notice(QStringLiteral("Sie haben den Dateintransfer mit ") + sender + QStringLiteral(" abgelehnt"));
        break;
    case FileReply::AlreadyReceiving:
        emit notice(
            QStringLiteral("Ein Dateitransfer wurde automatisch abgelehnt, da Sie bereits eine Datei empfangen"));
        break;
    case FileReply::Other:
        break;
    }
    emit alert();
}

// Sends the user's yes, preceded by a resume request if a partial file fits. The order matters:
// the sender takes the request only while it awaits the answer, and the acceptance ends that wait.
// The transfer itself waits for the confirmation.
void FileOffers::acceptOffer(const QString &folder)
{
    if (m_phase != Phase::Asking)
        return;
    // For a receiver this is the folder to save into, not a file.
    m_state.filePath = folder;
    m_phase = Phase::Accepted;
    if (m_peerFeatures.resume && m_resumeBook) {
        // The sender checks the hash against its file before it continues.
        if (const auto partial =
                m_resumeBook->find(m_question.sender, m_question.fileName, m_question.sizeText, folder)) {
            // The length is taken from the file on disk, and the hash covers all of it. With 600
            // bytes held of a 1000-byte file, the message carries the sender's name, 600, 1000 and
            // the hash as hex digits.
            const qint64 held = QFileInfo(partial->path).size();
            // Without a hash neither resume field is set and no request is sent, so the file is
            // received from the beginning.
            if (const auto hash = ResumeStream::sha256(partial->path, held)) {
                m_state.resumePath = partial->path;
                m_state.resumeHeld = held;
                emit sendData(Wire::join({QLatin1String(MessageWord::Resume), m_question.sender, QString::number(held),
                                          QString::number(partial->size), QString::fromLatin1(hash->toHex())}));
            }
        }
    }
    // Used up by this offer; the next one needs its own announcement.
    m_peerFeatures = PeerFeatures{};
    emit sendData(m_question.acceptString);
}

QString FileOffers::featuresMessage()
{
    return Wire::join({QLatin1String(MessageWord::Features), QLatin1String(MessageWord::Feature::Relay),
                       QLatin1String(MessageWord::Feature::Resume)});
}

void FileOffers::announceFeatures()
{
    emit sendData(featuresMessage());
}

// Kept until the next offer, where handleFileOffer discards it if it names somebody other than the
// sender.
void FileOffers::handlePeerFeatures(const PeerFeatures &features)
{
    m_peerFeatures = features;
}

void FileOffers::handleRelayTicket(const RelayTicket &ticket)
{
    // The sender gets it before "acceptfile", the receiver before "acceptfileb".
    const bool waiting = m_phase == Phase::AwaitingAnswer || m_phase == Phase::Accepted;
    // The ticket must name the current partner, so one meant for an earlier offer cannot end up in
    // this transfer.
    if (!waiting || ticket.partner != m_state.partner) {
        qCDebug(lcTransfer) << "relay ticket for" << ticket.partner << "not waited for, dropped";
        return;
    }
    m_state.relay = ticket;
}

void FileOffers::handleResumeRequest(const ResumeRequest &request)
{
    // Only an offering side still waiting for its answer can use this. The request is stored as it
    // came; FileChannel::checkedResumeOffset is where a ResumeRequest is compared with the file.
    if (m_phase != Phase::AwaitingAnswer || request.user != m_state.partner) {
        qCDebug(lcTransfer) << "resume request from" << request.user << "not waited for, dropped";
        return;
    }
    m_state.resume = request;
}

void FileOffers::resetExtras()
{
    m_state.relay = RelayTicket{};
    m_state.resume = ResumeRequest{};
    m_state.offeredName.clear();
    m_state.resumePath.clear();
    m_state.resumeHeld = 0;
}

// Frees the slot at once without waiting for the echo, which only leads to a notice.
void FileOffers::denyOffer()
{
    if (m_phase != Phase::Asking)
        return;
    emit sendData(m_question.denyString);
    clear();
}

void FileOffers::transferWindowOpened()
{
    m_state.windowOpen = true;
    m_state.busy = true;
    m_phase = Phase::Transferring;
}

void FileOffers::transferWindowClosed()
{
    m_state.windowOpen = false;
    // After going offline a new offer may have begun while this window was ending.
    if (m_phase == Phase::Transferring)
        clear();
    emit sendFileButtonPressed(false);
}

// With no window open the phase returns to Idle, and a question still on screen is withdrawn. With
// a window open the phase is left alone, so that transferWindowClosed can finish the cleanup once
// the transfer has ended. busy is dropped in both cases, so a new offer can begin before that.
void FileOffers::goOffline()
{
    // Copied first, because the phase is reset before the signals go out and slots may change the
    // state.
    const Phase phase = m_phase;
    const bool windowOpen = m_state.windowOpen;
    m_state.busy = false;
    if (!windowOpen)
        m_phase = Phase::Idle;
    if (phase == Phase::Asking)
        emit offerWithdrawn();
    if (windowOpen)
        emit transferEndRequested();
}

// Frees the slot only. Partner, path and sizes stay in m_state until the next offer overwrites
// them; they match no late message, because the handlers test the phase as well.
void FileOffers::clear()
{
    m_state.busy = false;
    m_phase = Phase::Idle;
}
