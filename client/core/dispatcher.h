// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/servermessages.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Transcript;

/// Hands each message from the server to its handler, chosen by the exact,
/// case-sensitive command word. Unknown words, and messages with fewer fields than
/// their handler reads, are ignored; extra fields are ignored.
///
/// Handlers that belong to other parts of the client announce their message through
/// the signals below, typed (servermessages.h); whoever implements that part
/// connects to them. The own name for the server's copy of a private message is
/// asked of the session.
class Dispatcher : public QObject
{
    Q_OBJECT
public:
    /// Asked for the own name when the server echoes an own private message.
    using NameSource = std::function<QString()>;

    /// Without a transcript the messages and notices are not shown.
    explicit Dispatcher(Transcript *transcript = nullptr, NameSource ownName = {}, QObject *parent = nullptr);

    void dispatchServerMessage(const QString &message);

signals:
    void loginAnswerReceived(LoginAnswer answer);
    void rosterUpdateReceived(const QString &name, bool online);
    void typingStatusReceived(const QString &name, bool typing);
    void nudgeReceived(const QString &sender, bool senderIsAdmin);
    void nudgeSent(const QString &recipient);
    void fileOfferReceived(const FileOffer &offer);
    void fileOfferSent(const FileOfferEcho &echo);
    void fileAnswerReceived(const FileAnswer &answer);
    void fileAnswerConfirmed(const FileAnswerEcho &echo);
    void peerFeaturesReceived(const PeerFeatures &features);
    void relayTicketReceived(const RelayTicket &ticket);
    void resumeRequested(const ResumeRequest &request);
    void voiceNoticeReceived(const QString &name, bool enabled, bool isAdmin);
    /// grantToken: the third field of a granted answer when it is a token (else empty), for the voice room's JOIN.
    void voiceAnswerReceived(bool granted, const QString &grantToken);
    /// "kick" or "ban": an administrator removed `target` (this user too, when the
    /// server tells the target before it closes the connection).
    void removedByAdministrator(const QString &target);

private:
    using Handler = void (Dispatcher::*)(const QStringList &fields);
    struct Route
    {
        const char *word;
        int minFields; // the command word included
        Handler handle;
    };
    static const Route s_routes[];

    void handleLoginAnswer(const QStringList &f);
    void showPublicMessage(const QStringList &f);
    void updateRoster(const QStringList &f);
    void showPrivateMessage(const QStringList &f);
    void showOwnPrivateMessage(const QStringList &f);
    void handleNudgeReceived(const QStringList &f);
    void handleNudgeSent(const QStringList &f);
    void handleFileOffer(const QStringList &f);
    void handleFileOfferSent(const QStringList &f);
    void handleFileAnswer(const QStringList &f);
    void handleFileAnswerConfirmed(const QStringList &f);
    void handlePeerFeatures(const QStringList &f);
    void handleRelayTicket(const QStringList &f);
    void handleResumeRequest(const QStringList &f);
    void updateTypingStatus(const QStringList &f);
    void handleVoiceNotice(const QStringList &f);
    void handleVoiceAnswer(const QStringList &f);
    void showKickNotice(const QStringList &f);
    void showBanNotice(const QStringList &f);
    void showMakeAdminNotice(const QStringList &f);
    void showGiveUpAdminNotice(const QStringList &f);
    void showLoginAdminNotice(const QStringList &f);
    void showKickVoiceNotice(const QStringList &f);
    void showUnbanNotice(const QStringList &f);
    void showBanListLine(const QStringList &f);

    Transcript *m_transcript;
    NameSource m_ownName;
};
