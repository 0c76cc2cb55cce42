// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/voicesession.h"

#include "client/voice/audiodevicechoice.h"
#include "client/voice/audioprocessingchoice.h"
#include "client/voice/voiceprompt.h"
#include "client/voice/voicevolumes.h"
#include "platform/voice/audio/audioerror.h"
#include "platform/voice/audio/voiceaudio.h"
#include "platform/voice/net/voicetypes.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

namespace {
// Runs one stay in a voice room: m_peer holds the connection and its players, m_audio records and
// plays, and this class links the two. connectToVoiceHost() finds the address and connects, a
// successful connect sends VoiceHello, and VoiceGranted from the host leads to updatePlayerList()
// and then startVoiceClient(). A lost connection or failed device ends in fireNoConnection(),
// whose confirmed message asks for the unload. unload() raises m_generation; the lookup and the
// prompt callbacks compare it with the value they captured, so an answer meant for an earlier
// connection does nothing.
constexpr int TimerMs = 10;
const char *const NoVoice = "No Voice";
} // namespace

VoiceSession::VoiceSession(VoiceClientFlags &flags, VoicePrompt &prompt, AudioFactory audio, QObject *parent)
    : QObject(parent), m_flags(flags), m_prompt(prompt), m_audioFactory(std::move(audio))
{
    if (!m_audioFactory)
        m_audioFactory = [] { return std::make_unique<VoiceAudio>(); };
    // Both timers move work out of the signal that started them: their slots destroy m_audio or
    // disconnect m_peer, which may still be emitting. Starting a running timer restarts it, so two
    // failures within 10 ms give one message.
    for (QTimer *timer : {&m_tmrVoice, &m_tmrNoConnection}) {
        timer->setSingleShot(true);
        timer->setInterval(TimerMs);
    }
    connect(&m_tmrVoice, &QTimer::timeout, this, &VoiceSession::fireVoiceTimer);
    connect(&m_tmrNoConnection, &QTimer::timeout, this, &VoiceSession::fireNoConnection);

    connect(&m_peer, &VoicePeer::connectFinished, this, &VoiceSession::onConnectFinished);
    connect(&m_peer, &VoicePeer::playerCreated, this, &VoiceSession::onPlayerCreated);
    connect(&m_peer, &VoicePeer::playerDestroyed, this, [this](quint32 player) { onPlayerDestroyed(player); });
    connect(&m_peer, &VoicePeer::messageReceived, this, &VoiceSession::onMessage);
    connect(&m_peer, &VoicePeer::sessionTerminated, this, [this] { m_tmrNoConnection.start(); });
    connect(&m_peer, &VoicePeer::voiceReceived, this,
            [this](quint32 from, quint32 sequence, quint8 flags, const QByteArray &payload) {
                // Voice can arrive while no voice client runs; such packets are dropped.
                if (m_audio)
                    m_audio->receivePacket(from, VoicePacket{sequence, flags, payload});
            });
}

VoiceSession::~VoiceSession()
{
    // m_rows and m_levels are declared after m_audio and so are destroyed before it. Unloading
    // here cuts its signals while both still exist.
    unload();
}

void VoiceSession::connectToVoiceHost(const Setup &setup)
{
    unload();
    m_setup = setup;
    m_lostText.clear();
    const quint64 generation = ++m_generation;
    auto connectTo = [this](const QHostAddress &host) {
        m_peer.connectToHost(host, m_setup.port, m_setup.ownName, m_setup.grantToken);
    };
    // A numeric address parses and connects at once; a host name leaves this null and goes through
    // the asynchronous lookup.
    const QHostAddress literal(setup.serverAddress);
    if (!literal.isNull()) {
        connectTo(literal);
        return;
    }
    // A host name: the connect call can fail at once only here, when it has no address.
    QPointer<VoiceSession> self(this);
    QHostInfo::lookupHost(setup.serverAddress, this, [self, generation, connectTo](const QHostInfo &info) {
        // connectTo() reads m_setup when it runs, so a late lookup from an earlier call would
        // otherwise connect with the newer setup's port and token.
        if (!self || self->m_generation != generation)
            return;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            self->m_prompt.inform(QStringLiteral("Unavailable"),
                                  QStringLiteral("There was an error trying to connect to this machine."), {});
            return;
        }
        connectTo(info.addresses().first());
    });
}

void VoiceSession::unload()
{
    ++m_generation;
    m_tmrVoice.stop();
    m_tmrNoConnection.stop();
    // The voice client goes before the peer, so no packetReady handler sends into a closed
    // connection.
    stopVoiceClient();
    m_peer.disconnectFromHost();
    m_admitted = false;
    m_ownPlayerId = 0;
    m_levels.clear();
}

// Ends the voice client and leaves m_audio null, which the other methods read as "none running".
// Pass true from a slot of the client's own signal, where deleting it at once would destroy the
// sender in the middle of its call.
void VoiceSession::stopVoiceClient(bool fromItsSignal)
{
    if (!m_audio)
        return;
    // Cut before stop(), so signals emitted while stopping neither change the rows nor start a
    // timer.
    m_audio->disconnect(this);
    m_audio->stop();
    if (fromItsSignal)
        m_audio.release()->deleteLater(); // still on the stack of its own signal
    else
        m_audio.reset();
}

void VoiceSession::onConnectFinished(bool ok, const QString &refusedReason)
{
    if (!ok) {
        // A full room says why; every other failure is the lost connection.
        m_lostText = refusedReason;
        m_tmrNoConnection.start();
        return;
    }
    m_peer.sendAppMessage(Voice::AllPlayers, VoiceHello);
}

void VoiceSession::onPlayerCreated(quint32 player, const QString &, quint32 flags)
{
    // Until the local player is reported the own number is 0, and onLevel() ignores levels for 0.
    if (flags & Voice::FlagLocal)
        m_ownPlayerId = player;
}

void VoiceSession::onPlayerDestroyed(quint32 player)
{
    if (m_audio)
        m_audio->removePlayer(player);
    // The own row and level stay; only other players leave the list here.
    if (player == m_ownPlayerId)
        return;
    m_levels.erase(player);
    const auto before = m_rows.size();
    m_rows.erase(
        std::remove_if(m_rows.begin(), m_rows.end(), [player](const VoiceRow &r) { return r.player == player; }),
        m_rows.end());
    // A player without a row changes nothing, so no signal goes out.
    if (m_rows.size() != before)
        emit rowsChanged();
}

void VoiceSession::onMessage(quint32 from, qint32 message)
{
    // Accepted from every sender, because it only makes this side read the peer's player list
    // again.
    if (message == VoiceListChanged) {
        updatePlayerList();
    } else if (message == VoiceGranted) {
        // Only the host admits; a peer's copy of the message is no grant.
        if (from != m_peer.hostId() || m_admitted)
            return;
        m_admitted = true;
        emit admitted();
        // The rows come first, so startVoiceClient() can hand the listed players' volumes to the
        // audio before it starts.
        updatePlayerList();
        startVoiceClient();
    }
}

// Only adds rows; onPlayerDestroyed() removes them. Calling it again without new players emits
// nothing.
void VoiceSession::updatePlayerList()
{
    bool changed = false;
    for (const VoicePeer::Player &p : m_peer.players()) {
        // A comparison, not a bit test: an entry that carries FlagHost together with another flag
        // is still listed.
        if (p.flags == Voice::FlagHost)
            continue;
        // Rows are unique by name, so a second player under a listed name gets no row and row()
        // finds nothing for its number.
        const bool listed =
            std::any_of(m_rows.begin(), m_rows.end(), [&](const VoiceRow &r) { return r.name == p.name; });
        if (listed)
            continue;
        m_rows.push_back({p.name, p.id, false});
        // Does nothing while no voice client runs; startVoiceClient() applies the volumes of all
        // rows then.
        applyVolume(m_rows.back());
        changed = true;
    }
    if (changed)
        emit rowsChanged();
}

// Builds a fresh voice client, connects it, configures it and starts it last, so a signal emitted
// from within start() already has its receiver. Success or failure comes back through
// onVoiceStarted() or onVoiceStartFailed(). `afterSetup` marks the one retry after the audio
// setup.
void VoiceSession::startVoiceClient(bool afterSetup)
{
    if (m_flags.voiceUnavailable)
        return;
    stopVoiceClient();
    m_repeatedStart = afterSetup;
    m_audio = m_audioFactory();
    VoiceAudio *audio = m_audio.get();
    connect(audio, &VoiceAudio::started, this, &VoiceSession::onVoiceStarted);
    connect(audio, &VoiceAudio::startFailed, this, &VoiceSession::onVoiceStartFailed);
    // A failed device ends the voice client: the lost-connection message follows.
    connect(audio, &VoiceAudio::deviceFailed, this, [this] { m_tmrNoConnection.start(); });
    connect(audio, &VoiceAudio::packetReady, this,
            [this](const VoicePacket &p) { m_peer.sendVoice(p.sequence, p.flags & VoiceFlagLastFrame, p.payload); });
    connect(audio, &VoiceAudio::inputLevelMeasured, this, [this](int level) {
        // The record bar gets each measurement, the own row only a changed one, since onLevel()
        // filters.
        emit recordLevelChanged(level);
        onLevel(m_ownPlayerId, level);
    });
    connect(audio, &VoiceAudio::playerLevelMeasured, this, &VoiceSession::onLevel);
    connect(audio, &VoiceAudio::outputLevelMeasured, this, &VoiceSession::playbackLevelChanged);
    connect(audio, &VoiceAudio::recordStarted, this, [this] { setIcon(m_ownPlayerId, true); });
    connect(audio, &VoiceAudio::recordStopped, this, [this] { setIcon(m_ownPlayerId, false); });
    connect(audio, &VoiceAudio::playerVoiceStarted, this, [this](quint32 p) { setIcon(p, true); });
    connect(audio, &VoiceAudio::playerVoiceStopped, this, [this](quint32 p) { setIcon(p, false); });

    const AudioDeviceChoice choice = AudioDeviceChoice::load();
    // One stored device is enough. onVoiceStartFailed() uses this to choose between the audio
    // setup and the final error message.
    m_choseDevices = !choice.microphone.isEmpty() || !choice.loudspeaker.isEmpty();
    if (m_setup.config)
        audio->setConfig(m_setup.config());
    audio->setProcessing(AudioProcessingChoice::load());
    // The mute is kept in the session, so a restarted client does not open a muted microphone.
    audio->setMicrophoneMuted(m_microphoneMuted);
    for (const VoiceRow &r : m_rows)
        applyVolume(r);
    audio->start(choice.microphone, choice.loudspeaker);
}

void VoiceSession::onVoiceStarted()
{
    // Once the devices run, every frame goes to everybody in the room; without the admitted
    // session the frames have nowhere to go.
    if (m_peer.isAdmitted())
        return;
    // Kept for fireVoiceTimer(), which gets no arguments; its text then ends in "Error:6". The
    // timer is needed because that slot destroys the client whose started signal is running now.
    m_keptError = NoTransmitTarget;
    m_tmrVoice.start();
}

void VoiceSession::onVoiceStartFailed(int error, const QString &description)
{
    stopVoiceClient(true);
    // Without this return, a device that stays missing would lead from setup to start and back to
    // setup endlessly.
    if (m_repeatedStart)
        return; // the start after the setup shows its outcome only when it starts
    // Only a missing device with a stored choice leads to the setup. A missing device without one,
    // or another error, sets voiceUnavailable and blocks further starts.
    const bool deviceMissing = error == int(AudioError::NoMicrophone) || error == int(AudioError::NoLoudspeaker);
    if (deviceMissing && m_choseDevices) {
        // The chosen device is gone: the audio setup runs first.
        QPointer<VoiceSession> self(this);
        const quint64 generation = m_generation;
        m_prompt.runAudioSetup([self, generation](VoicePrompt::SetupOutcome outcome) {
            if (self && self->m_generation == generation)
                self->onRunSetupFinished(int(outcome));
        });
        return;
    }
    m_flags.voiceUnavailable = true;
    m_prompt.inform(QLatin1String(NoVoice),
                    QStringLiteral("Could not start DirectPlayVoice.\r\nError:") + QString::number(error) + description,
                    {});
}

void VoiceSession::onRunSetupFinished(int outcome)
{
    // sic: the two blanks after "DirectPlayVoice." belong to the texts; keep them.
    switch (VoicePrompt::SetupOutcome(outcome)) {
    case VoicePrompt::SetupOutcome::AlreadyOpen:
        m_flags.voiceUnavailable = true;
        m_prompt.inform(
            QLatin1String(NoVoice),
            QStringLiteral("Could not start DirectPlayVoice.  The Voice Networking wizard is already open."), {});
        return;
    case VoicePrompt::SetupOutcome::Cancelled:
        m_flags.voiceUnavailable = true;
        m_prompt.inform(QLatin1String(NoVoice),
                        QStringLiteral("Could not start DirectPlayVoice.  The Voice Networking wizard was cancelled."),
                        {});
        return;
    case VoicePrompt::SetupOutcome::Done:
        // The start loads the stored device choice afresh, so it does not depend on the one that
        // failed.
        startVoiceClient(true);
        return;
    }
}

// Shows the kept error and, once that is confirmed, starts the lost-connection timer. The user
// thus sees two messages in turn before unloadRequested goes out.
void VoiceSession::fireVoiceTimer()
{
    stopVoiceClient();
    QPointer<VoiceSession> self(this);
    const quint64 generation = m_generation;
    m_flags.voiceUnavailable = true;
    m_prompt.inform(QLatin1String(NoVoice),
                    QStringLiteral("Could not start DirectPlayVoice\r\nError:") + QString::number(m_keptError),
                    [self, generation] {
                        if (self && self->m_generation == generation)
                            self->m_tmrNoConnection.start();
                    });
}

// The common end for a refused connect, a terminated session and a failed device. It leaves
// m_generation alone: if the owner unloads while the message is open, confirming it emits nothing.
void VoiceSession::fireNoConnection()
{
    // Nothing to talk to any more: the voice client ends before the message.
    stopVoiceClient();
    m_peer.disconnectFromHost();
    QPointer<VoiceSession> self(this);
    const quint64 generation = m_generation;
    // m_lostText holds the reason of a refused connect; it is empty when none was given or the
    // connection broke later.
    const QString text = m_lostText.isEmpty() ? QStringLiteral("Die Verbindung wurde getrennt.") : m_lostText;
    m_prompt.inform(QStringLiteral("Zwatter"), text, [self, generation] {
        if (self && self->m_generation == generation)
            emit self->unloadRequested();
    });
}

void VoiceSession::setIcon(quint32 player, bool speaking)
{
    const auto row =
        std::find_if(m_rows.begin(), m_rows.end(), [player](const VoiceRow &r) { return r.player == player; });
    // An unknown player or an unchanged state emits nothing, so repeated start signals do not
    // redraw the list.
    if (row == m_rows.end() || row->speaking == speaking)
        return;
    row->speaking = speaking;
    emit rowsChanged();
}

std::optional<VoiceConfig> VoiceSession::clientConfig() const
{
    if (!m_audio)
        return std::nullopt;
    return m_audio->config();
}

bool VoiceSession::setClientConfig(const VoiceConfig &config)
{
    if (!m_audio)
        return false;
    m_audio->setConfig(config);
    return true;
}

// The pointer goes into m_rows and dies with the next added or removed row, so use it at once and
// do not store it. Null means the player is not listed.
const VoiceRow *VoiceSession::row(quint32 player) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [player](const VoiceRow &r) { return r.player == player; });
    return found == m_rows.end() ? nullptr : &*found;
}

void VoiceSession::applyVolume(const VoiceRow &row)
{
    // The own number is left out because this volume is for playing a remote player's stream.
    if (m_audio && row.player != m_ownPlayerId)
        m_audio->setPlayerVolume(row.player, VoiceVolumes::load(row.name));
}

PlayerVolume VoiceSession::playerVolume(quint32 player) const
{
    const VoiceRow *r = row(player);
    // The own row and unlisted players report the default volume.
    return r && player != m_ownPlayerId ? VoiceVolumes::load(r->name) : PlayerVolume();
}

bool VoiceSession::setPlayerVolume(quint32 player, const PlayerVolume &volume)
{
    const VoiceRow *r = row(player);
    if (!r || player == m_ownPlayerId)
        return false;
    // Saved first, because applyVolume() reads the volume back from the store; in the other order
    // the old value would be applied.
    VoiceVolumes::save(r->name, volume);
    applyVolume(*r);
    emit playerVolumeChanged(player);
    return true;
}

int VoiceSession::playerLevel(quint32 player) const
{
    const auto found = m_levels.find(player);
    return found == m_levels.end() ? 0 : found->second;
}

void VoiceSession::setProcessing(const VoiceProcessing &processing)
{
    if (m_audio)
        m_audio->setProcessing(processing);
}

void VoiceSession::setMicrophoneMuted(bool muted)
{
    if (muted == m_microphoneMuted)
        return;
    m_microphoneMuted = muted;
    if (m_audio)
        m_audio->setMicrophoneMuted(muted);
    // The mute has no signal of its own: listeners get the own player number and ask
    // isMicrophoneMuted().
    emit playerVolumeChanged(m_ownPlayerId);
}

void VoiceSession::onLevel(quint32 player, int level)
{
    // Only rows have bars; the own level arrives every frame, so only changes go on.
    if (player == 0 || !row(player))
        return;
    // A new entry starts at 0, so a first level of 0 emits nothing: the levels 0, 12, 12, 0 give
    // two signals, 12 and 0.
    int &last = m_levels[player];
    if (last == level)
        return;
    last = level;
    emit playerLevelChanged(player, level);
}
