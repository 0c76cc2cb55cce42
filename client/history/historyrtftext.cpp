// SPDX-License-Identifier: GPL-3.0-or-later
// The text-only pass over a history file. It follows the RTF reader step by step
// (its group states, destinations, the characters skipped after \uN, when a pending
// \par opens a paragraph), but keeps only what the search reads of a paragraph: its
// text, its pictures' emoticon codes and the format of its first character. Whatever
// the reader does that this pass does not model ends it with false.
#include "client/history/historyrtftext.h"

#include "client/core/transcript.h"
#include "client/history/emoticoncodes.h"
#include "platform/richtext/rtfcodepages.h"
#include "platform/richtext/rtflexer.h"
#include "platform/richtext/rtfwords.h"

#include <QColor>

#include <vector>

namespace HistoryRtfText {

namespace {

using RtfWords::Word;

// The RTF reader's limits: past them it does what this pass does not model.
constexpr int MaxGroupDepth = 200;
// The most picture bytes collected for one picture; past it the picture is marked too large and
// adds no code to the text.
constexpr qsizetype MaxPictureBytes = 16 * 1024 * 1024;
constexpr int MaxSkipAfterUnicode = 16;

enum class Destination { Text, Skip, FontTable, ColourTable, Picture };
enum class PictureKind { None, Png, Jpeg, Other };

// What a group can change. openGroup() pushes a copy of the parent's entry and closeGroup() pops
// it, so formats set inside a group end with it. For the numbers -1 means "not set"; bold and
// italic count as on when they are 1.
struct State
{
    int foreground = -1;
    signed char bold = -1;
    signed char italic = -1;
    bool hidden = false;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
    // True in the group that named the destination, false in groups nested in it, which inherit
    // the destination alone. So a picture is finished when its own group closes, not at an inner
    // brace.
    bool ownsDestination = false;
    bool ownsDocument = false;
};

/// Pictures whose hex text is larger are not kept in the cache (emoticons are small).
constexpr qsizetype MaxCachedHex = 64 * 1024;
// Bound on the hex text held as keys; the codes and the hash's own overhead are not counted.
constexpr qsizetype MaxCacheBytes = 4 * 1024 * 1024;

// The picture being read. Its hex is either found in the cache, which sets `cached` and `code`, or
// decoded into `data`; finishPicture() turns both into text.
struct Picture
{
    PictureKind kind = PictureKind::None;
    bool cached = false; // its code came from the cache
    QString code;        // then: that code
    QByteArray cacheKey; // else: its hex text, for the cache, when it is the whole group
    std::vector<char> data;
    int nibble = -1;
    bool tooLarge = false;
};

using RtfLexer::hexValue;
using RtfLexer::isLetter;

/// Text the reader hands to the document as it is: no group, control or line-end byte.
bool isPlain(char c)
{
    return uchar(c) >= 0x20 && uchar(c) < 0x80 && c != '\\' && c != '{' && c != '}';
}

class Extractor
{
public:
    // A document has one paragraph before its first \par, so the list starts with an empty block 0
    // and m_out->last() is valid from here on. `out` must not be null.
    Extractor(QByteArrayView in, const EmoticonCodes &codes, QList<HistoryParagraph> *out, PictureCache *cache)
        : m_in(in), m_codes(codes), m_out(out), m_cache(cache)
    {
        m_out->clear();
        m_out->append(HistoryParagraph{});
        m_colours.reserve(8);
    }

    bool run();

private:
    State &state() { return m_stack.back(); }
    // Whether text at this point is visible. Unlike state(), it may be asked while no group is
    // open.
    bool showing() const
    {
        return !m_stack.empty() && m_stack.back().destination == Destination::Text && !m_stack.back().hidden;
    }
    void openGroup();
    void closeGroup();
    void controlWord(QByteArrayView name, bool hasParam, int param);
    void controlSymbol(char c);
    void textByte(uchar byte);
    void appendChar(char16_t c);
    void appendPlain(QByteArrayView run);
    void setDestination(Destination d);
    void paragraph();
    void emitPendingParagraph();
    void startContent(bool grey, bool bold, bool italic);
    void finishPicture(const Picture &picture);
    bool pictureFromCache();
    bool stateIsGrey() const;

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    const EmoticonCodes &m_codes;
    QList<HistoryParagraph> *m_out;
    PictureCache *m_cache;

    std::vector<State> m_stack;
    // A foreground number is an index into this list, so an "auto" entry has to take up a place
    // too.
    std::vector<QColor> m_colours; // by number; invalid: "auto"
    // Parts of the colour being read; -1 means the table has not named that part.
    int m_red = -1, m_green = -1, m_blue = -1;
    Picture m_picture;
    bool m_started = false;
    // Set by \* and used up by the control word after it.
    bool m_star = false;
    // A \par has been read but its paragraph is not in the list yet; it is added once a character,
    // a picture or another \par follows.
    bool m_pendingParagraph = false;
    bool m_hasContent = false; // the current paragraph holds a character
    int m_skipAfterUnicode = 0;
    bool m_failed = false;
};

// Dispatches on the byte at m_pos. Each branch moves m_pos forward, and a failure noted in a
// helper ends the loop at its next test.
bool Extractor::run()
{
    const qsizetype n = m_in.size();
    while (m_pos < n && !m_failed) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++m_pos;
            openGroup();
        } else if (c == '}') {
            ++m_pos;
            closeGroup();
            // Bytes after the outer closing brace are ignored; an unmatched brace before the first
            // group does not end the loop.
            if (m_started && m_stack.empty())
                break; // the end of the document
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
        } else if (!m_stack.empty() && state().destination == Destination::Picture) {
            if (pictureFromCache())
                continue;
            RtfLexer::readPictureHex(m_in, m_pos, m_picture.data, m_picture.nibble, m_picture.tooLarge,
                                     MaxPictureBytes);
            // Backslashes and braces are left for the main loop. Other bytes have to be stepped
            // over here, or the loop would stay on the same position.
            if (m_pos < n && hexValue(m_in[m_pos]) < 0 && m_in[m_pos] != '\\' && m_in[m_pos] != '{'
                && m_in[m_pos] != '}')
                ++m_pos; // stray character inside a picture
        } else if (m_skipAfterUnicode == 0 && showing() && isPlain(c)) {
            // Most of a history file: a run of plain text at once.
            const qsizetype start = m_pos;
            // A tab, a byte from 0x80, a line end, a backslash or a brace ends the run and goes
            // through the main loop by itself.
            while (m_pos < n && isPlain(m_in[m_pos]))
                ++m_pos;
            appendPlain(m_in.sliced(start, m_pos - start));
        } else {
            ++m_pos;
            textByte(uchar(c));
        }
    }
    if (m_failed)
        return false;
    // Truncated input: the groups still open end here, as in the reader.
    while (!m_stack.empty() && !m_failed)
        closeGroup();
    return !m_failed;
}

void Extractor::openGroup()
{
    m_skipAfterUnicode = 0;
    m_star = false;
    if (int(m_stack.size()) >= MaxGroupDepth) {
        m_failed = true;
        return;
    }
    // The first brace opens the document. Text and control words before it have no state to act on
    // and are dropped.
    if (m_stack.empty()) {
        if (m_started) {
            m_failed = true; // cannot happen: the document ended before
            return;
        }
        State outer;
        outer.ownsDocument = true;
        m_stack.push_back(outer);
        m_started = true;
        return;
    }
    // Copied before the push, as growing the vector may move its elements. Format and destination
    // are inherited, the two ownership marks are not.
    State s = m_stack.back();
    s.ownsDestination = false;
    s.ownsDocument = false;
    m_stack.push_back(s);
}

void Extractor::closeGroup()
{
    m_skipAfterUnicode = 0;
    m_star = false;
    if (m_stack.empty())
        return;
    const State closing = m_stack.back();
    m_stack.pop_back();
    if (closing.ownsDestination && closing.destination == Destination::Picture) {
        // The group is already popped here, so finishPicture() asks showing() about the group
        // around the picture. Asked inside, the Picture destination would hide it.
        const Picture picture = std::move(m_picture);
        m_picture = Picture{};
        if (!m_stack.empty())
            finishPicture(picture);
    }
    if (closing.ownsDocument) // the last \par of the document adds no empty paragraph
        m_pendingParagraph = false;
}

// Redirects the current group, and the groups opened in it later, to `d`.
void Extractor::setDestination(Destination d)
{
    State &s = state();
    // A skipped group cannot be left from within: a \pict nested in an unknown \* group stays
    // skipped.
    if (s.destination == Destination::Skip)
        return;
    s.destination = d;
    s.ownsDestination = true;
    if (d == Destination::Picture)
        m_picture = Picture{};
    if (d == Destination::ColourTable)
        m_red = m_green = m_blue = -1;
}

// Compares the current text colour with the transcript's grey. No colour set, a number beyond the
// table and an "auto" entry all give false. A group must be open.
bool Extractor::stateIsGrey() const
{
    const int i = m_stack.back().foreground;
    return i >= 0 && size_t(i) < m_colours.size() && m_colours[size_t(i)].isValid()
           && m_colours[size_t(i)] == Transcript::grey();
}

// Called before each piece of content. The pending paragraph has to come first, as it clears
// m_hasContent; otherwise the first character after a \par would not give the new paragraph its
// format. Later characters leave the format alone.
void Extractor::startContent(bool grey, bool bold, bool italic)
{
    emitPendingParagraph();
    if (m_hasContent)
        return;
    HistoryParagraph &p = m_out->last();
    p.grey = grey;
    p.bold = bold;
    p.italic = italic;
    m_hasContent = true;
}

void Extractor::emitPendingParagraph()
{
    if (!m_pendingParagraph)
        return;
    m_pendingParagraph = false;
    // An empty paragraph shows the format it was opened with.
    HistoryParagraph p;
    // The list holds the paragraphs in order from block 0, so its size is the next number.
    p.block = int(m_out->size());
    p.grey = stateIsGrey();
    p.bold = state().bold == 1;
    p.italic = state().italic == 1;
    m_out->append(p);
    m_hasContent = false;
}

// Each \par adds the paragraph owed by the one before and then owes one itself. "a\par\par b"
// gives "a", "" and "b"; a \par at the end of the document gives nothing more.
void Extractor::paragraph()
{
    if (!showing())
        return;
    emitPendingParagraph();
    m_pendingParagraph = true;
}

// Appends one UTF-16 unit. It does not look at hidden text or the destination, so callers check
// these first.
void Extractor::appendChar(char16_t c)
{
    if (c < 0x20 && c != u'\t')
        return;
    // The document would open paragraphs (or frames) at these.
    if (c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
        m_failed = true;
        return;
    }
    const State &s = state();
    startContent(stateIsGrey(), s.bold == 1, s.italic == 1);
    m_out->last().text += QChar(c);
}

// The bytes are all ASCII, which Latin-1 and Windows-1252 share, so no code page lookup is needed.
// The run has at least one byte.
void Extractor::appendPlain(QByteArrayView run)
{
    const State &s = state();
    startContent(stateIsGrey(), s.bold == 1, s.italic == 1);
    m_out->last().text += QLatin1StringView(run.data(), run.size());
}

void Extractor::textByte(uchar byte)
{
    if (m_stack.empty())
        return;
    // Counted before the destination is looked at, so a fallback character is used up in hidden or
    // skipped text as well.
    if (m_skipAfterUnicode > 0) {
        --m_skipAfterUnicode;
        return;
    }
    const State &s = state();
    if (s.destination == Destination::ColourTable) {
        // A semicolon ends an entry. "{\colortbl;\red128\green128\blue128;}" stores an invalid
        // colour as number 0 and (128, 128, 128) as number 1.
        if (byte == ';') {
            if (m_colours.size() < 1024) {
                // If at least one part was named, the missing ones are raised from -1 to 0.
                if (m_red < 0 && m_green < 0 && m_blue < 0)
                    m_colours.emplace_back();
                else
                    m_colours.emplace_back(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255));
            }
            m_red = m_green = m_blue = -1;
        }
        return;
    }
    if (s.destination != Destination::Text || s.hidden || (byte < 0x20 && byte != '\t'))
        return;
    appendChar(byte < 0x80 ? char16_t(byte) : RtfCodepages::cp1252()[byte]);
}

void Extractor::controlWord(QByteArrayView name, bool hasParam, int param)
{
    const RtfWords::WordEntry *found = RtfWords::find(name);
    const bool known = found != nullptr;
    // For an unknown word this value is a mere placeholder; the `!known` test below returns before
    // it is used.
    const Word word = known ? found->word : Word::SkipDestination;
    // Tested before all else, even in skipped groups: raw bytes follow \bin, and braces among them
    // would upset the group count.
    if (known && word == Word::Binary) {
        m_failed = true;
        return;
    }
    if (m_stack.empty())
        return;
    const bool star = m_star;
    m_star = false;
    // A whole control word counts as one fallback character and has no other effect.
    if (m_skipAfterUnicode > 0) {
        --m_skipAfterUnicode;
        return;
    }
    // \* marks a destination a reader may skip. Two kinds are read on; other words after it, even
    // known ones, make the group skipped.
    if (star && !(known && (word == Word::ShowDestination || word == Word::Picture))) {
        setDestination(Destination::Skip);
        return;
    }
    if (!known)
        return;
    State &s = state();
    const auto skipAfterUnicode = [&] { m_skipAfterUnicode = qBound(0, s.unicodeSkip, MaxSkipAfterUnicode); };
    // Words that change the destination come first, as they act in whatever destination the group
    // is in. The rest mean something in one destination or another and are sorted out by the next
    // switch.
    switch (word) {
    case Word::Rtf:
        // The outer document's own \rtf; one spliced into the text is not modelled.
        if (!s.ownsDocument && s.destination == Destination::Text)
            m_failed = true;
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

    switch (s.destination) {
    case Destination::FontTable:
        // Only fonts in the document's code page (Windows-1252) are modelled.
        if ((word == Word::Charset && RtfCodepages::forCharset(param) != 0)
            || (word == Word::FontCodepage && RtfCodepages::codecName(param)))
            m_failed = true;
        else if (word == Word::Unicode)
            skipAfterUnicode();
        else if (word == Word::UnicodeSkip)
            s.unicodeSkip = qBound(0, param, MaxSkipAfterUnicode);
        return;
    case Destination::ColourTable:
        if (word == Word::Red)
            m_red = param;
        else if (word == Word::Green)
            m_green = param;
        else if (word == Word::Blue)
            m_blue = param;
        return;
    case Destination::Picture:
        if (word == Word::Png)
            m_picture.kind = PictureKind::Png;
        else if (word == Word::Jpeg)
            m_picture.kind = PictureKind::Jpeg;
        else if (word == Word::Dib || word == Word::Metafile || word == Word::OtherPicture)
            m_picture.kind = PictureKind::Other;
        return;
    case Destination::Text:
        break;
    default:
        return;
    }

    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool on = !hasParam || param != 0;
    switch (word) {
    // These name another character set, in which bytes from 0x80 are not the letters textByte()
    // would look up.
    case Word::Mac:
    case Word::Pc:
    case Word::Pca:
        m_failed = true;
        return;
    case Word::AnsiCodepage:
        if (param != 1252 && RtfCodepages::codecName(param))
            m_failed = true;
        return;
    case Word::UnicodeSkip:
        s.unicodeSkip = qBound(0, param, MaxSkipAfterUnicode);
        return;
    case Word::Unicode:
        if (!s.hidden) {
            const int value = param < 0 ? param + 65536 : param;
            if (value > 0 && value <= 0xFFFF)
                appendChar(char16_t(value));
        }
        // Done for hidden and out-of-range characters too, since their fallback still follows in
        // the file.
        skipAfterUnicode();
        return;
    case Word::Plain:
        s.foreground = -1;
        s.bold = s.italic = -1;
        s.hidden = false;
        return;
    case Word::Foreground:
        s.foreground = qMax(0, param);
        return;
    case Word::Bold:
        s.bold = on;
        return;
    case Word::Italic:
        s.italic = on;
        return;
    case Word::Hidden:
        s.hidden = on;
        return;
    case Word::Par:
        paragraph();
        return;
    // A line break inside the paragraph: it adds a character, not a block, so the numbering does
    // not move.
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
    case Word::Row:
        // Tables in hidden or skipped text add nothing and need no failure.
        if (showing())
            m_failed = true; // tables are not modelled
        return;
    default:
        return;
    }
}

void Extractor::controlSymbol(char c)
{
    if (m_stack.empty())
        return;
    m_star = false;
    if (c == '\'') {
        // The digits are consumed before textByte() runs, so inside a fallback the whole escape
        // counts as one character. A negative value, a malformed escape, adds nothing.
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
        // Passed on as a byte so that textByte() checks the destination and hidden text.
        textByte(uchar(c));
        break;
    // A backslash before a line end means the same as \par.
    case '\r':
    case '\n':
        paragraph();
        break;
    default:
        if (const char16_t ch = RtfLexer::symbolCharacter(c); ch && showing())
            appendChar(ch);
        break;
    }
}

// Tries the cache once, before the first hex digit is decoded. On a hit the picture is complete;
// on a miss m_pos stays, run() decodes the hex, and the key kept here lets finishPicture() store
// the result.
bool Extractor::pictureFromCache()
{
    Picture &p = m_picture;
    if (!m_cache || p.cached || !p.cacheKey.isNull() || p.nibble >= 0 || !p.data.empty() || p.tooLarge
        || !state().ownsDestination)
        return false;
    // Only the whole hex text of the picture's own group stands for its bytes.
    const qsizetype n = m_in.size();
    qsizetype end = m_pos;
    while (end < n && end - m_pos <= MaxCachedHex) {
        const char c = m_in[end];
        if (hexValue(c) < 0 && c != '\r' && c != '\n' && c != ' ' && c != '\t')
            break;
        ++end;
    }
    // The hex has to run up to the closing brace. A control word, a nested group or the end of the
    // input in between means that this stretch is not the whole picture.
    if (end >= n || m_in[end] != '}' || end - m_pos > MaxCachedHex)
        return false;
    const QByteArrayView hex = m_in.sliced(m_pos, end - m_pos);
    if (const QString *code = m_cache->find(hex)) {
        p.cached = true;
        p.code = *code;
        // Left on the brace, so that run() closes the group and finishPicture() adds the code.
        m_pos = end;
        return true;
    }
    p.cacheKey = hex.toByteArray();
    return false;
}

void Extractor::finishPicture(const Picture &picture)
{
    if (!showing())
        return;
    // A picture is no text character: its format is the picture's own.
    startContent(false, false, false);
    if (picture.kind != PictureKind::Png && picture.kind != PictureKind::Jpeg)
        return;
    if (picture.cached) {
        m_out->last().text += picture.code;
        return;
    }
    if (picture.tooLarge || picture.data.empty())
        return;
    // The array borrows the bytes without a copy; `picture` outlives the call.
    const QString code =
        m_codes.codeForPicture(QByteArray::fromRawData(picture.data.data(), qsizetype(picture.data.size())));
    // An empty code is stored as well, so a picture that is no emoticon is not looked up again.
    if (m_cache && !picture.cacheKey.isNull())
        m_cache->insert(picture.cacheKey, code);
    m_out->last().text += code;
}

} // namespace

// Wraps the bytes without copying them, which is enough for a lookup. The pointer is good until
// the next insert(), which may move or clear the entries; null means not found.
const QString *PictureCache::find(QByteArrayView hex) const
{
    const auto it = m_codes.constFind(QByteArray::fromRawData(hex.data(), hex.size()));
    return it == m_codes.constEnd() ? nullptr : &*it;
}

void PictureCache::insert(QByteArrayView hex, const QString &code)
{
    // A full cache is emptied as a whole; entries needed again come back at their next miss.
    if (m_bytes + hex.size() > MaxCacheBytes) {
        m_codes.clear();
        m_bytes = 0;
    }
    // A real copy, as the key has to outlive the caller's bytes.
    m_codes.insert(hex.toByteArray(), code);
    m_bytes += hex.size();
}

// On success `out` holds at least one paragraph, even for empty input. On failure it is emptied,
// so no partly read file reaches the caller.
bool paragraphs(QByteArrayView rtf, const EmoticonCodes &codes, QList<HistoryParagraph> *out, PictureCache *cache)
{
    if (Extractor(rtf, codes, out, cache).run())
        return true;
    out->clear();
    return false;
}

} // namespace HistoryRtfText
