// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historyreader.h"

#include "client/core/transcript.h"
#include "platform/richtext/rtfreader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <optional>

namespace {

// A header is taken apart from its end, so each mark carries its leading blank: cutting it off
// leaves the bare name with nothing to trim.
const QString HeaderEnd = QStringLiteral(" sagt:");
const QString AdminMark = QStringLiteral(" (Administrator)");
const QString PrivateMark = QStringLiteral(" (private Nachricht)");

// Without a set foreground the brush has the style NoBrush and its colour means nothing, so the
// style is tested too. The colour must match the transcript's grey exactly.
bool isGrey(const QTextCharFormat &format)
{
    return format.foreground().style() != Qt::NoBrush && format.foreground().color() == Transcript::grey();
}

/// The format the paragraph starts with (a header or notice is one run).
QTextCharFormat firstFormat(const QTextBlock &block)
{
    const QTextBlock::iterator it = block.begin();
    // An empty paragraph has no fragment to ask, so its block's character format stands in.
    return it.atEnd() ? block.charFormat() : it.fragment().charFormat();
}

/// The sender a header names, or nothing when the paragraph is no header.
std::optional<QString> headerSender(const HistoryParagraph &paragraph, const QString &text)
{
    // The size test turns away a bare " sagt:", which would name an empty sender.
    if (!text.endsWith(HeaderEnd) || text.size() == HeaderEnd.size())
        return std::nullopt;
    // The format tells a header from a message that happens to end in " sagt:"; bold text is ruled
    // out because notices are grey too.
    if (!paragraph.grey || paragraph.bold)
        return std::nullopt;
    QString sender = text.chopped(HeaderEnd.size());
    // The private mark stands last, so it must go first: "Anna (Administrator) (private
    // Nachricht)" becomes "Anna (Administrator)", then "Anna". In the other order the
    // administrator mark would not be at the end and would stay in the name.
    if (sender.endsWith(PrivateMark))
        sender.chop(PrivateMark.size());
    if (sender.endsWith(AdminMark))
        sender.chop(AdminMark.size());
    return sender;
}

bool isNotice(const HistoryParagraph &paragraph)
{
    return paragraph.grey && paragraph.bold && paragraph.italic;
}

/// A paragraph's characters as the search reads them: breaks and tabs as blanks.
QString searchText(QString text)
{
    for (QChar &c : text) {
        if (c == QChar::LineSeparator || c == u'\t' || c == QChar::Nbsp)
            c = u' ';
    }
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

} // namespace

// Pictures must become codes here, since searchText() later drops object characters. Neighbouring
// pictures of one format can share a fragment, so a fragment of length 3 adds its code three
// times.
QString HistoryReader::blockText(const QTextBlock &block) const
{
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            // One object character per picture in the fragment.
            const QString code = m_codes.codeFor(format.toImageFormat());
            for (qsizetype i = 0; i < fragment.length(); ++i)
                text += code;
        } else {
            text += fragment.text();
        }
    }
    return text;
}

// Works as a small state machine over m_sender: a header sets it, a notice clears it, and other
// paragraphs take it over. Paragraphs must therefore come in document order.
void HistoryReader::take(const HistoryParagraph &paragraph, QList<HistoryLine> *lines)
{
    static const QRegularExpression leadingTime(QStringLiteral("^\\[?(\\d{1,2}:\\d{2}(?::\\d{2})?)\\]?\\s+"));
    const QString text = searchText(paragraph.text);
    if (const std::optional<QString> sender = headerSender(paragraph, text)) {
        m_sender = *sender;
        return;
    }
    const bool notice = isNotice(paragraph);
    // This comes before the test for empty text, so even a blank paragraph in notice format ends
    // the sender's run.
    if (notice)
        m_sender.clear();
    // Also guarantees that front() below has a character to return.
    if (text.trimmed().isEmpty())
        return;
    HistoryLine line;
    line.block = paragraph.block;
    line.sender = notice ? QString() : m_sender;
    line.text = text.trimmed();
    // Most lines start with no time: the expression only runs where one may start.
    const QChar first = line.text.front();
    if (first == u'[' || first.isDigit()) {
        const QRegularExpressionMatch time = leadingTime.match(line.text);
        // "[14:05] Hallo" gives the time "14:05" and the text "Hallo". A line that is only "14:05"
        // has no blank after the time, so it stays as text.
        if (time.hasMatch() && time.capturedLength() < line.text.size()) {
            line.time = time.captured(1);
            line.text = line.text.mid(time.capturedLength());
        }
    }
    *lines << line;
}

QList<HistoryParagraph> HistoryReader::paragraphs(const QTextDocument &document, int firstBlock) const
{
    QList<HistoryParagraph> paragraphs;
    // Numbers count from the document's start, whatever firstBlock is. A firstBlock past the end
    // finds an invalid block and gives an empty list.
    for (QTextBlock block = document.findBlockByNumber(firstBlock); block.isValid(); block = block.next()) {
        HistoryParagraph paragraph;
        paragraph.block = block.blockNumber();
        paragraph.text = blockText(block);
        const QTextCharFormat format = firstFormat(block);
        paragraph.grey = isGrey(format);
        paragraph.bold = format.fontWeight() > QFont::Normal;
        paragraph.italic = format.fontItalic();
        paragraphs << paragraph;
    }
    return paragraphs;
}

QList<HistoryLine> HistoryReader::linesOf(const QList<HistoryParagraph> &paragraphs)
{
    QList<HistoryLine> lines;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // Stopping before take() keeps this paragraph's format from clearing the sender, which the
        // next call may still need.
        if (i == paragraphs.size() - 1 && searchText(paragraphs.at(i).text).isEmpty())
            break; // the empty paragraph a transcript ends with
        take(paragraphs.at(i), &lines);
    }
    return lines;
}

// Does not reset the sender, so a caller starting on another document calls reset() first.
QList<HistoryLine> HistoryReader::read(const QTextDocument &document, int firstBlock)
{
    return linesOf(paragraphs(document, firstBlock));
}

bool HistoryReader::readFile(const QString &path, QList<HistoryLine> *lines, QString *error, Method method)
{
    // Cleared before anything can fail, so a failed read leaves no lines and no sender of an
    // earlier file.
    lines->clear();
    reset();
    m_readByTextPass = false;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Die Verlaufsdatei \"%1\" kann nicht gelesen werden.").arg(name);
        return false;
    }
    // Checked before readAll(), so an oversized file is never loaded.
    if (file.size() > MaxFileBytes) {
        *error = QStringLiteral("Die Verlaufsdatei \"%1\" ist zu groß und wurde übersprungen.").arg(name);
        return false;
    }
    const QByteArray rtf = file.readAll();
    if (!RtfReader::isRtf(rtf.left(64))) {
        *error = QStringLiteral("Die Verlaufsdatei \"%1\" ist beschädigt und wurde übersprungen.").arg(name);
        return false;
    }
    QList<HistoryParagraph> paragraphs;
    // When the pass gives up, whatever it put into the list is ignored: read() below collects its
    // own paragraphs from the document.
    if (method == Method::TextPass
        && HistoryRtfText::paragraphs(QByteArrayView(rtf), m_codes, &paragraphs, &m_pictures)) {
        m_readByTextPass = true;
        *lines = linesOf(paragraphs);
        return true;
    }
    QTextDocument document;
    // Nothing is ever shown: no undo steps and no layout are made.
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    *lines = read(document);
    return true;
}
