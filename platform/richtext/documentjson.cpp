// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/documentjson.h"

#include "platform/richtext/richtextproperties.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

namespace DocumentJson {

namespace {

// Turns a text document into indented JSON. toJson() walks the blocks and the fragments inside
// each, and textRun() describes one text fragment, filling in the document's default font and
// black where the format sets nothing. An empty block still gives a paragraph with an empty "runs"
// array, so paragraphs and blocks match one to one.
QJsonObject textRun(const QTextDocument &document, const QTextCharFormat &f, const QString &text)
{
    // fontPointSize() is 0 when the format sets no size.
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : document.defaultFont().pointSizeF();
    const QColor colour = f.foreground().style() != Qt::NoBrush ? f.foreground().color() : QColor(Qt::black);
    QString shown = text;
    // A line break inside a paragraph is stored as U+2028; the JSON shows it as a newline within
    // the same run.
    shown.replace(QChar::LineSeparator, u'\n');
    return QJsonObject{
        {QStringLiteral("text"), shown},
        {QStringLiteral("font"), RichTextProperty::familyOf(f, document.defaultFont())},
        {QStringLiteral("size"), size},
        {QStringLiteral("colour"), colour.name(QColor::HexRgb)},
        {QStringLiteral("bold"), f.fontWeight() >= QFont::Bold},
        {QStringLiteral("italic"), f.fontItalic()},
        {QStringLiteral("underline"), f.fontUnderline()},
        {QStringLiteral("strike"), f.fontStrikeOut()},
    };
}

} // namespace

QByteArray toJson(const QTextDocument &document)
{
    QJsonArray paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QJsonArray runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                const QJsonObject size{{QStringLiteral("width"), qRound(image.width())},
                                       {QStringLiteral("height"), qRound(image.height())}};
                // Neighbouring images with equal formats share one fragment, with one placeholder
                // character each. A fragment of length 3 therefore gives three image runs.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    runs.append(QJsonObject{{QStringLiteral("image"), size}});
            } else {
                runs.append(textRun(document, f, fragment.text()));
            }
        }
        paragraphs.append(QJsonObject{{QStringLiteral("runs"), runs}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("paragraphs"), paragraphs}}).toJson(QJsonDocument::Indented);
}

}
