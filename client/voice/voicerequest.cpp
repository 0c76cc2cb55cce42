// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/voicerequest.h"

#include "client/core/clientlogging.h"
#include "shared/messagewords.h"

// Tracks one outstanding request to join the voice chat and turns the server's answer into notices
// and, on a grant, into a request for the window. askForVoice() arms m_asked and
// handleVoiceAnswer() uses it up, while the shared voiceWindowOpen flag blocks both.
VoiceRequest::VoiceRequest(QObject *parent) : QObject(parent) {}

void VoiceRequest::askForVoice()
{
    if (m_flags.voiceWindowOpen) {
        qCDebug(lcVoice) << "voice window open already: nothing asked";
        return;
    }
    m_asked = true;
    emit sendData(QLatin1String(MessageWord::AskVoice));
}

void VoiceRequest::handleVoiceAnswer(bool granted, const QString &grantToken)
{
    if (m_flags.voiceWindowOpen) {
        qCDebug(lcVoice) << "voice answer while the window is open dropped";
        return;
    }
    if (!m_asked) {
        qCDebug(lcVoice) << "voice answer nobody asked for dropped";
        return;
    }
    // Cleared before a signal goes out, so a slot that asks again at once keeps its new request.
    m_asked = false;
    if (!granted) {
        emit notice(QStringLiteral("Der Server hat die Anfrage für einen VoiceChat abgelehnt"));
        return;
    }
    emit notice(QStringLiteral("Der Server hat der Anfrage für einen VoiceChat zugestimmt"));
    emit windowRequested(grantToken);
}

void VoiceRequest::handleVoiceNotice(const QString &name, bool enabled)
{
    emit notice(
        name
        + (enabled ? QStringLiteral(" hat den VoiceChat betreten") : QStringLiteral(" hat den VoiceChat verlassen")));
}
