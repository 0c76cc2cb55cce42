// SPDX-License-Identifier: GPL-3.0-or-later
// The server core without its window, for load measurements: runs in the given
// program folder on the given port (0 picks one) with the real timers, prints
// "PORT <n>" on standard error once it listens, and runs until it is killed.
// Event-log lines go to standard output as in the real server.
#include "server/consoleoutput.h"
#include "server/servercore.h"
#include "server/userprompt.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Nobody administers users during a load run.
class NoPrompt : public UserPrompt
{
public:
    void askText(const QString &, const QString &, bool, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
    void askYesNo(const QString &, Icon, std::function<void(bool)> answer) override { answer(false); }
    void tell(const QString &, Icon, std::function<void()> done) override { done(); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_serverhost <folder> <port>\n");
        return 2;
    }
    NoPrompt prompt;
    ServerCore core(args.at(1), quint16(args.at(2).toUInt()), prompt);
    core.log().setLineEcho([](const QString &line) { ConsoleOutput::printLine(stdout, line); });
    core.setVoicePort(0);   // beside a real server, and several hosts at once
    core.setHeadless(true); // a listen failure goes to standard error and ends the host
    QObject::connect(&core, &ServerCore::startedUp, &core, [&core] {
        std::fprintf(stderr, "PORT %u\n", unsigned(core.serverPort()));
        std::fflush(stderr);
    });
    QObject::connect(&core, &ServerCore::ended, &app, [](int exitCode) { QCoreApplication::exit(exitCode); });
    core.startUp();
    return app.exec();
}
