// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/voicewindows.h"

#include "client/voice/audioprocessingchoice.h"
#include "client/voice/ui/audiosetupdialog.h"
#include "client/voice/ui/audiosetuplauncher.h"
#include "client/voice/ui/voicewindow.h"
#include "shared/ports.h"

#include <QWidget>

// Opens and closes the voice window and the audio setup dialog for the rest of the program. A
// granted VoiceRequest leads to openWindow(), which fills the connection setup from the Context's
// callbacks, shows the window, loads it and registers it. m_window follows the window through a
// QPointer, so the level methods simply report nothing once it is gone.
VoiceWindows::VoiceWindows(Context context, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_audioSetup(new AudioSetupLauncher(this))
{
    connect(&m_request, &VoiceRequest::windowRequested, this, &VoiceWindows::openWindow);
}

VoiceWindows::~VoiceWindows()
{
    // The window has a reference to the flags inside m_request, so it must be destroyed before the
    // members are.
    delete m_window.data();
}

VoiceWindow *VoiceWindows::window() const
{
    return m_window.data();
}

void VoiceWindows::runAudioSetup()
{
    // Confirmed echo and noise switches reach an open window's voice client at once.
    m_audioSetup->open(m_context.mainWindow, m_context.levels ? m_context.levels() : VoiceConfig(),
                       [this](VoicePrompt::SetupOutcome outcome) {
                           // The window is tested when the dialog ends, not when it opens: it may
                           // have closed in between.
                           if (outcome == VoicePrompt::SetupOutcome::Done && m_window)
                               m_window->session().setProcessing(AudioProcessingChoice::load());
                       });
}

void VoiceWindows::closeAll()
{
    if (m_window)
        m_window->close();
    if (AudioSetupDialog *setup = m_audioSetup->dialog())
        setup->close();
}

std::optional<VoiceConfig> VoiceWindows::clientConfig() const
{
    return m_window ? m_window->session().clientConfig() : std::nullopt;
}

bool VoiceWindows::setClientConfig(const VoiceConfig &config)
{
    return m_window && m_window->session().setClientConfig(config);
}

void VoiceWindows::openWindow(const QString &grantToken)
{
    // With a window already there, the new grant token is dropped.
    if (m_window)
        return;
    auto runSetup = [this](QWidget *owner, std::function<void(VoicePrompt::SetupOutcome)> done) {
        m_audioSetup->open(owner, m_context.levels ? m_context.levels() : VoiceConfig(), std::move(done));
    };
    auto *window = new VoiceWindow(m_request.flags(), runSetup, m_context.audio);
    m_window = window;
    connect(window, &VoiceWindow::optionsRequested, this, &VoiceWindows::optionsRequested);
    connect(window, &VoiceWindow::unloaded, this, [this, window] {
        if (m_context.unregisterWindow)
            m_context.unregisterWindow(window);
    });
    // Beside the main window: its left edge at the main window's right edge.
    if (QWidget *main = m_context.mainWindow) {
        // With the main window at x = 100 and 800 wide, the voice window starts at x = 900, level
        // with its top.
        const QRect frame = main->frameGeometry();
        window->move(frame.x() + frame.width(), frame.y());
    }
    VoiceSession::Setup setup;
    setup.serverAddress = m_context.serverAddress ? m_context.serverAddress() : QString();
    setup.port = m_context.port != 0 ? m_context.port : Ports::Voice;
    setup.ownName = m_context.ownName ? m_context.ownName() : QString();
    setup.grantToken = grantToken;
    // The function itself is handed on, not its present values, so the session can ask for the
    // levels again.
    setup.config = m_context.levels;
    window->show();
    window->load(setup);
    if (m_context.registerWindow)
        m_context.registerWindow(window);
}
