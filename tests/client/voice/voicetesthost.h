// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The voice client's tests: a real VoiceHost on 127.0.0.1 that plays the server's
// part (admits a JOIN with the expected token, answers VoiceHello with VoiceGranted
// and a list refresh), a scripted prompt, and audio that stands in for the devices.
#include "client/voice/voiceprompt.h"
#include "client/voice/voicesession.h"
#include "platform/voice/audio/audioerror.h"
#include "platform/voice/audio/voiceaudio.h"
#include "platform/voice/net/voicehost.h"

#include <QHostAddress>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <map>
#include <set>

class VoiceTestHost : public QObject
{
public:
    VoiceTestHost()
    {
        m_host.setAdmissionCheck([this](const Voice::JoinRequest &r) {
            joins << r.name + u':' + r.grantToken;
            return tokens.count(r.grantToken) > 0;
        });
        connect(&m_host, &VoiceHost::messageReceived, this, [this](quint32 from, quint32, qint32 message) {
            if (message != VoiceSession::VoiceHello)
                return;
            hellos << from;
            if (!m_host.isAdmitted(from))
                return;
            m_host.sendAppMessage(from, VoiceSession::VoiceGranted);
            m_host.sendAppMessage(Voice::AllPlayers, VoiceSession::VoiceListChanged);
        });
        connect(&m_host, &VoiceHost::playerDestroyed, this,
                [this] { m_host.sendAppMessage(Voice::AllPlayers, VoiceSession::VoiceListChanged); });
    }
    bool start() { return m_host.start(QHostAddress::LocalHost, 0, QStringLiteral("Zwatter_VoiceServer")); }
    quint16 port() const { return m_host.port(); }
    VoiceHost &host() { return m_host; }

    std::set<QString> tokens;
    QStringList joins;
    QList<quint32> hellos;

private:
    VoiceHost m_host;
};

class ScriptedVoicePrompt : public VoicePrompt
{
public:
    void inform(const QString &title, const QString &text, std::function<void()> closed) override
    {
        messages << title + u'/' + text;
        // Confirmed on a later turn, as a real box is.
        QTimer::singleShot(0, [closed] {
            if (closed)
                closed();
        });
    }
    void runAudioSetup(std::function<void(SetupOutcome)> done) override
    {
        ++setupRuns;
        QTimer::singleShot(0, [done, o = setupOutcome] { done(o); });
    }
    QStringList messages;
    int setupRuns = 0;
    SetupOutcome setupOutcome = SetupOutcome::Cancelled;
};

/// Audio without devices: each start takes the next scripted outcome (0 = started,
/// else an AudioError number); what the session asks of it is recorded.
class ScriptedAudio : public VoiceAudio
{
public:
    explicit ScriptedAudio(std::deque<int> *outcomes) : m_outcomes(outcomes) {}
    void start(const QByteArray &microphone, const QByteArray &loudspeaker) override
    {
        startedWith << microphone + u'|' + loudspeaker;
        const int outcome = m_outcomes->empty() ? 0 : m_outcomes->front();
        if (!m_outcomes->empty())
            m_outcomes->pop_front();
        QTimer::singleShot(0, this, [this, outcome] {
            if (outcome == 0)
                emit started();
            else
                emit startFailed(outcome, audioErrorText(AudioError(outcome)));
        });
    }
    void stop() override { ++stops; }
    void receivePacket(quint32 player, const VoicePacket &packet) override
    {
        received << qMakePair(player, packet.payload);
    }
    void setProcessing(const VoiceProcessing &p) override { processing = p; }
    void setPlayerVolume(quint32 player, const PlayerVolume &volume) override { volumes[player] = volume; }
    void setMicrophoneMuted(bool muted) override { microphoneMuted = muted; }

    QList<QByteArray> startedWith;
    VoiceProcessing processing;
    std::map<quint32, PlayerVolume> volumes; ///< the last volume set per player
    bool microphoneMuted = false;
    QList<QPair<quint32, QByteArray>> received;
    int stops = 0;

private:
    std::deque<int> *m_outcomes;
};
