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
        if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\''
            || c == u'"') {
            --end;
        } else if (c == u')') {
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

void markRange(QTextDocument *document, int start, int end, const QString &href)
{
    // The pieces are taken first: marking splits the fragments being walked.
    struct Piece {
        int from, to;
        QTextCharFormat old;
    };
    std::vector<Piece> pieces;
    const QTextBlock block = document->findBlock(start);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = qMax(start, fragment.position());
        const int to = qMin(end, fragment.position() + fragment.length());
        if (from < to)
            pieces.push_back({from, to, fragment.charFormat()});
    }
    for (const auto &[from, to, old] : pieces) {
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(href);
        f.setProperty(RichTextProperty::DetectedLink, true);
        f.setProperty(RichTextProperty::UnderlineBeforeLink, old.fontUnderline());
        if (old.foreground().style() != Qt::NoBrush)
            f.setProperty(RichTextProperty::ForegroundBeforeLink, old.foreground());
        f.setFontUnderline(true);
        f.setForeground(QColor(0, 0, 255));
        QTextCursor cursor(document);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(f);
    }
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
    static const QRegularExpression address(
        QStringLiteral("(?<![\\w@.\\-])(?:https?://|ftp://|mailto:|www\\.)[^\\s<>\"\\x{FFFC}\\x{2028}\\x{2029}]+"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the new part is scanned, so appending to a long transcript stays cheap.
    QTextCursor cursor(document);
    from = qBound(0, from, document->characterCount() - 1);
    cursor.setPosition(from);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString text = cursor.selectedText();
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype start = m.capturedStart();
        const qsizetype end = trimmedEnd(text, start, m.capturedEnd());
        QString href = text.sliced(start, end - start);
        const qsizetype prefix = href.indexOf(u':') >= 0 && !href.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
            ? href.indexOf(u':') + 1
            : 4;
        if (href.size() <= prefix || href.sliced(prefix).count(u'/') == href.size() - prefix)
            continue; // a bare prefix is no address
        QTextCursor probe(document);
        probe.setPosition(from + int(start) + 1); // the format of the first character
        if (probe.charFormat().boolProperty(RichTextProperty::DetectedLink))
            continue; // marked before
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            href.prepend(QLatin1String("http://"));
        markRange(document, from + int(start), from + int(end), href);
    }
}

} // namespace LinkDetector
