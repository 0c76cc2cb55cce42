// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/consolewindow.h"
#include "server/ui/dialogprompt.h"
#include "server/consoleoutput.h"
#include "server/servercommandline.h"
#include "server/openfilelimit.h"
#include "server/servercore.h"
#include "server/serverfolder.h"
#include "server/singleinstance.h"
#include "server/terminalpassword.h"
#include "server/usercommands.h"
#include "shared/commandlinehelp.h"
#include "shared/headless.h"
#include "shared/terminationsignals.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

/// --add-user and its kin, --help and --version: no window, no event loop; the
/// command runs and ends.
int runWithoutWindow(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZWT9Server"));
    ServerCommandLine commandLine;
    commandLine.process(app);
    QTextStream out(stdout);
    QTextStream errors(stderr);
    if (!commandLine.userOptionsError().isEmpty()) {
        errors << commandLine.userOptionsError() << Qt::endl;
        return 1;
    }
    const QString folder = ServerFolder::forThisProcess(commandLine.folder());
    // Which user list changes: the service's, a portable folder's or the user's own.
    errors << QStringLiteral("Ordner: %1").arg(folder) << Qt::endl;
    QString refusal;
    if (!ServerFolder::actAsServiceUserIfRoot(folder, &refusal)) {
        errors << refusal << Qt::endl;
        return 1;
    }
    TerminalPassword passwords;
    return UserCommands::run(folder, commandLine.userAction(), commandLine.userName(), commandLine.admin(), passwords,
                             out, errors);
}

} // namespace

int main(int argc, char *argv[])
{
    if (ServerCommandLine::asksForUserAdministration(argc, argv)
        || CommandLineHelp::requestIn(argc, argv) != CommandLineHelp::Request::None)
        return runWithoutWindow(argc, argv);

    // Every connection costs a descriptor: the usual soft limit of 1024 is far below
    // what the machine allows.
    raiseOpenFileLimit();
    selectHeadlessPlatformIfNeeded();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZWT9Server"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zwatter.ZWT9Server"));
    // The console hides instead of closing, and message boxes may be the only
    // window on screen: only the end button or a termination signal ends the server.
    QApplication::setQuitOnLastWindowClosed(false);

    ServerCommandLine commandLine;
    commandLine.process(app);
    if (!commandLine.userOptionsError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(commandLine.userOptionsError()));
        return 1;
    }
    const auto port = commandLine.port();
    if (!port) {
        std::fprintf(stderr, "Ungültiger Port: %s\n", qPrintable(commandLine.portText()));
        return 2;
    }
    const auto voicePort = commandLine.voicePort();
    if (!voicePort) {
        std::fprintf(stderr, "Ungültiger Port: %s\n", qPrintable(commandLine.voicePortText()));
        return 2;
    }
    const auto relayPort = commandLine.relayPort();
    if (!relayPort) {
        std::fprintf(stderr, "Ungültiger Port: %s\n", qPrintable(commandLine.relayPortText()));
        return 2;
    }
    const auto maxRelays = commandLine.maxRelays();
    if (!maxRelays) {
        std::fprintf(stderr, "Ungültige Anzahl für --max-relays: %s\n", qPrintable(commandLine.maxRelaysText()));
        return 2;
    }
    const QString folder = ServerFolder::forThisProcess(commandLine.folder());
    if (commandLine.tlsCertificate().isEmpty() != commandLine.tlsKey().isEmpty()) {
        std::fprintf(stderr, "--tls-cert und --tls-key gehören zusammen.\n");
        return 2;
    }

    SingleInstance instance;
    if (!instance.acquire())
        return 0; // another server runs: end silently, it stays undisturbed
    // Another user's server, or the command-line administration, works in this folder.
    SingleInstance folderLock = SingleInstance::forFolder(folder);
    if (!folderLock.acquire()) {
        std::fprintf(
            stderr, "%s\n",
            qPrintable(
                QStringLiteral("Im Ordner %1 arbeitet schon ein Server oder die Benutzerverwaltung.").arg(folder)));
        return 1;
    }

    DialogPrompt prompt;
    ServerCore core(folder, *port, prompt);
    // Every log line also goes to standard output, so a headless server can be watched.
    core.log().setLineEcho([](const QString &line) { ConsoleOutput::printLine(stdout, line); });
    core.setVoicePort(*voicePort);
    core.setRelayPort(*relayPort);
    core.setMaxRelays(*maxRelays);
    if (!commandLine.tlsCertificate().isEmpty())
        core.setTlsFiles(commandLine.tlsCertificate(), commandLine.tlsKey());
    const QString platform = QGuiApplication::platformName();
    core.setHeadless(platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"));
    ConsoleWindow window(core);
    prompt.setParentWidget(&window);

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &core, &ServerCore::endServer);
    QObject::connect(&core, &ServerCore::ended, &app, [](int exitCode) { QCoreApplication::exit(exitCode); });
    // Inside the event loop, so an end during start-up can leave it.
    QTimer::singleShot(0, &core, &ServerCore::startUp);
    return app.exec();
}
