#include "server/ui/consolewindow.h"
#include "server/ui/dialogprompt.h"
#include "server/servercore.h"
#include "server/singleinstance.h"
#include "shared/files.h"
#include "shared/headless.h"
#include "shared/ports.h"
#include "shared/terminationsignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    selectHeadlessPlatformIfNeeded();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZWT9Server"));
    // The console hides instead of closing, and message boxes may be the only
    // window on screen: only the end button or a termination signal ends the server.
    QApplication::setQuitOnLastWindowClosed(false);

    // Both options exist for tests and for running beside another server.
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port of the chat (default 81)."),
                                        QStringLiteral("port"), QString::number(Ports::Chat));
    const QCommandLineOption folderOption(QStringLiteral("folder"),
                                          QStringLiteral("Folder for user.txt and ServerLogs (default: the program's)."),
                                          QStringLiteral("folder"));
    const QCommandLineOption voicePortOption(QStringLiteral("voice-port"),
                                             QStringLiteral("TCP and UDP port of the voice chat (default 9897)."),
                                             QStringLiteral("port"), QString::number(Ports::Voice));
    parser.addOption(portOption);
    parser.addOption(folderOption);
    parser.addOption(voicePortOption);
    parser.process(app);
    bool portValid = false;
    const uint port = parser.value(portOption).toUInt(&portValid);
    if (!portValid || port > 65535) {
        std::fprintf(stderr, "Ungültiger Port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const uint voicePort = parser.value(voicePortOption).toUInt(&portValid);
    if (!portValid || voicePort > 65535) {
        std::fprintf(stderr, "Ungültiger Port: %s\n", qPrintable(parser.value(voicePortOption)));
        return 2;
    }
    const QString folder = parser.isSet(folderOption) ? parser.value(folderOption) : writableFolder();

    SingleInstance instance;
    if (!instance.acquire())
        return 0; // another server runs: end silently, it stays undisturbed

    DialogPrompt prompt;
    ServerCore core(folder, quint16(port), prompt);
    core.setVoicePort(quint16(voicePort));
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
