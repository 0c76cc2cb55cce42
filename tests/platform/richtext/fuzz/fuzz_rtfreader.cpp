// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the RTF reader: any input must insert without crashing, hanging
// or growing without bound, the link detector may mark only web addresses, and what
// the writer makes of the result must read back to the same RTF. Built by the "fuzz"
// preset only; see README.md in this folder.
#include "platform/richtext/documentjson.h"
#include "platform/richtext/linkdetector.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*=false");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("vorher "));
    RtfReader::insert(cursor, input);
    cursor.insertText(QStringLiteral(" nachher"));
    LinkDetector::markLinks(&document, 0); // as the transcript does

    // Only web addresses become links.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !LinkDetector::isWebAddress(f.anchorHref())) {
                std::fprintf(stderr, "not a web address: %s\n", qPrintable(f.anchorHref()));
                std::abort();
            }
        }
    }

    DocumentJson::toJson(document); // run under the sanitizers, as rtfconv would

    const QByteArray first = RtfWriter::write(document);
    QTextDocument again;
    QTextCursor againCursor(&again);
    RtfReader::insert(againCursor, QByteArrayView(first));
    const QByteArray second = RtfWriter::write(again);
    if (first != second) {
        std::fprintf(stderr, "round trip differs:\n%s\n----\n%s\n", first.constData(), second.constData());
        std::abort();
    }
    return 0;
}
