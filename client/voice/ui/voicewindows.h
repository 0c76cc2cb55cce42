// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/voicelevels.h"
#include "client/voice/voicerequest.h"
#include "client/voice/voicesession.h"
#include "platform/voice/audio/voiceconfig.h"

#include <QObject>
#include <QPointer>
#include <functional>

class AudioSetupLauncher;
class QWidget;
class VoiceWindow;

/// The voice feature as the program opens and closes it: the request on the chat
/// connection, the one voice window beside the main window (registered with the
/// magnetic windows), and the audio setup dialog. As VoiceLevels it is the running
/// voice client's levels for the options sliders: those of the open window's
/// session, none without one.
class VoiceWindows : public QObject, public VoiceLevels
{
    Q_OBJECT
public:
    struct Context
    {
        QWidget *mainWindow = nullptr;
        std::function<VoiceConfig()> levels; ///< the settings' RecVol, SoundVol, Trigger, Quality
        std::function<QString()> ownName;
        std::function<QString()> serverAddress;
        quint16 port = 0; ///< 0: the fixed voice port
        std::function<bool(QWidget *)> registerWindow;
        std::function<bool(QWidget *)> unregisterWindow;
        VoiceSession::AudioFactory audio; ///< empty: the real devices
    };

    explicit VoiceWindows(Context context, QObject *parent = nullptr);
    ~VoiceWindows() override;

    VoiceRequest &request() { return m_request; }
    /// The open voice window, or null.
    VoiceWindow *window() const;
    AudioSetupLauncher &audioSetup() { return *m_audioSetup; }

    /// "Audio Assistenten starten"; what it ends with is not shown.
    void runAudioSetup();
    /// The program ends: an open voice window unloads, an open audio setup closes.
    void closeAll();

    std::optional<VoiceConfig> clientConfig() const override;
    bool setClientConfig(const VoiceConfig &config) override;

signals:
    /// "Optionen" in the voice window.
    void optionsRequested();

private:
    void openWindow(const QString &grantToken);

    Context m_context;
    VoiceRequest m_request;
    AudioSetupLauncher *m_audioSetup;
    QPointer<VoiceWindow> m_window;
};
