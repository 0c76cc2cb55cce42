// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

/// The client-wide voice state, in memory only.
struct VoiceClientFlags
{
    bool voiceWindowOpen = false; ///< set while the voice window exists
    /// Set once starting the voice client failed: no voice client starts again in
    /// this run of the program.
    bool voiceUnavailable = false;
};

/// The voice chat on the chat connection: asking to join ("askvoice"), the server's
/// answer and its notices about who came and went.
class VoiceRequest : public QObject
{
    Q_OBJECT
public:
    explicit VoiceRequest(QObject *parent = nullptr);

    VoiceClientFlags &flags() { return m_flags; }
    const VoiceClientFlags &flags() const { return m_flags; }

    /// "VoiceChat beitreten": sends "askvoice" unless the voice window is open.
    void askForVoice();
    /// The server's answer; ignored while the voice window is open and when nothing was
    /// asked since the last answer, so only a grant the user asked for opens the window,
    /// which joins the room with the grant's token.
    void handleVoiceAnswer(bool granted, const QString &grantToken);
    /// "voice|name|enabled|..." and its "disabled" counterpart; the list of the voice
    /// window does not change here.
    void handleVoiceNotice(const QString &name, bool enabled);

signals:
    void sendData(const QString &message);
    void notice(const QString &text);
    void windowRequested(const QString &grantToken);

private:
    VoiceClientFlags m_flags;
    bool m_asked = false; ///< "askvoice" sent, its answer still to come
};
