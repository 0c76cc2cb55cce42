// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/transcriptsearch.h"

#include "client/history/textfold.h"

#include <QAbstractTextDocumentLayout>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

/// Paints the matches of its search into the layout of each line it is asked for;
/// the document's formats stay untouched.
class TranscriptHighlighter : public QSyntaxHighlighter
{
public:
    TranscriptHighlighter(TranscriptSearch *search, QTextDocument *document)
        : QSyntaxHighlighter(document), m_search(search)
    {
        m_match.setBackground(TranscriptSearch::matchColour());
        m_current.setBackground(TranscriptSearch::currentColour());
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const QString &needle = m_search->m_folded;
        if (needle.isEmpty())
            return;
        const int blockStart = currentBlock().position();
        const int current = m_search->m_current >= 0 ? m_search->m_matches.at(m_search->m_current).position : -1;
        for (const qsizetype at : TextFold::findAll(TextFold::fold(text), needle))
            setFormat(int(at), int(needle.size()), blockStart + int(at) == current ? m_current : m_match);
    }

private:
    TranscriptSearch *m_search;
    QTextCharFormat m_match;
    QTextCharFormat m_current;
};

TranscriptSearch::TranscriptSearch(QTextDocument *document, QObject *parent)
    : QObject(parent), m_document(document), m_highlighter(new TranscriptHighlighter(this, document))
{
    m_again.setSingleShot(true);
    m_again.setInterval(0);
    connect(&m_again, &QTimer::timeout, this, [this] {
        const int before = m_current;
        findAll();
        emit changed();
        if (m_current != before && m_current >= 0)
            emit currentMatchChanged(m_matches.at(m_current).position, m_matches.at(m_current).length);
    });
    // A document reports its changes only once it has a layout (a view gives it one).
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &TranscriptSearch::onContentsChange);
}

// The highlighter belongs to the document's children as well; it goes first, while
// the search it reads still exists.
TranscriptSearch::~TranscriptSearch()
{
    delete m_highlighter.data();
}

QString TranscriptSearch::counterText() const
{
    if (m_folded.isEmpty())
        return QString();
    if (m_matches.isEmpty())
        return QStringLiteral("Keine Treffer");
    return QStringLiteral("%1 von %2").arg(m_current + 1).arg(m_matches.size());
}

void TranscriptSearch::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_folded = TextFold::fold(text);
    findAll();
    // Lines that lost or gained matches are painted again; unchanged ones are not
    // laid out anew.
    m_highlighter->rehighlight();
    emit changed();
    if (m_current >= 0)
        emit currentMatchChanged(m_matches.at(m_current).position, m_matches.at(m_current).length);
}

void TranscriptSearch::findAll()
{
    const int previous = m_current >= 0 ? m_matches.at(m_current).position : -1;
    m_matches.clear();
    m_current = -1;
    if (m_folded.isEmpty())
        return;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QString folded = TextFold::fold(block.text());
        for (const qsizetype at : TextFold::findAll(folded, m_folded))
            m_matches.append(Match{block.position() + int(at), int(m_folded.size())});
    }
    if (m_matches.isEmpty())
        return;
    // Where the search stood, or else the newest match, at the end the view shows.
    const auto at = std::find_if(m_matches.cbegin(), m_matches.cend(),
                                 [previous](const Match &m) { return m.position >= previous; });
    m_current = previous >= 0 && at != m_matches.cend() ? int(at - m_matches.cbegin()) : int(m_matches.size()) - 1;
}

void TranscriptSearch::onContentsChange(int, int removed, int added)
{
    // The highlighter's own repaints report a change of equal lengths.
    if (removed != added && !m_folded.isEmpty())
        m_again.start();
}

void TranscriptSearch::next()
{
    if (!m_matches.isEmpty())
        moveTo((m_current + 1) % int(m_matches.size()));
}

void TranscriptSearch::previous()
{
    if (!m_matches.isEmpty())
        moveTo((m_current - 1 + int(m_matches.size())) % int(m_matches.size()));
}

void TranscriptSearch::setCurrentIndex(int index)
{
    if (index >= 0 && index < m_matches.size())
        moveTo(index);
}

void TranscriptSearch::moveTo(int index)
{
    const int before = m_current;
    m_current = index;
    rehighlightMatch(before);
    rehighlightMatch(m_current);
    emit changed();
    emit currentMatchChanged(m_matches.at(m_current).position, m_matches.at(m_current).length);
}

void TranscriptSearch::rehighlightMatch(int index)
{
    if (index < 0 || index >= m_matches.size())
        return;
    const QTextBlock block = m_document->findBlock(m_matches.at(index).position);
    if (block.isValid())
        m_highlighter->rehighlightBlock(block);
}
