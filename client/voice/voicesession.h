// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/voicelevels.h"
#include "client/voice/voicerequest.h"
#include "client/voice/voicerow.h"
#include "platform/voice/audio/playervolume.h"
#include "platform/voice/audio/voiceconfig.h"
#include "platform/voice/audio/voicepacket.h"
#include "platform/voice/audio/voiceprocessing.h"
#include "platform/voice/net/voicepeer.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class VoiceAudio;
class VoicePrompt;

/// The voice window's session without its widgets: joins the server's voice room,
/// says hello, keeps the participant list, and once admitted starts the voice client
/// (the audio engine on the chosen devices) whose frames travel as the peer's
/// datagrams. Messages and the audio setup go through the VoicePrompt; the window
/// shows rows, bars and the "Verbinde..." panel from the signals.
class VoiceSession : public QObject, public VoiceLevels
{
    Q_OBJECT
public:
    /// The 4-byte session messages.
    enum Message : qint32 { VoiceListChanged = 0, VoiceHello = 1, VoiceGranted = 2 };
    /// The error number when the frames have nowhere to go after the audio started
    /// (the numbers below it are AudioError's).
    static constexpr int NoTransmitTarget = 6;

    struct Setup
    {
        QString serverAddress; ///< the chat connection's server: a name or an address
        quint16 port = 0;      ///< the voice port
        QString ownName;
        QString grantToken;
        /// The four levels at the voice client's start (the settings).
        std::function<VoiceConfig()> config;
    };
    using AudioFactory = std::function<std::unique_ptr<VoiceAudio>()>;

    /// `flags` and `prompt` must outlive the session. Without a factory, the real
    /// devices (VoiceAudio).
    VoiceSession(VoiceClientFlags &flags, VoicePrompt &prompt, AudioFactory audio = {}, QObject *parent = nullptr);
    ~VoiceSession() override;

    /// Joins the voice room; returns at once, the outcome arrives later.
    void connectToVoiceHost(const Setup &setup);
    /// The window unloads: voice client and peer go, no signal follows.
    void unload();

    const std::vector<VoiceRow> &rows() const { return m_rows; }
    quint32 ownPlayerId() const { return m_ownPlayerId; }
    bool isAdmitted() const { return m_admitted; }
    bool hasVoiceClient() const { return bool(m_audio); }
    VoicePeer &peer() { return m_peer; }

    /// The running voice client's levels, read and written field by field by the
    /// options; nothing (and no change) without a voice client.
    std::optional<VoiceConfig> clientConfig() const override;
    bool setClientConfig(const VoiceConfig &config) override;

    /// A listed participant's volume: what is remembered for its name.
    PlayerVolume playerVolume(quint32 player) const;
    /// Remembers the volume for that row's name and applies it from the next frame;
    /// false for the own row or a player not listed.
    bool setPlayerVolume(quint32 player, const PlayerVolume &volume);
    /// The last level (0-100) of a row: a remote player's decoded stream, the own
    /// row's microphone. 0 before any was measured.
    int playerLevel(quint32 player) const;
    /// Echo cancelling and noise suppression for the running voice client (the next
    /// one reads the stored choice); nothing without a voice client.
    void setProcessing(const VoiceProcessing &processing);
    /// The own microphone; kept across the voice client's restarts in this window.
    bool isMicrophoneMuted() const { return m_microphoneMuted; }
    void setMicrophoneMuted(bool muted);

signals:
    void rowsChanged();
    /// The voice room has let this client in: the "Verbinde..." panel goes.
    void admitted();
    /// The microphone's level after the record gain (the lower bar, pbPlayVol).
    void recordLevelChanged(int level);
    /// The loudspeaker's level (the upper bar, PBRecVol).
    void playbackLevelChanged(int level);
    /// A row's level changed (see playerLevel).
    void playerLevelChanged(quint32 player, int level);
    /// A row's volume or the own microphone's mute changed.
    void playerVolumeChanged(quint32 player);
    /// "Die Verbindung wurde getrennt." was confirmed after the connection went; the window closes.
    void unloadRequested();

private:
    void onConnectFinished(bool ok, const QString &refusedReason);
    void onPlayerCreated(quint32 player, const QString &name, quint32 flags);
    void onPlayerDestroyed(quint32 player);
    void onMessage(quint32 from, qint32 message);
    void updatePlayerList();
    void startVoiceClient(bool afterSetup = false);
    void onVoiceStarted();
    void onVoiceStartFailed(int error, const QString &description);
    void onRunSetupFinished(int outcome);
    void fireVoiceTimer();
    void fireNoConnection();
    void setIcon(quint32 player, bool speaking);
    void stopVoiceClient(bool fromItsSignal = false);
    void applyVolume(const VoiceRow &row);
    void onLevel(quint32 player, int level);
    const VoiceRow *row(quint32 player) const;

    VoiceClientFlags &m_flags;
    VoicePrompt &m_prompt;
    AudioFactory m_audioFactory;
    Setup m_setup;
    VoicePeer m_peer;
    std::unique_ptr<VoiceAudio> m_audio;
    QTimer m_tmrVoice;
    QTimer m_tmrNoConnection;
    std::vector<VoiceRow> m_rows;
    quint32 m_ownPlayerId = 0;
    bool m_admitted = false;
    bool m_choseDevices = false;  ///< the start used a stored device choice
    bool m_repeatedStart = false; ///< the start after the audio setup
    std::map<quint32, int> m_levels;
    bool m_microphoneMuted = false;
    int m_keptError = 0;
    QString m_lostText;
    quint64 m_generation = 0; ///< callbacks of a session that was unloaded do nothing
};
