// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF writer, in the form a rich-edit control writes: the header and tables first,
// then each run as the control words that changed since the run before it, so text
// whose formatting the writer leaves unsaid takes the reader's (the cursor's) format.
#include "platform/richtext/rtfwriter.h"

#include "platform/richtext/richtextproperties.h"
#include "platform/richtext/rtfpicture.h"
#include "shared/cp1252.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace RtfWriter {

namespace {

// Turns a document into RTF bytes in one pass over its blocks. The body is built before the
// header, because fonts and colours receive their table numbers as the runs that use them are met;
// write() then puts the finished tables in front. Text runs are reduced to a RunState and compared
// with the last one written, while pictures become hex groups that are kept for reuse. A fragment
// is first inserted into a temporary document and then takes the same path.
constexpr int TwipsPerPixel = 15; // at 96 dots an inch
constexpr int HexPerLine = 128;

void appendHexByte(QByteArray &out, int byte)
{
    static const char digits[] = "0123456789abcdef";
    out += digits[(byte >> 4) & 0xf];
    out += digits[byte & 0xf];
}

// Adds only ASCII bytes to the output. The space after \tab and \line ends the control word and is
// not shown as text.
void appendText(QByteArray &out, QStringView text)
{
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += char(ch);
        } else if (ch == u'\t') {
            // Tab and newline must be tested before the general check below 0x20, which would drop
            // them.
            out += "\\tab ";
        } else if (ch == QChar::LineSeparator || ch == u'\n') {
            out += "\\line ";
        } else if (ch >= 0x20 && ch < 0x80) {
            out += char(ch);
        } else if (ch < 0x20) {
            continue; // other control characters have no place in rich text
        } else {
            const int byte = Cp1252::byteFor(ch);
            if (byte >= 0x80) {
                out += "\\'";
                appendHexByte(out, byte);
            } else {
                // \u takes a signed 16-bit number; astral characters go as their two
                // surrogates, each with its own fallback.
                const int n = ch > 32767 ? int(ch) - 65536 : int(ch);
                out += "\\u" + QByteArray::number(n) + '?';
            }
        }
    }
}

// The shown size in twips, and the line break before the picture's data.
QByteArray goalWords(const QTextImageFormat &format, QSize pixels)
{
    constexpr qreal Largest = 100000; // pixels; keeps the twips within an int
    // A width or height that the format does not set above zero is taken from the picture's
    // pixels, each side on its own.
    const QSizeF shown(qMin(format.width() > 0 ? format.width() : pixels.width(), Largest),
                       qMin(format.height() > 0 ? format.height() : pixels.height(), Largest));
    // A shown width of 100 pixels gives \picwgoal1500. The line break ends the last control word;
    // without it, leading digits of the hex data would be read as part of the height.
    return "\\picwgoal" + QByteArray::number(qRound(shown.width() * TwipsPerPixel)) + "\\pichgoal"
           + QByteArray::number(qRound(shown.height() * TwipsPerPixel)) + "\r\n";
}

QByteArray hexLines(const QByteArray &data)
{
    QByteArray hex;
    // Two digits per byte plus two characters per line break, so the string need not grow on the
    // way. For 100 bytes this reserves 204, and 202 are used.
    hex.reserve(data.size() * 2 + data.size() / (HexPerLine / 2) * 2 + 2);
    for (qsizetype i = 0; i < data.size(); ++i) {
        appendHexByte(hex, uchar(data.at(i)));
        if ((i + 1) % (HexPerLine / 2) == 0)
            hex += "\r\n";
    }
    return hex;
}

// A font name ends at ";" in the font table and cannot hold control characters.
QString cleanFontName(const QString &family)
{
    QString name;
    // Tabs and line separators have to go here, since appendText() would turn them into \tab and
    // \line inside the font table.
    for (const QChar c : family) {
        if (c != u';' && c.unicode() >= 0x20 && c != QChar::LineSeparator)
            name += c;
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Arial") : name;
}

// The formatting of one run in the units RTF uses: table numbers and half points. The defaults are
// what the first run is compared with, so they must mean "nothing set".
struct RunState
{
    int font = -1;
    int halfPoints = -1;
    // Zero is the automatic colour here, and no highlight in the field below; real colours start
    // at 1.
    int colour = 0;
    int highlight = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 0 normal, 1 sub, 2 super
};

// write() adds to these members and never resets them, so one instance serves one call. The
// document is held by reference and must outlive the writer.
class Writer
{
public:
    explicit Writer(const QTextDocument &document) : m_document(document) {}

    QByteArray write();

private:
    int fontIndex(const QString &family);
    int colourIndex(const QColor &colour);
    RunState stateFor(const QTextCharFormat &format);
    void writeRun(const RunState &next);
    void writePicture(const QTextImageFormat &format);
    void writeAlignment(Qt::Alignment alignment);

    const QTextDocument &m_document;
    QStringList m_fonts;
    QList<QRgb> m_colours;
    QByteArray m_body;
    // The formatting in force at the end of m_body. Pictures leave it untouched.
    RunState m_state;
    bool m_anyRun = false;
    // Matches the left alignment that \pard sets in the header, so a document aligned left
    // throughout needs no alignment word.
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QHash<QString, QByteArray> m_pictures; // image name and size → its written \pict group
};

// The position in m_fonts is the number already written into the body, so names are only ever
// appended. Families that are equal once cleaned share an entry.
int Writer::fontIndex(const QString &family)
{
    const QString name = cleanFontName(family);
    qsizetype i = m_fonts.indexOf(name);
    if (i < 0) {
        m_fonts.append(name);
        i = m_fonts.size() - 1;
    }
    return int(i);
}

int Writer::colourIndex(const QColor &colour)
{
    // Drops the alpha, which the colour table cannot express, so the same colour at two opacities
    // gets one entry.
    const QRgb rgb = colour.rgb() & 0xffffff;
    qsizetype i = m_colours.indexOf(rgb);
    if (i < 0) {
        m_colours.append(rgb);
        i = m_colours.size() - 1;
    }
    return int(i) + 1; // entry 0 is the empty "auto" colour
}

// Besides reading the format, this registers its font and colours in the tables. It should
// therefore be called only for runs that are really written.
RunState Writer::stateFor(const QTextCharFormat &f)
{
    // Text the link detector marked is written as it was before, so a history file
    // read back and detected again looks the same.
    const bool detected = f.boolProperty(RichTextProperty::DetectedLink);
    RunState s;
    s.font = fontIndex(RichTextProperty::familyOf(f, m_document.defaultFont()));
    // A format without a point size takes the document's, and a default font sized in pixels
    // reports no points either, which leaves 10. RTF counts half points: 10.5 becomes \fs21.
    const double points = f.fontPointSize() > 0 ? f.fontPointSize() : m_document.defaultFont().pointSizeF();
    s.halfPoints = qMax(1, qRound((points > 0 ? points : 10.0) * 2));
    QBrush foreground = f.foreground();
    if (detected)
        foreground = qvariant_cast<QBrush>(f.property(RichTextProperty::ForegroundBeforeLink));
    // No brush leaves colour 0. That also covers a detected link with no saved foreground, as the
    // cast then yields an empty brush.
    if (foreground.style() != Qt::NoBrush)
        s.colour = colourIndex(foreground.color());
    if (f.background().style() != Qt::NoBrush)
        s.highlight = colourIndex(f.background().color());
    // Weights between normal and bold are written as normal, since RTF's \b is only on or off.
    s.bold = f.fontWeight() >= QFont::Bold;
    s.italic = f.fontItalic();
    s.underline = detected ? f.boolProperty(RichTextProperty::UnderlineBeforeLink) : f.fontUnderline();
    s.strike = f.fontStrikeOut();
    s.vertical = f.verticalAlignment() == QTextCharFormat::AlignSubScript     ? 1
                 : f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 2
                                                                              : 0;
    return s;
}

// Compares the run with m_state and writes only the differences, then makes it the new state. The
// first run has nothing before it and is treated specially for colour, font and size.
void Writer::writeRun(const RunState &n)
{
    QByteArray words;
    const RunState &o = m_state;
    // An unset colour in the first run is left unsaid, so the reader's own applies. After a red
    // run written as \cf1, a run without colour does need \cf0 to end the red.
    if (m_anyRun ? n.colour != o.colour : n.colour != 0)
        words += "\\cf" + QByteArray::number(n.colour);
    if (n.highlight != o.highlight)
        words += "\\highlight" + QByteArray::number(n.highlight);
    if (n.bold != o.bold)
        words += n.bold ? "\\b" : "\\b0";
    if (n.italic != o.italic)
        words += n.italic ? "\\i" : "\\i0";
    if (n.underline != o.underline)
        words += n.underline ? "\\ul" : "\\ulnone";
    if (n.strike != o.strike)
        words += n.strike ? "\\strike" : "\\strike0";
    if (n.vertical != o.vertical)
        words += n.vertical == 1 ? "\\sub" : n.vertical == 2 ? "\\super" : "\\nosupersub";
    // The first run always names its font and size, whatever the defaults in RunState are.
    if (!m_anyRun || n.font != o.font)
        words += "\\f" + QByteArray::number(n.font);
    if (!m_anyRun || n.halfPoints != o.halfPoints)
        words += "\\fs" + QByteArray::number(n.halfPoints);
    // The space ends the last word: without it \b before "old" would read as \bold. With no words
    // there must be no space, as it would show up as text.
    if (!words.isEmpty()) {
        m_body += words;
        m_body += ' ';
    }
    m_state = n;
    m_anyRun = true;
}

// Tries three sources in turn: data kept with its own picture words, kept PNG or JPEG bytes, then
// the image held by the document. If none gives both data and a size, nothing is written.
void Writer::writePicture(const QTextImageFormat &format)
{
    // One picture is often shown many times (emoticons): each one is encoded once.
    const QString key =
        format.name() + u'|' + QString::number(format.width()) + u'x' + QString::number(format.height());
    // A placeholder stands for pictures of any data; only a bare one is the same each time.
    const bool cacheable =
        format.name() != RtfPicture::placeholderName()
        || (!format.hasProperty(RichTextProperty::OriginalPng) && !format.hasProperty(RichTextProperty::OriginalJpeg)
            && !format.hasProperty(RichTextProperty::OriginalPictureData));
    if (cacheable) {
        // The shown size is part of the key because the goal words are part of the stored group.
        const auto cached = m_pictures.constFind(key);
        if (cached != m_pictures.constEnd()) {
            m_body += *cached;
            return;
        }
    }
    const QByteArray words = format.property(RichTextProperty::OriginalPictureWords).toByteArray();
    const QByteArray original = format.property(RichTextProperty::OriginalPictureData).toByteArray();
    if (!words.isEmpty() && !original.isEmpty()) {
        // A picture we could not show (a metafile, say) goes back as it came.
        QByteArray group = "{\\pict" + words + goalWords(format, QSize()) + hexLines(original) + '}';
        if (cacheable)
            m_pictures.insert(key, group);
        m_body += group;
        return;
    }
    // Serves both as the format given to the image reader and as the start of pngblip or jpegblip.
    // It changes to "jpeg" only when JPEG bytes were found, so it still fits when the image is
    // saved as PNG below.
    const char *kind = "png";
    QByteArray data = format.property(RichTextProperty::OriginalPng).toByteArray();
    if (data.isEmpty()) {
        data = format.property(RichTextProperty::OriginalJpeg).toByteArray();
        if (!data.isEmpty())
            kind = "jpeg";
    }
    QSize pixels;
    if (!data.isEmpty()) {
        // The picture's own size; the document may hold only a placeholder for it,
        // or nothing when this is a fragment copied out of its document.
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        pixels = QImageReader(&buffer, kind).size();
    }
    // The document's image may be wanted only for its size: kept bytes that the reader cannot
    // measure are still written unchanged, with the size taken from here.
    if (!pixels.isValid() || pixels.isEmpty() || data.isEmpty()) {
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(format.name()));
        QImage image;
        if (resource.canConvert<QImage>())
            image = qvariant_cast<QImage>(resource);
        if (image.isNull() && resource.canConvert<QPixmap>())
            image = qvariant_cast<QPixmap>(resource).toImage();
        if (!pixels.isValid() || pixels.isEmpty())
            pixels = image.size();
        if (data.isEmpty() && !image.isNull()) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    QByteArray group;
    if (!data.isEmpty() && pixels.isValid() && !pixels.isEmpty()) {
        group = QByteArray("{\\pict\\") + kind + "blip\\picw" + QByteArray::number(pixels.width()) + "\\pich"
                + QByteArray::number(pixels.height()) + goalWords(format, pixels) + hexLines(data) + '}';
    }
    // An empty group is stored too, so a picture that cannot be written is not tried again each
    // time it occurs.
    if (cacheable)
        m_pictures.insert(key, group);
    m_body += group;
}

void Writer::writeAlignment(Qt::Alignment alignment)
{
    // Removes the vertical flags, which would otherwise make equal alignments look different.
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment == Qt::AlignLeading || alignment == Qt::AlignAbsolute)
        alignment = Qt::AlignLeft;
    // An alignment word stays in force over the following paragraphs, so only a change is written.
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    m_body += alignment == Qt::AlignHCenter   ? "\\qc "
              : alignment == Qt::AlignRight   ? "\\qr "
              : alignment == Qt::AlignJustify ? "\\qj "
                                              : "\\ql ";
}

// Fills m_body block by block, then assembles header, tables and body. The tables must not be
// written earlier, since any run can still add to them.
QByteArray Writer::write()
{
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        writeAlignment(block.blockFormat().alignment());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            const QString text = fragment.text();
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                // Equal neighbouring images are merged into one fragment, so three identical
                // emoticons in a row arrive as three object characters and need three pictures.
                for (const QChar c : text) {
                    if (c == QChar::ObjectReplacementCharacter)
                        writePicture(image);
                }
                continue;
            }
            // The text is converted first, on its own. A fragment of nothing but dropped control
            // characters then writes no formatting words and adds no font to the table.
            QByteArray written;
            appendText(written, text);
            if (written.isEmpty())
                continue;
            writeRun(stateFor(f));
            m_body += written;
        }
        m_body += "\\par\r\n";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    // \deff0 refers to font 0, so the table needs an entry even when the document has no text.
    if (m_fonts.isEmpty())
        m_fonts.append(cleanFontName(m_document.defaultFont().family()));
    for (int i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        appendText(out, m_fonts.at(i));
        out += ";}";
    }
    // The lone ";" is entry 0, which is why colourIndex() counts from 1: the first stored colour
    // follows it and answers to \cf1.
    out += "}\r\n{\\colortbl ;";
    for (QRgb rgb : m_colours)
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue"
               + QByteArray::number(qBlue(rgb)) + ';';
    out += "}\r\n\\uc1\\pard";
    // A backslash or brace ends \pard by itself; anything else would run into the word.
    if (!m_body.startsWith('\\') && !m_body.startsWith('{'))
        out += ' ';
    out += m_body;
    out += "}\r\n";
    return out;
}

} // namespace

QByteArray write(const QTextDocument &document)
{
    return Writer(document).write();
}

QByteArray write(const QTextDocumentFragment &fragment)
{
    // Blocks can be walked only in a document, so the fragment gets one. Sizes left unset now come
    // from this new document's default font, not from that of the source.
    QTextDocument document;
    QTextCursor(&document).insertFragment(fragment);
    return Writer(document).write();
}

} // namespace RtfWriter
