// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/app/clientapp.h"
#include "client/controls/qttexts.h"
#include "platform/secrets/secretstore.h"
#include "platform/voice/audio/audioexit.h"
#include "shared/commandlinehelp.h"
#include "shared/files.h"
#include "shared/headless.h"
#include "shared/terminationsignals.h"

#include <QApplication>

#include <cstdio>

namespace {

/// A port from the environment, or 0 for the fixed one: ZWATTER_CHAT_PORT,
/// ZWATTER_FILE_PORT and ZWATTER_VOICE_PORT let tests run a server, file transfers
/// and the voice room on free ports.
quint16 portFromEnvironment(const char *name)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

/// ZWATTER_SERVER presets the login dialog's server field (run.sh's local demo).
QString presetServer()
{
    return qEnvironmentVariable("ZWATTER_SERVER").trimmed();
}

}

/// --help and --version: printed before any window, so they need no display.
static int printInformation(CommandLineHelp::Request request)
{
    const QString text =
        request == CommandLineHelp::Request::Help ? CommandLineHelp::helpText(
            QStringLiteral("Zwatter"), QStringLiteral("[Optionen]"),
            QStringLiteral("Zwatter: der Chat-Client für eine kleine Gruppe mit einem Zwatter 9 Server.\n"
                           "Umgebungsvariablen: ZWATTER_SERVER setzt den Server im Anmeldedialog,\n"
                           "ZWATTER_CHAT_PORT den TCP-Port des Chats (Vorgabe 81)."),
            {CommandLineHelp::helpOption(), CommandLineHelp::versionOption()})
                                                  : CommandLineHelp::versionText(QStringLiteral("Zwatter"));
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

static int run(int argc, char *argv[])
{
    selectHeadlessPlatformIfNeeded();
    // The client places its windows itself (snapping, the nudge's shake, the voice
    // window at the main window's edge): XWayland where it can.
    preferX11WhenReachable();
    QApplication app(argc, argv);
    installGermanQtTexts(app);
    QCoreApplication::setOrganizationName(QStringLiteral("Zwatter"));
    QCoreApplication::setApplicationName(QStringLiteral("Zwatter"));
    // The desktop file's id, so a dock finds the program's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zwatter.Zwatter"));
    // The window hides into the tray and the login dialog comes and goes: only the
    // closing sequence ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The remembered password lives in the desktop's secret service or nowhere.
    SecretStore secrets(QStringLiteral("Zwatter"));
    ClientApp::Options options;
    options.programFolder = writableFolder();
    options.dataFolder = dataFolder();
    options.chatPort = portFromEnvironment("ZWATTER_CHAT_PORT");
    options.filePort = portFromEnvironment("ZWATTER_FILE_PORT");
    options.presetServer = presetServer();
    options.voicePort = portFromEnvironment("ZWATTER_VOICE_PORT");
    options.secrets = &secrets;
    ClientApp client(options);
    QObject::connect(&client, &ClientApp::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    TerminationSignals signals_;
    QObject::connect(&signals_, &TerminationSignals::terminationRequested, &client, &ClientApp::close);

    client.start();
    const int result = app.exec();
    // The last remembered password must reach the secret service before the end.
    secrets.waitForPending();
    return result;
}

int main(int argc, char *argv[])
{
    if (const auto request = CommandLineHelp::requestIn(argc, argv); request != CommandLineHelp::Request::None)
        return printInformation(request);
    // Everything is closed and written when run() returns.
    exitWithoutAudioTeardown(run(argc, argv));
}
