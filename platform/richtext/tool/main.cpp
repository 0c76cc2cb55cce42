// SPDX-License-Identifier: GPL-3.0-or-later
// rtfconv: reads an RTF file with the chat's reader and prints it as text, HTML, JSON or RTF.
#include "platform/richtext/documentjson.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "shared/commandlinehelp.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

// Converts one RTF file to standard output. The file's bytes go through RtfReader into a
// QTextDocument, and the chosen format is then produced from that document, so the output shows
// what the reader kept rather than the raw file. The exit code is 0 on output, 1 for a file that
// cannot be opened and 2 for a wrong call or an unknown format.
int main(int argc, char *argv[])
{
    // Answered before the application object, so no display is needed.
    if (const auto request = CommandLineHelp::requestIn(argc, argv); request != CommandLineHelp::Request::None) {
        const QCommandLineOption to(QStringLiteral("to"),
                                    QStringLiteral("Ausgabeformat: text (reiner Text), html, json (Absätze und "
                                                   "Schriftläufe) oder rtf (so, wie der Chat es schreibt)."),
                                    QStringLiteral("format"));
        const QString text =
            request == CommandLineHelp::Request::Help
                ? CommandLineHelp::helpText(QStringLiteral("rtfconv"), QStringLiteral("--to text|html|json|rtf DATEI"),
                                            QStringLiteral("Liest eine RTF-Datei mit dem Leser des Chats und gibt "
                                                           "sie auf der Standardausgabe aus."),
                                            {CommandLineHelp::helpOption(), CommandLineHelp::versionOption(), to})
                : CommandLineHelp::versionText(QStringLiteral("rtfconv"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Must be set before the application object exists, because its constructor loads the platform
    // plugin and ends the program when it finds no display. A platform chosen by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt has already taken out its own options here, so the four entries are program name, --to,
    // format and file.
    const QStringList args = app.arguments();
    if (args.size() != 4 || args.at(1) != QLatin1String("--to")) {
        std::fprintf(stderr, "Aufruf: rtfconv --to text|html|json|rtf DATEI\n");
        return 2;
    }
    QFile file(args.at(3));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "rtfconv: %s kann nicht gelesen werden.\n", qPrintable(args.at(3)));
        return 1;
    }
    QTextDocument document;
    QTextCursor cursor(&document);
    // The temporary from readAll() lives until the end of this statement, so the view stays valid
    // for the whole insert; it must not be kept longer.
    RtfReader::insert(cursor, QByteArrayView(file.readAll()));
    const QString to = args.at(2);
    QByteArray out;
    if (to == QLatin1String("text"))
        out = document.toPlainText().toUtf8() + '\n';
    else if (to == QLatin1String("html"))
        out = document.toHtml().toUtf8();
    else if (to == QLatin1String("json"))
        out = DocumentJson::toJson(document);
    else if (to == QLatin1String("rtf"))
        out = RtfWriter::write(document);
    else {
        std::fprintf(stderr, "rtfconv: unbekanntes Ausgabeformat %s\n", qPrintable(to));
        return 2;
    }
    // Written by size, so a zero byte would not cut the output short.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
