#include "platform/richtext/rtfwriter.h"

#include "shared/cp1252.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextCursor>
#include <QTextFragment>

namespace RtfWriter {

namespace {

void appendText(QByteArray &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += char(ch);
        } else if (ch == u'\t') {
            out += "\\tab ";
        } else if (ch == 0x2028 || ch == u'\n') {
            out += "\\line ";
        } else if (ch >= 0x20 && ch < 0x80) {
            out += char(ch);
        } else {
            const int byte = Cp1252::byteFor(ch);
            if (byte >= 0x80) {
                out += "\\'";
                out += QByteArray::number(byte, 16).rightJustified(2, '0');
            } else {
                const int n = ch > 32767 ? int(ch) - 65536 : int(ch);
                out += "\\u" + QByteArray::number(n) + '?';
            }
        }
    }
}

QByteArray writeDocument(const QTextDocument &document)
{
    QStringList fonts;
    QList<QRgb> colours;
    auto fontIndex = [&](const QString &family) {
        const QString name = family.isEmpty() ? QStringLiteral("Arial") : family;
        qsizetype i = fonts.indexOf(name);
        if (i < 0) {
            fonts.append(name);
            i = fonts.size() - 1;
        }
        return int(i);
    };
    auto colourIndex = [&](const QColor &colour) {
        const QRgb rgb = colour.rgb() & 0xffffff;
        qsizetype i = colours.indexOf(rgb);
        if (i < 0) {
            colours.append(rgb);
            i = colours.size() - 1;
        }
        return int(i) + 1; // entry 0 is the empty "auto" colour
    };

    QByteArray body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            QStringList families = f.fontFamilies().toStringList();
            const QString family = families.isEmpty() ? QString() : families.first();
            body += "\\f" + QByteArray::number(fontIndex(family));
            const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : 10.0;
            body += "\\fs" + QByteArray::number(qRound(pt * 2));
            if (f.foreground().style() != Qt::NoBrush)
                body += "\\cf" + QByteArray::number(colourIndex(f.foreground().color()));
            else
                body += "\\cf0";
            body += f.fontWeight() >= QFont::Bold ? "\\b" : "\\b0";
            body += f.fontItalic() ? "\\i" : "\\i0";
            body += f.fontUnderline() ? "\\ul" : "\\ulnone";
            body += f.fontStrikeOut() ? "\\strike" : "\\strike0";
            body += ' ';
            appendText(body, fragment.text());
        }
        if (block.next().isValid())
            body += "\\par\r\n";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    if (fonts.isEmpty())
        fonts.append(QStringLiteral("Arial"));
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        appendText(out, fonts.at(i));
        out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (QRgb rgb : colours)
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb))
            + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    out += "}\r\n\\uc1\\pard";
    out += body;
    out += "\\par\r\n}\r\n";
    return out;
}

} // namespace

QByteArray write(const QTextDocument &document)
{
    return writeDocument(document);
}

QByteArray write(const QTextDocumentFragment &fragment)
{
    QTextDocument document;
    QTextCursor(&document).insertFragment(fragment);
    return writeDocument(document);
}

} // namespace RtfWriter
