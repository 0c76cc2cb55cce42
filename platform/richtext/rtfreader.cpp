// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF reader: a single pass over the bytes with a stack of group states. Text is
// gathered into runs and inserted at the cursor whenever the formatting changes.
// Destinations we do not show (style sheet, info, headers, \* groups) are skipped as a
// whole; font and colour tables and pictures are collected into the parser's state.
// Every table, string and picture the input can make grow has a fixed limit.
#include "platform/richtext/rtfreader.h"

#include "platform/richtext/richtextproperties.h"
#include "platform/richtext/rtfcodepages.h"
#include "platform/richtext/rtflexer.h"
#include "platform/richtext/rtfpicture.h"
#include "platform/richtext/rtfwords.h"
#include "shared/cp1252.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <vector>

namespace RtfReader {

// Inserts RTF at a text cursor; bytes that do not open as RTF go in as plain text read as
// Windows-1252. Parser::run() hands braces, control words and bytes to handlers that act on the
// top State of m_stack and the top Document of m_documents. Text waits in m_bytes and m_text,
// paragraph ends and cell tabs wait as flags, and flushText() writes them out in the order
// paragraph, tab, text. So whatever changes the format, the group or the document has to call
// flushText() first, while the old state is still on top.
bool isRtf(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.sliced(i).startsWith("{\\rtf");
}

void insert(QTextCursor &cursor, const QString &rtf)
{
    const QByteArray bytes = Cp1252::encode(rtf);
    insert(cursor, QByteArrayView(bytes));
}

namespace {

using namespace RtfCodepages;
using RtfWords::Word;

// Groups past this depth are counted but not put on the stack, so deep nesting costs a counter and
// no memory.
constexpr int MaxGroupDepth = 200;
// Counts the outer document too, so 15 can be nested inside it.
constexpr int MaxDocumentDepth = 16;
constexpr int MaxFonts = 1024;
constexpr int MaxColours = 1024;
constexpr int MaxFontNameLength = 256;
constexpr qsizetype MaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 MaxImageMemoryPerInsert = 64 * 1024 * 1024;
constexpr int MaxSkipAfterUnicode = 16;

enum class Destination { Text, Skip, FontTable, ColourTable, Picture };
enum class PictureKind { None, Png, Jpeg, Dib, Other };

// -1 means "not given": the cursor's format decides.
struct CharState
{
    int font = -1;
    int halfPoints = -1;
    int foreground = -1;
    int background = -1;
    signed char bold = -1;
    signed char italic = -1;
    signed char underline = -1;
    signed char strike = -1;
    signed char vertical = -1; // 0 normal, 1 sub, 2 super
    bool hidden = false;

    bool operator==(const CharState &o) const
    {
        return font == o.font && halfPoints == o.halfPoints && foreground == o.foreground && background == o.background
               && bold == o.bold && italic == o.italic && underline == o.underline && strike == o.strike
               && vertical == o.vertical && hidden == o.hidden;
    }
};

// What one open group has set. openGroup() copies the parent's, so a group inherits its settings,
// and popping it brings the parent's back.
struct State
{
    CharState chars;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool ownsDestination = false; // this group started a font table entry, picture, ...
    bool ownsDocument = false;    // this group started a (nested) document
};

struct Font
{
    QString name;
    int codepage = 0; // 0: the document's
};

struct Document
{
    QHash<int, Font> fonts;
    std::vector<QColor> colours; // by number; an invalid colour is "auto" (the cursor's)
    int defaultFont = 0;
    int codepage = 1252;
};

struct Picture
{
    PictureKind kind = PictureKind::None;
    bool metafile = false;
    // Numbers as the RTF gives them, unchecked: goal sizes in twips, width and height in pixels
    // or, for metafiles, in hundredths of a millimetre.
    int width = 0, height = 0, goalWidth = 0, goalHeight = 0;
    int scaleX = 100, scaleY = 100;
    QByteArray data;
    QByteArray kindWord; // as written ("\\wmetafile8"), for writing the picture back
    // First digit of a hex pair that still waits for its second, so a blank or a control word may
    // split a pair; -1 when none waits.
    int nibble = -1;
    // Once set, data stays empty until the next picture starts, and the placeholder is shown.
    bool tooLarge = false;
};

using RtfLexer::hexValue;
using RtfLexer::isLetter;

class Parser
{
public:
    // The cursor's format is the base for whatever the RTF leaves open. Link properties are taken
    // out of it, or text inserted at a link would become part of that link.
    Parser(QTextCursor &cursor, QByteArrayView input) : m_cursor(cursor), m_in(input), m_base(cursor.charFormat())
    {
        m_base.setAnchor(false);
        m_base.clearProperty(QTextFormat::AnchorHref);
        m_base.clearProperty(QTextFormat::AnchorName);
        m_base.clearProperty(RichTextProperty::DetectedLink);
        m_base.clearProperty(RichTextProperty::UnderlineBeforeLink);
        m_base.clearProperty(RichTextProperty::ForegroundBeforeLink);
        // A block's length counts its separator, so 1 means empty. Only then may the first
        // paragraph's alignment be set; otherwise text that was there before would move too.
        m_ownsBlock = cursor.block().length() <= 1;
        m_documents.push_back(Document{});
    }

    void run();

private:
    State &state() { return m_stack.back(); }
    Document &document() { return m_documents.back(); }

    void openGroup();
    void closeGroup();
    void controlWord(QByteArrayView word, bool hasParam, int param);
    void controlSymbol(char c);
    bool showing() const;
    void commitFont();
    void commitColour();
    void skipBinary(int length);
    void applyAlignment(Qt::Alignment alignment);
    void textByte(uchar byte);
    void appendChar(char16_t c);
    void appendUnicode(int value);
    void startSkipAfterUnicode() { m_skipAfterUnicode = qBound(0, state().unicodeSkip, MaxSkipAfterUnicode); }

    void flushBytes();
    void flushText();
    void paragraph();
    void emitPendingParagraph();
    void setDestination(Destination d);
    void startDocument();
    void finishPicture(const Picture &picture);
    void insertImage(const QImage &image, QTextImageFormat format);

    int currentCodepage();
    QTextCharFormat formatFor(const CharState &chars);

    QTextCursor &m_cursor;
    QByteArrayView m_in;
    qsizetype m_pos = 0;
    QTextCharFormat m_base;

    std::vector<State> m_stack;
    std::vector<Document> m_documents;
    int m_depth = 0;        // all open groups, including those past the limit
    int m_ignoredDepth = 0; // open groups past the depth limit

    // Decoded text not yet at the cursor; all of it takes the character format of the state on top
    // of the stack.
    QString m_text;
    QByteArray m_bytes; // multi-byte code page text waiting to be decoded
    int m_bytesCodepage = 0;
    int m_skipAfterUnicode = 0;
    bool m_pendingParagraph = false;
    bool m_pendingCell = false; // a cell ended: a tab, if the row goes on
    CharState m_cellChars;      // the format at its end, for that tab
    // Whether applyAlignment() may change the cursor's block: true for a block that was empty at
    // the start and for those the parser inserts.
    bool m_ownsBlock = false;
    bool m_started = false;
    bool m_star = false; // the last symbol was \*: an ignorable destination follows
    // Alignment at the last \par, kept because \pard or \qc for the next paragraph may come before
    // the new block is inserted.
    Qt::Alignment m_paragraphAlignment = Qt::AlignLeft;

    Picture m_picture;
    QString m_fontName;
    int m_fontNumber = 0;
    int m_fontCharset = -1;
    int m_fontCodepage = 0;
    int m_red = -1, m_green = -1, m_blue = -1;

    qint64 m_imageMemoryLeft = MaxImageMemoryPerInsert;
    // Lets a picture that is repeated within one insert be decoded, and charged to the memory
    // budget, once.
    QHash<QString, QImage> m_decoded; // by resource name
    SingleByteTables m_tables;
};

// Each pass moves m_pos forward or ends the loop, so broken input cannot hang it. Steps that read
// on, for a number, a hex pair or binary data, move m_pos themselves.
void Parser::run()
{
    const qsizetype n = m_in.size();
    while (m_pos < n) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++m_pos;
            openGroup();
        } else if (c == '}') {
            ++m_pos;
            closeGroup();
            if (m_started && m_depth == 0)
                break; // the end of the outermost document; what follows is not ours
        } else if (c == '\\') {
            ++m_pos;
            if (m_pos >= n)
                break;
            const char d = m_in[m_pos];
            if (!isLetter(d)) {
                ++m_pos;
                controlSymbol(d);
                continue;
            }
            const RtfLexer::ControlWord word = RtfLexer::readControlWord(m_in, m_pos);
            controlWord(word.name, word.hasParam, word.param);
        } else if (c == '\r' || c == '\n') {
            ++m_pos;
        } else if (m_ignoredDepth == 0 && !m_stack.empty() && state().destination == Destination::Picture) {
            // Fast path for the long runs of hex digits.
            RtfLexer::readPictureHex(m_in, m_pos, m_picture.data, m_picture.nibble, m_picture.tooLarge,
                                     MaxPictureBytes);
            // The hex reader stops at the first character that is neither digit nor blank. Braces
            // and backslashes stay for the next pass; another character must be stepped over here,
            // or m_pos would not move.
            if (m_pos < n && hexValue(m_in[m_pos]) < 0 && m_in[m_pos] != '\\' && m_in[m_pos] != '{'
                && m_in[m_pos] != '}')
                ++m_pos; // stray character inside a picture
        } else {
            ++m_pos;
            textByte(uchar(c));
        }
    }
    // Truncated input: the groups still open end here, so a picture or table entry
    // that was cut off still counts.
    flushText();
    while (m_depth > 0)
        closeGroup();
}

void Parser::openGroup()
{
    flushText();
    ++m_depth;
    m_skipAfterUnicode = 0;
    m_star = false;
    if (m_ignoredDepth > 0 || int(m_stack.size()) >= MaxGroupDepth) {
        ++m_ignoredDepth;
        return;
    }
    if (m_stack.empty()) {
        State outer;
        outer.ownsDocument = true;
        m_stack.push_back(outer);
        m_started = true;
        return;
    }
    State s = m_stack.back();
    // The copy must not inherit ownership, or closing an inner group would finish the parent's
    // picture or document.
    s.ownsDestination = false;
    s.ownsDocument = false;
    m_stack.push_back(s);
}

void Parser::closeGroup()
{
    if (m_depth == 0)
        return;
    --m_depth;
    // Must come before pop_back(), as flushText() formats with the state on top.
    flushText();
    m_skipAfterUnicode = 0;
    m_star = false;
    if (m_ignoredDepth > 0) {
        --m_ignoredDepth;
        return;
    }
    if (m_stack.empty())
        return;
    const State closing = m_stack.back();
    if (closing.ownsDestination && closing.destination == Destination::FontTable && !m_fontName.isEmpty())
        commitFont(); // an entry without its closing semicolon
    // Popped before finishPicture(), so that showing() asks about the group around the picture;
    // the picture's own destination is not Text and would hide it.
    m_stack.pop_back();
    if (closing.ownsDestination && closing.destination == Destination::Picture) {
        const Picture picture = std::move(m_picture);
        m_picture = Picture{};
        if (!m_stack.empty())
            finishPicture(picture);
    }
    // Only the outermost document sets the alignment of the last paragraph, since an inner one
    // shares its paragraph with the text around it.
    if (closing.ownsDocument) {
        // The last \par of a document ends it and adds no empty line; an inline
        // document (an emoticon) lets the text after it flow on.
        if (m_documents.size() == 1)
            applyAlignment(m_pendingParagraph ? m_paragraphAlignment : closing.alignment);
        m_pendingParagraph = false;
        m_pendingCell = false;
        if (m_documents.size() > 1)
            m_documents.pop_back();
    }
}

void Parser::applyAlignment(Qt::Alignment alignment)
{
    if (!m_ownsBlock)
        return;
    QTextBlockFormat block = m_cursor.blockFormat();
    if (block.alignment() != alignment) {
        block.setAlignment(alignment);
        m_cursor.setBlockFormat(block);
    }
}

void Parser::setDestination(Destination d)
{
    flushText();
    State &s = state();
    // Skip is final: child groups copy it, so a font table or picture inside a skipped part stays
    // skipped as well.
    if (s.destination == Destination::Skip)
        return;
    s.destination = d;
    s.ownsDestination = true;
    if (d == Destination::Picture)
        m_picture = Picture{};
    if (d == Destination::FontTable) {
        m_fontName.clear();
        m_fontCharset = -1;
        m_fontCodepage = 0;
    }
    if (d == Destination::ColourTable)
        m_red = m_green = m_blue = -1;
}

void Parser::startDocument()
{
    if (state().ownsDocument || state().destination != Destination::Text)
        return; // the \rtf of the outer document, or one inside a skipped part
    if (int(m_documents.size()) >= MaxDocumentDepth) {
        setDestination(Destination::Skip);
        return;
    }
    // Comes before the push, because formatFor() looks up fonts and colours in the top document.
    flushText();
    // A document spliced into the text (an emoticon's picture): its own tables and
    // formatting, until its group ends.
    m_documents.push_back(Document{});
    State &s = state();
    // The nested text starts from the cursor's format, not from that of the text around it.
    s.chars = CharState{};
    s.unicodeSkip = 1;
    s.ownsDocument = true;
}

// The font decides before the document. With \ansicpg1252, text in a font of \fcharset204 is read
// as 1251, while a font with charset 0 stores 0 and so leaves 1252 in force.
int Parser::currentCodepage()
{
    const Document &doc = document();
    const int font = state().chars.font >= 0 ? state().chars.font : doc.defaultFont;
    const auto it = doc.fonts.constFind(font);
    if (it != doc.fonts.constEnd() && it->codepage != 0)
        return it->codepage;
    return doc.codepage;
}

void Parser::textByte(uchar byte)
{
    if (m_stack.empty() || m_ignoredDepth > 0)
        return;
    if (m_skipAfterUnicode > 0) {
        --m_skipAfterUnicode;
        return;
    }
    State &s = state();
    switch (s.destination) {
    case Destination::Text:
        break;
    case Destination::FontTable:
        if (byte == ';') {
            commitFont();
        } else if (m_fontName.size() < MaxFontNameLength) {
            // A name in an East Asian page is read byte by byte as 1252, since a byte table holds
            // one character for one byte.
            const int cp = m_fontCodepage ? m_fontCodepage : document().codepage;
            m_fontName += QChar(isMultiByte(cp) ? cp1252()[byte] : (*m_tables.table(cp))[byte]);
        }
        return;
    case Destination::ColourTable:
        if (byte == ';')
            commitColour();
        return;
    default:
        return;
    }
    if (s.chars.hidden || (byte < 0x20 && byte != '\t'))
        return; // control characters have no place in rich text
    if (byte == '\t') {
        appendChar(u'\t');
        return;
    }
    const int cp = currentCodepage();
    // Bytes of these pages are gathered, ASCII ones too, because the second byte of a character
    // may come as its own \'xx or as a plain letter. flushBytes() decodes them together.
    if (isMultiByte(cp)) {
        if (!m_bytes.isEmpty() && m_bytesCodepage != cp)
            flushBytes();
        m_bytesCodepage = cp;
        if (m_bytes.size() < 64 * 1024 * 1024)
            m_bytes.append(char(byte));
        return;
    }
    // ASCII is the same in the single-byte pages, so no table is needed. A held \par may stay
    // pending here: flushText() inserts its block before this text.
    if (byte < 0x80) {
        if (!m_bytes.isEmpty())
            flushBytes();
        m_text += QChar(char16_t(byte));
        return;
    }
    appendChar((*m_tables.table(cp))[byte]);
}

void Parser::appendChar(char16_t c)
{
    if (c < 0x20 && c != u'\t')
        return;
    if (!m_bytes.isEmpty())
        flushBytes();
    emitPendingParagraph();
    m_text += QChar(c);
}

void Parser::appendUnicode(int value)
{
    if (state().destination != Destination::Text || state().chars.hidden)
        return;
    if (value < 0)
        value += 65536;
    if (value <= 0 || value > 0xFFFF)
        return;
    appendChar(char16_t(value));
}

void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QByteArray bytes = std::move(m_bytes);
    m_bytes = QByteArray();
    QString decoded;
    if (const char *name = codecName(m_bytesCodepage)) {
        QStringDecoder decoder(name);
        if (decoder.isValid())
            decoded = decoder.decode(bytes);
    }
    if (decoded.isNull())
        decoded = Cp1252::decode(bytes);
    emitPendingParagraph();
    m_text += decoded;
}

QTextCharFormat Parser::formatFor(const CharState &c)
{
    QTextCharFormat f = m_base;
    const Document &doc = document();
    const int fontNumber = c.font >= 0 ? c.font : doc.defaultFont;
    const auto font = doc.fonts.constFind(fontNumber);
    if (font != doc.fonts.constEnd() && !font->name.isEmpty())
        f.setFontFamilies(QStringList{font->name});
    // RTF sizes are half points: 23 gives 11.5 points.
    if (c.halfPoints > 0)
        f.setFontPointSize(c.halfPoints / 2.0);
    if (c.foreground >= 0 && size_t(c.foreground) < doc.colours.size() && doc.colours[size_t(c.foreground)].isValid())
        f.setForeground(doc.colours[size_t(c.foreground)]);
    // Unlike the text colour, a background number without a usable colour, such as one for an
    // "auto" entry, clears the background, so it also ends one that came with the cursor's format.
    if (c.background >= 0 && size_t(c.background) < doc.colours.size() && doc.colours[size_t(c.background)].isValid())
        f.setBackground(doc.colours[size_t(c.background)]);
    else if (c.background >= 0)
        f.clearBackground();
    if (c.bold >= 0)
        f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    if (c.italic >= 0)
        f.setFontItalic(c.italic);
    if (c.underline >= 0)
        f.setFontUnderline(c.underline);
    if (c.strike >= 0)
        f.setFontStrikeOut(c.strike);
    if (c.vertical >= 0)
        f.setVerticalAlignment(c.vertical == 1   ? QTextCharFormat::AlignSubScript
                               : c.vertical == 2 ? QTextCharFormat::AlignSuperScript
                                                 : QTextCharFormat::AlignNormal);
    return f;
}

void Parser::flushText()
{
    if (!m_bytes.isEmpty())
        flushBytes();
    if (m_text.isEmpty())
        return;
    emitPendingParagraph();
    // The tab is written only now that more of the row follows, with the format of the cell it
    // ends; after the last cell \row drops it.
    if (m_pendingCell) {
        m_cursor.insertText(QStringLiteral("\t"), formatFor(m_cellChars));
        m_pendingCell = false;
    }
    m_cursor.insertText(m_text, formatFor(state().chars));
    m_text.clear();
}

void Parser::emitPendingParagraph()
{
    if (!m_pendingParagraph)
        return;
    m_pendingParagraph = false;
    // The cursor is still in the finished paragraph, so its alignment must be set before
    // insertBlock() moves on. For \qc A\par\pard B, A is centred here although the current state
    // already says left.
    applyAlignment(m_paragraphAlignment);
    QTextBlockFormat next = m_cursor.blockFormat();
    next.setAlignment(Qt::AlignLeft);
    m_cursor.insertBlock(next, formatFor(state().chars));
    m_ownsBlock = true;
}

void Parser::paragraph()
{
    if (!showing())
        return;
    flushText();
    // When no text came since the last \par, flushText() leaves its block waiting; it is inserted
    // here, so \par\par keeps its empty paragraph.
    emitPendingParagraph();
    m_pendingCell = false;
    m_paragraphAlignment = state().alignment;
    m_pendingParagraph = true;
}

// appendChar() and flushText() look neither at the destination nor at hidden text, so a caller has
// to check that first, here or on its own.
bool Parser::showing() const
{
    return !m_stack.empty() && m_ignoredDepth == 0 && m_stack.back().destination == Destination::Text
           && !m_stack.back().chars.hidden;
}

void Parser::commitFont()
{
    Document &doc = document();
    // At the limit new numbers are dropped, but a known number may still be redefined.
    if (doc.fonts.size() < MaxFonts || doc.fonts.contains(m_fontNumber)) {
        Font font;
        font.name = m_fontName.trimmed();
        // An explicit code page wins over the charset; 0 leaves the choice to the document.
        font.codepage = m_fontCodepage ? m_fontCodepage : (m_fontCharset >= 0 ? forCharset(m_fontCharset) : 0);
        doc.fonts.insert(m_fontNumber, font);
    }
    m_fontName.clear();
    m_fontCharset = -1;
    m_fontCodepage = 0;
}

void Parser::commitColour()
{
    Document &doc = document();
    if (int(doc.colours.size()) < MaxColours) {
        // One given component is enough for a colour: red 255 alone gives 255, 0, 0, as the -1 of
        // the others is bounded to 0.
        if (m_red < 0 && m_green < 0 && m_blue < 0)
            doc.colours.emplace_back(); // "auto": the cursor's colour
        else
            doc.colours.emplace_back(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255));
    }
    m_red = m_green = m_blue = -1;
}

// The length is cut to what is left of the input, and a negative one counts as 0, so m_pos stays
// inside it. Picture bytes are added raw to the same buffer that the hex digits fill.
void Parser::skipBinary(int length)
{
    const qsizetype available = m_in.size() - m_pos;
    const qsizetype count = qBound<qsizetype>(0, qsizetype(length), available);
    if (m_ignoredDepth == 0 && !m_stack.empty() && state().destination == Destination::Picture && !m_picture.tooLarge) {
        if (m_picture.data.size() + count > MaxPictureBytes) {
            m_picture.tooLarge = true;
            m_picture.data.clear();
        } else {
            m_picture.data.append(m_in.sliced(m_pos, count));
        }
    }
    m_pos += count;
}

void Parser::controlWord(QByteArrayView name, bool hasParam, int param)
{
    const RtfWords::WordEntry *found = RtfWords::find(name);
    const bool known = found != nullptr;
    const Word word = known ? found->word : Word::SkipDestination;
    if (m_stack.empty() || m_ignoredDepth > 0) {
        // Binary bytes can contain braces, so they must be stepped over even in ignored groups, or
        // the group count would go wrong.
        if (known && word == Word::Binary && hasParam)
            skipBinary(param);
        return;
    }
    if (known && word == Word::Binary) {
        // Binary data is never text, whatever the state; inside a picture it is the picture.
        if (hasParam)
            skipBinary(param);
        // The whole \bin with its data counts as one skipped character.
        m_skipAfterUnicode = qMax(0, m_skipAfterUnicode - 1);
        return;
    }
    const bool star = m_star;
    m_star = false;
    if (m_skipAfterUnicode > 0) {
        --m_skipAfterUnicode;
        return;
    }
    // A star also hides words the parser knows, except for these two kinds.
    if (star && !(known && (word == Word::ShowDestination || word == Word::Picture))) {
        setDestination(Destination::Skip); // an ignorable destination we do not know
        return;
    }
    if (!known)
        return;
    State &s = state();
    // For words that switch something: \b and \b1 turn it on, \b0 off.
    const bool on = !hasParam || param != 0;
    switch (word) {
    case Word::Rtf:
        startDocument();
        return;
    case Word::FontTable:
        setDestination(Destination::FontTable);
        return;
    case Word::ColourTable:
        setDestination(Destination::ColourTable);
        return;
    case Word::Picture:
        setDestination(Destination::Picture);
        return;
    case Word::SkipDestination:
        setDestination(Destination::Skip);
        return;
    default:
        break;
    }

    if (s.destination == Destination::FontTable) {
        switch (word) {
        case Word::Font:
            // A new \f with no semicolon before it: the waiting entry is stored under its old
            // number before that number changes.
            if (!m_fontName.trimmed().isEmpty())
                commitFont();
            m_fontNumber = param;
            break;
        case Word::Charset:
            m_fontCharset = param;
            break;
        case Word::FontCodepage:
            // A page without a decoder name counts as not given, so the charset decides.
            m_fontCodepage = codecName(param) ? param : 0;
            break;
        case Word::Unicode:
            if (m_fontName.size() < MaxFontNameLength && param != 0)
                m_fontName += QChar(char16_t(param < 0 ? param + 65536 : param));
            startSkipAfterUnicode();
            break;
        case Word::UnicodeSkip:
            s.unicodeSkip = qBound(0, param, MaxSkipAfterUnicode);
            break;
        default:
            break;
        }
        return;
    }
    if (s.destination == Destination::ColourTable) {
        switch (word) {
        case Word::Red:
            m_red = param;
            break;
        case Word::Green:
            m_green = param;
            break;
        case Word::Blue:
            m_blue = param;
            break;
        default:
            break;
        }
        return;
    }
    if (s.destination == Destination::Picture) {
        Picture &p = m_picture;
        // Kinds we cannot show keep their word as written, to be written back so.
        const auto spelled = [&] {
            return '\\' + name.toByteArray() + (hasParam ? QByteArray::number(param) : QByteArray());
        };
        switch (word) {
        case Word::Png:
            p.kind = PictureKind::Png;
            break;
        case Word::Jpeg:
            p.kind = PictureKind::Jpeg;
            break;
        case Word::Dib:
            p.kind = PictureKind::Dib;
            p.kindWord = spelled();
            break;
        case Word::Metafile:
            p.kind = PictureKind::Other;
            p.metafile = true;
            p.kindWord = spelled();
            break;
        case Word::OtherPicture:
            p.kind = PictureKind::Other;
            p.kindWord = spelled();
            break;
        case Word::PicWidth:
            p.width = param;
            break;
        case Word::PicHeight:
            p.height = param;
            break;
        case Word::GoalWidth:
            p.goalWidth = param;
            break;
        case Word::GoalHeight:
            p.goalHeight = param;
            break;
        case Word::ScaleX:
            p.scaleX = param;
            break;
        case Word::ScaleY:
            p.scaleY = param;
            break;
        default:
            break;
        }
        return;
    }
    if (s.destination != Destination::Text)
        return;

    // Changed as a copy: only a real difference at the end flushes the text and is stored, so a
    // repeated \b or \fs does not split a run.
    CharState chars = s.chars;
    switch (word) {
    case Word::Ansi:
        document().codepage = 1252;
        return;
    case Word::Mac:
        document().codepage = 10000;
        return;
    case Word::Pc:
        document().codepage = 437;
        return;
    case Word::Pca:
        document().codepage = 850;
        return;
    case Word::AnsiCodepage:
        // codecName() has no name for 1252, hence the second test; an unsupported page leaves the
        // old one in force.
        if (codecName(param) || param == 1252)
            document().codepage = param;
        return;
    case Word::DefaultFont:
        document().defaultFont = param;
        return;
    case Word::UnicodeSkip:
        s.unicodeSkip = qBound(0, param, MaxSkipAfterUnicode);
        return;
    case Word::Unicode:
        if (!s.chars.hidden)
            appendUnicode(param);
        startSkipAfterUnicode();
        return;
    case Word::ShowDestination:
        return;
    case Word::Plain:
        chars = CharState{};
        break;
    case Word::Font:
        chars.font = param;
        break;
    case Word::FontSize:
        // \fs without a number means 24, which is 12 points; 0 and negative sizes become 1, half a
        // point.
        chars.halfPoints = hasParam ? qBound(1, param, 3276) : 24;
        break;
    case Word::Foreground:
        chars.foreground = qMax(0, param);
        break;
    case Word::Background:
        chars.background = qMax(0, param);
        break;
    case Word::Bold:
        chars.bold = on;
        break;
    case Word::Italic:
        chars.italic = on;
        break;
    case Word::Underline:
        chars.underline = on;
        break;
    case Word::UnderlineNone:
        chars.underline = 0;
        break;
    case Word::Strike:
    case Word::StrikeDouble:
        chars.strike = on;
        break;
    case Word::Sub:
        chars.vertical = 1;
        break;
    case Word::Super:
        chars.vertical = 2;
        break;
    case Word::NoSuperSub:
        chars.vertical = 0;
        break;
    case Word::Up:
        chars.vertical = hasParam && param == 0 ? 0 : 2;
        break; // raised text
    case Word::Down:
        chars.vertical = hasParam && param == 0 ? 0 : 1;
        break;
    case Word::Hidden:
        chars.hidden = on;
        break;
    case Word::Pard:
        s.alignment = Qt::AlignLeft;
        return;
    case Word::AlignLeft:
        s.alignment = Qt::AlignLeft;
        return;
    case Word::AlignCenter:
        s.alignment = Qt::AlignHCenter;
        return;
    case Word::AlignRight:
        s.alignment = Qt::AlignRight;
        return;
    case Word::AlignJustify:
        s.alignment = Qt::AlignJustify;
        return;
    case Word::Par:
        paragraph();
        return;
    case Word::Line:
        if (showing())
            appendChar(QChar::LineSeparator);
        return;
    case Word::Tab:
        if (showing())
            appendChar(u'\t');
        return;
    case Word::Character:
        if (showing())
            appendChar(found->character);
        return;
    case Word::Cell:
        if (showing()) {
            flushText();
            // flushText() leaves a waiting tab alone when there is no text, so one still set here
            // means an empty cell. For a\cell\cell b the waiting tab and this one put two tabs
            // between a and b.
            if (m_pendingCell) // an empty cell before this one
                m_text += u'\t';
            m_pendingCell = true;
            m_cellChars = state().chars;
        }
        return;
    case Word::Row:
        if (showing()) {
            // Cleared before paragraph(), whose flushText() would otherwise write the last cell's
            // tab when text waits: a\cell\cell\row gives one tab after a, not two.
            m_pendingCell = false;
            paragraph();
        }
        return;
    default:
        return;
    }
    if (!(chars == s.chars)) {
        flushText();
        s.chars = chars;
    }
}

void Parser::controlSymbol(char c)
{
    if (m_stack.empty() || m_ignoredDepth > 0)
        return;
    m_star = false;
    // Handled before the skip test below, as textByte() counts the byte itself; counting it here
    // too would use up two.
    if (c == '\'') {
        const int value = RtfLexer::readHexEscape(m_in, m_pos);
        if (value >= 0)
            textByte(uchar(value));
        return;
    }
    if (c == '*') {
        m_star = true;
        return;
    }
    if (m_skipAfterUnicode > 0) {
        --m_skipAfterUnicode;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(uchar(c));
        break;
    case '\r':
    case '\n':
        paragraph();
        break;
    default:
        // \~ \- \_ and an escaped tab; \| \: and unknown symbols are nothing.
        if (const char16_t ch = RtfLexer::symbolCharacter(c); ch && showing())
            appendChar(ch);
        break;
    }
}

void Parser::insertImage(const QImage &image, QTextImageFormat format)
{
    if (!showing())
        return;
    flushText();
    // Same order as in flushText(), repeated because that leaves the paragraph and the tab waiting
    // when there is no text.
    emitPendingParagraph();
    if (m_pendingCell) {
        m_cursor.insertText(QStringLiteral("\t"), formatFor(m_cellChars));
        m_pendingCell = false;
    }
    QTextDocument *doc = m_cursor.document();
    if (!doc)
        return;
    // The resource is stored under the very name the format carries, as the document looks the
    // image up by it.
    doc->addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
    m_cursor.insertImage(format);
}

void Parser::finishPicture(const Picture &p)
{
    if (!showing())
        return;
    const qreal scaleX = qBound(1, p.scaleX, 1000) / 100.0;
    const qreal scaleY = qBound(1, p.scaleY, 1000) / 100.0;
    // Pixels at 96 dots an inch; kept fractional so the goal size writes back unchanged.
    QSizeF shown;
    // A goal size wins over the picture's own. It is in twips, 1440 to an inch and so 15 to a
    // pixel: a goal width of 1500 at 50 percent shows 50 pixels wide. Without any size, shown
    // stays invalid and the image's own size is used further down.
    if (p.goalWidth > 0 && p.goalHeight > 0)
        shown = QSizeF(p.goalWidth / 15.0 * scaleX, p.goalHeight / 15.0 * scaleY);
    else if (p.width > 0 && p.height > 0 && p.metafile) // hundredths of a millimetre
        shown = QSizeF(p.width * 96.0 / 2540.0 * scaleX, p.height * 96.0 / 2540.0 * scaleY);
    else if (p.width > 0 && p.height > 0)
        shown = QSizeF(p.width * scaleX, p.height * scaleY);

    QImage image;
    QString name;
    // Limited before any use: the numbers come from the sender.
    shown = QSizeF(qMin<qreal>(shown.width(), RtfPicture::MaxShownSide),
                   qMin<qreal>(shown.height(), RtfPicture::MaxShownSide));
    const QSizeF goal = shown;
    const char *format = p.kind == PictureKind::Png    ? "png"
                         : p.kind == PictureKind::Jpeg ? "jpeg"
                         : p.kind == PictureKind::Dib  ? "bmp"
                                                       : nullptr;
    if (format && !p.tooLarge && !p.data.isEmpty()) {
        // Far more pixels than shown: the picture is kept at the shown size, so a small
        // picture cannot hold a huge image in memory. The size is part of the name, as
        // the same data may be shown at other sizes.
        const QSize target = goal.toSize();
        // Naming a picture by the hash of its data lets equal pictures share one cache entry and
        // one resource.
        const QByteArray hash = QCryptographicHash::hash(p.data, QCryptographicHash::Sha1).toHex();
        auto nameFor = [&](QSize scaled) {
            return QStringLiteral("zwrtf-image:") + QString::fromLatin1(hash)
                   + (scaled.isValid() ? QStringLiteral("@%1x%2").arg(scaled.width()).arg(scaled.height()) : QString())
                   + QLatin1Char('.') + QLatin1String(format);
        };
        const auto cached = m_decoded.constFind(nameFor(target));
        const auto cachedWhole = m_decoded.constFind(nameFor(QSize()));
        if (cached != m_decoded.constEnd()) {
            name = cached.key();
            image = *cached;
        } else if (cachedWhole != m_decoded.constEnd()) {
            name = cachedWhole.key();
            image = *cachedWhole;
        } else if (m_imageMemoryLeft > 0) {
            image = RtfPicture::decode(p.kind == PictureKind::Dib ? RtfPicture::bmpFromDib(p.data) : p.data, format,
                                       m_imageMemoryLeft);
            name = nameFor(QSize());
            // Up to twice the shown size the image is kept whole. Shown at 400 by 300, one 1000
            // pixels wide is scaled down, while one of 700 by 600 stays as it is.
            if (!image.isNull() && target.width() >= 1 && target.height() >= 1
                && (image.width() > 2 * target.width() || image.height() > 2 * target.height())) {
                image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                name = nameFor(target);
            }
            if (!image.isNull()) {
                // The budget is charged for the image that is kept, after scaling, not for the
                // larger one it was made from.
                m_imageMemoryLeft -= image.sizeInBytes();
                m_decoded.insert(name, image);
            }
        }
    }
    // Reached for kinds without a decoder, broken or oversized data and a spent budget. The
    // placeholder takes the size the RTF asks for, or 32 by 32 without one.
    if (image.isNull()) {
        image = RtfPicture::placeholderImage();
        name = RtfPicture::placeholderName();
        if (shown.width() < 1 || shown.height() < 1)
            shown = QSizeF(32, 32);
    }
    if (shown.width() < 1 || shown.height() < 1)
        shown = image.size();
    // The image's own side can be up to 4096, past the largest one shown, so the bounds are
    // applied once more.
    shown = QSizeF(qBound<qreal>(1, shown.width(), RtfPicture::MaxShownSide),
                   qBound<qreal>(1, shown.height(), RtfPicture::MaxShownSide));
    QTextImageFormat shownFormat;
    shownFormat.setName(name);
    shownFormat.setWidth(shown.width());
    shownFormat.setHeight(shown.height());
    // The original bytes go along, even when the picture shows as the placeholder, so
    // writing the document back (the history) loses no picture.
    if (!p.tooLarge && !p.data.isEmpty()) {
        if (p.kind == PictureKind::Png)
            shownFormat.setProperty(RichTextProperty::OriginalPng, p.data);
        else if (p.kind == PictureKind::Jpeg)
            shownFormat.setProperty(RichTextProperty::OriginalJpeg, p.data);
        else if (!p.kindWord.isEmpty()) {
            shownFormat.setProperty(RichTextProperty::OriginalPictureWords, p.kindWord + "\\picw"
                                                                                + QByteArray::number(p.width) + "\\pich"
                                                                                + QByteArray::number(p.height));
            shownFormat.setProperty(RichTextProperty::OriginalPictureData, p.data);
        }
    }
    insertImage(image, shownFormat);
}

} // namespace

void insert(QTextCursor &cursor, QByteArrayView rtf)
{
    if (!isRtf(rtf)) {
        QString text = Cp1252::decode(rtf);
        // Pairs go first; otherwise the next step would turn each \r\n into two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
        text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });
        cursor.insertText(text);
        return;
    }
    // Makes the whole insert one undo step, however many runs, blocks and pictures it adds.
    cursor.beginEditBlock();
    Parser parser(cursor, rtf);
    parser.run();
    cursor.endEditBlock();
}

} // namespace RtfReader
