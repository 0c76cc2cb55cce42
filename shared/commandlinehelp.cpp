// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/commandlinehelp.h"

#include <QStringList>
#include <cstring>

namespace CommandLineHelp {

namespace {

// Builds the German help and version texts and finds requests for them directly in argv.
// optionNames renders the left column; helpText calls it once per option to measure the widest
// entry and again to print, so both passes work on the same text.
QString optionNames(const QCommandLineOption &option)
{
    QStringList names;
    // One-letter names get one dash, longer ones two: h and help become "-h, --help".
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <%1>").arg(option.valueName());
    return text;
}

} // namespace

QString helpText(const QString &program, const QString &usage, const QString &description,
                 const QList<QCommandLineOption> &options)
{
    // All three texts go in through one arg call, so a "%1" inside the description is not taken
    // for a placeholder.
    QString text = QStringLiteral("Aufruf: %1 %2\n%3\n\nOptionen:\n").arg(program, usage, description);
    int width = 0;
    for (const QCommandLineOption &option : options)
        width = std::max(width, int(optionNames(option).size()));
    for (const QCommandLineOption &option : options)
        text += QStringLiteral("  %1  %2\n").arg(optionNames(option).leftJustified(width), option.description());
    return text;
}

QString versionText(const QString &program)
{
    // ZW_VERSION has to be a string literal macro, as QStringLiteral accepts nothing else.
    return QStringLiteral("%1 %2\n"
                          "Copyright © 2005 das Zwatter-Team\n"
                          "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
                          "Dies ist freie Software: Sie dürfen sie ändern und weitergeben.\n"
                          "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n")
        .arg(program, QStringLiteral(ZW_VERSION));
}

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Zeigt diese Hilfe."));
}

QCommandLineOption versionOption()
{
    return QCommandLineOption(QStringLiteral("version"), QStringLiteral("Zeigt Version und Lizenz."));
}

Request requestIn(int argc, char **argv)
{
    Request request = Request::None;
    // Starts at 1 to skip the program name. Help returns at once, while a version request is only
    // remembered, so "--version -h" still yields Help.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Request::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            request = Request::Version;
    }
    return request;
}

} // namespace CommandLineHelp
