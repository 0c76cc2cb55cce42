// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/linkdetector.h"

#include "platform/richtext/richtextproperties.h"

#include <QBrush>
#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace LinkDetector {

namespace {

// Sentence punctuation right after an address belongs to the sentence, not the address.
qsizetype trimmedEnd(QStringView text, qsizetype start, qsizetype end)
{
    while (end > start) {
        const QChar c = text.at(end - 1);
        if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\'' || c == u'"') {
            --end;
        } else if (c == u')') {
            // A closing bracket goes only while it has no partner: "a(b))." loses the dot, then
            // one ")" because 1 "(" is fewer than 2 ")", and stops at "a(b)".
            const QStringView address = text.sliced(start, end - start);
            if (address.count(u'(') >= address.count(u')'))
                break;
            --end;
        } else {
            break;
        }
    }
    return end;
}

struct Match
{
    int start, end;
    QString href;
};

// The part of one match that lies in a single fragment; `match` is its index in the matches and
// `old` the format before marking.
struct Piece
{
    size_t match;
    int from, to;
    QTextCharFormat old;
};

// The formatted pieces of each match, found in one walk over the fragments, before
// anything is marked (marking splits the fragments being walked).
std::vector<Piece> piecesOf(QTextDocument *document, const std::vector<Match> &matches)
{
    // Needs at least one match, sorted by start and without overlaps, as globalMatch() yields
    // them. The pieces come out grouped by match, which markLinks() relies on.
    std::vector<Piece> pieces;
    size_t m = 0;
    for (QTextBlock block = document->findBlock(matches.front().start); block.isValid() && m < matches.size();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd() && m < matches.size(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fragmentStart = fragment.position();
            const int fragmentEnd = fragmentStart + fragment.length();
            while (m < matches.size() && matches[m].end <= fragmentStart)
                ++m;
            // `k` runs ahead while `m` stays, since a match may go on in the next fragment: 5 to
            // 20 over fragments 0 to 10 and 10 to 30 gives the pieces 5 to 10 and 10 to 20.
            for (size_t k = m; k < matches.size() && matches[k].start < fragmentEnd; ++k) {
                const int from = qMax(matches[k].start, fragmentStart);
                const int to = qMin(matches[k].end, fragmentEnd);
                if (from < to)
                    pieces.push_back({k, from, to, fragment.charFormat()});
            }
        }
    }
    return pieces;
}

// Merges only the link properties, so font and size stay. The earlier underline and colour are
// kept in properties of their own, because the link's look replaces them.
void mark(QTextDocument *document, const Piece &piece, const QString &href)
{
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(href);
    f.setProperty(RichTextProperty::DetectedLink, true);
    f.setProperty(RichTextProperty::UnderlineBeforeLink, piece.old.fontUnderline());
    // Stored only if the text had a colour of its own; a missing property means it had none.
    if (piece.old.foreground().style() != Qt::NoBrush)
        f.setProperty(RichTextProperty::ForegroundBeforeLink, piece.old.foreground());
    f.setFontUnderline(true);
    f.setForeground(QColor(0, 0, 255));
    QTextCursor cursor(document);
    cursor.setPosition(piece.from);
    cursor.setPosition(piece.to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(f);
}

} // namespace

bool isWebAddress(const QString &url)
{
    const QString lower = url.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
           || lower.startsWith(QLatin1String("ftp://")) || lower.startsWith(QLatin1String("mailto:"));
}

void markLinks(QTextDocument *document, int from)
{
    if (!document)
        return;
    // The lookbehind rejects a prefix in the middle of a word or right after "@", "." or "-". The
    // excluded code points end an address at an embedded object, a line break and a paragraph end,
    // as selectedText() delivers them.
    static const QRegularExpression address(
        QStringLiteral("(?<![\\w@.\\-])(https?://|ftp://|mailto:|www\\.)[^\\s<>\"\\x{FFFC}\\x{2028}\\x{2029}]+"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the new part is scanned, so appending to a long transcript stays cheap.
    QTextCursor cursor(document);
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less; an empty document gives 0.
    from = qBound(0, from, document->characterCount() - 1);
    cursor.setPosition(from);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString text = cursor.selectedText();
    std::vector<Match> matches;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype start = m.capturedStart();
        const qsizetype end = trimmedEnd(text, start, m.capturedEnd());
        const qsizetype prefix = m.capturedLength(1);
        QString href = text.sliced(start, end - start);
        if (href.size() <= prefix || href.sliced(prefix).count(u'/') == href.size() - prefix)
            continue; // a bare prefix is no address
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            href.prepend(QLatin1String("http://"));
        matches.push_back({from + int(start), from + int(end), href});
    }
    if (matches.empty())
        return;
    const std::vector<Piece> pieces = piecesOf(document, matches);
    cursor.beginEditBlock(); // one change for the layout and the undo stack
    for (size_t i = 0; i < pieces.size();) {
        const size_t match = pieces[i].match;
        // The first piece decides for its whole match. Marking a link again would save its own
        // blue and underline as the look before the link.
        const bool markedBefore = pieces[i].old.boolProperty(RichTextProperty::DetectedLink);
        for (; i < pieces.size() && pieces[i].match == match; ++i) {
            if (!markedBefore)
                mark(document, pieces[i], matches[match].href);
        }
    }
    cursor.endEditBlock();
}

} // namespace LinkDetector
