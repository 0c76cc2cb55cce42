// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/transcript.h"
#include "client/history/textfold.h"
#include "client/history/transcriptsearch.h"
#include "platform/richtext/rtfwriter.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

// Runs TranscriptSearch over a small transcript and checks matches, counter text, stepping and
// highlights. init builds the document anew before each test, with four matches for "muller", and
// each test attaches its own search to it. Highlights are read from the text layout of a block,
// which is separate from the document's content, so saving and the modified flag must not notice
// them. Updates after the document grows arrive through the event loop, so those checks wait.
class tst_TranscriptSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void findsIgnoringCaseAndAccents();
    void nextAndPreviousWrap();
    void highlightsLeaveTheDocumentAlone();
    void growingDocumentIsSearchedAgain();
    void emptyTextClears();

private:
    // The layout decorations of the line holding `position`.
    QList<QTextLayout::FormatRange> decorations(int position) const
    {
        return m_document->findBlock(position).layout()->formats();
    }

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Transcript> m_transcript;
};

void tst_TranscriptSearch::init()
{
    m_document = std::make_unique<QTextDocument>();
    m_transcript = std::make_unique<Transcript>(m_document.get());
    // The folded "muller" occurs once in block 0, twice in block 1, not in block 2 and once in
    // block 3, where \'fc is the "ü". The tests below count on this order.
    m_transcript->appendTranscriptLine(QStringLiteral("Herr Müller kommt"), Qt::black, false, false);
    m_transcript->appendTranscriptLine(QStringLiteral("MULLER und muller"), Qt::black, true, false);
    m_transcript->appendTranscriptLine(QStringLiteral("nichts hier"), Qt::black, false, true);
    m_transcript->appendTranscriptLine(QStringLiteral("{\\rtf1\\ansi Frau M\\'fcller {\\b fett}}"), Qt::black, false,
                                       false);
}

void tst_TranscriptSearch::findsIgnoringCaseAndAccents()
{
    TranscriptSearch search(m_document.get());
    QSignalSpy moved(&search, &TranscriptSearch::currentMatchChanged);
    search.setText(QStringLiteral("muller"));
    const QString plain = m_document->toPlainText();
    QCOMPARE(search.matches().size(), 4);
    // Positions and lengths refer to the original text, so each piece is cut from there and folded
    // only for the comparison.
    for (const TranscriptSearch::Match &m : search.matches())
        QCOMPARE(TextFold::fold(plain.mid(m.position, m.length)), QStringLiteral("muller"));
    // The newest match is current: the one at the end the view shows.
    QCOMPARE(search.currentIndex(), 3);
    QCOMPARE(search.counterText(), QStringLiteral("4 von 4"));
    // One setText moves the current match once; the signal carries its position in the document,
    // not its index.
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().at(0).toInt(), search.matches().last().position);

    // The search text is folded too, and a match may run across a space. Only "Müller kommt" in
    // the first line fits.
    search.setText(QStringLiteral("MÜLLER KOMMT"));
    QCOMPARE(search.matches().size(), 1);
    QCOMPARE(search.counterText(), QStringLiteral("1 von 1"));
    search.setText(QStringLiteral("Maier"));
    QCOMPARE(search.counterText(), QStringLiteral("Keine Treffer"));
    QCOMPARE(search.currentIndex(), -1);
}

void tst_TranscriptSearch::nextAndPreviousWrap()
{
    TranscriptSearch search(m_document.get());
    search.setText(QStringLiteral("müller"));
    QCOMPARE(search.currentIndex(), 3);
    // From the last match, index 3, the next one is index 0; the counter shows the index plus one.
    search.next();
    QCOMPARE(search.currentIndex(), 0);
    QCOMPARE(search.counterText(), QStringLiteral("1 von 4"));
    search.next();
    QCOMPARE(search.currentIndex(), 1);
    search.previous();
    // The first call goes from 1 to 0, the second wraps from 0 to 3.
    search.previous();
    QCOMPARE(search.currentIndex(), 3);
    // Narrowing the text keeps the place: the first match at or after it.
    search.previous();
    search.previous();
    QCOMPARE(search.currentIndex(), 1);
    // "müll" begins at the same positions as "müller", so the match at the current place is again
    // index 1. A fresh search would have gone to the newest, index 3.
    search.setText(QStringLiteral("müll"));
    QCOMPARE(search.currentIndex(), 1);
}

void tst_TranscriptSearch::highlightsLeaveTheDocumentAlone()
{
    // Taken before a search exists, as the state that has to hold both during the search and after
    // it is gone.
    const QByteArray rtfBefore = RtfWriter::write(*m_document);
    const QString htmlBefore = m_document->toHtml();
    const bool modifiedBefore = m_document->isModified();
    {
        TranscriptSearch search(m_document.get());
        search.setText(QStringLiteral("muller"));
        // Goes from the newest match to index 0 in the first line, so the current match and the
        // one at index 1 lie in different blocks.
        search.next();
        const TranscriptSearch::Match current = search.matches().at(search.currentIndex());
        const TranscriptSearch::Match other = search.matches().at(1);
        // Lets the event loop run until the highlight is there, as it need not be set when next()
        // returns.
        QTRY_VERIFY(!decorations(current.position).isEmpty());
        const QList<QTextLayout::FormatRange> first = decorations(current.position);
        QCOMPARE(first.size(), 1);
        // A layout range counts from the start of its block, while a match counts from the start
        // of the document.
        QCOMPARE(first.first().start, current.position - m_document->findBlock(current.position).position());
        QCOMPARE(first.first().length, 6);
        QCOMPARE(first.first().format.background().color(), TranscriptSearch::currentColour());
        const QList<QTextLayout::FormatRange> second = decorations(other.position);
        // The second line holds both "MULLER" and "muller", each with a range of its own in the
        // ordinary match colour.
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.first().format.background().color(), TranscriptSearch::matchColour());
        QVERIFY(decorations(m_document->findBlockByNumber(2).position()).isEmpty());
        QCOMPARE(RtfWriter::write(*m_document), rtfBefore);
        QCOMPARE(m_document->toHtml(), htmlBefore);
        QCOMPARE(m_document->isModified(), modifiedBefore);
        search.clear();
        // Checked without waiting: clear() has to remove the highlights before it returns.
        QVERIFY(decorations(current.position).isEmpty());
    }
    QCOMPARE(RtfWriter::write(*m_document), rtfBefore);
}

void tst_TranscriptSearch::growingDocumentIsSearchedAgain()
{
    TranscriptSearch search(m_document.get());
    search.setText(QStringLiteral("muller"));
    // Moves away from the newest match to index 0, so that the check below can tell keeping the
    // place from jumping to the end.
    search.next();
    QSignalSpy changed(&search, &TranscriptSearch::changed);
    m_transcript->showChatMessage(QStringLiteral("Anna"), QStringLiteral("Grüße an Müller"), false, false);
    // wait() only counts a signal sent while it runs, so the new search has to come from the event
    // loop and not from within showChatMessage.
    QVERIFY(changed.wait(2000));
    QCOMPARE(search.matches().size(), 5);
    // The place stays where the user left it.
    QCOMPARE(search.currentIndex(), 0);
    QCOMPARE(search.counterText(), QStringLiteral("1 von 5"));
    // The new line is highlighted too.
    QTRY_VERIFY(!decorations(search.matches().last().position).isEmpty());
}

void tst_TranscriptSearch::emptyTextClears()
{
    TranscriptSearch search(m_document.get());
    search.setText(QStringLiteral("muller"));
    search.setText(QString());
    QVERIFY(search.matches().isEmpty());
    // Empty text gives an empty counter, unlike a text without matches, which gives "Keine
    // Treffer".
    QCOMPARE(search.counterText(), QString());
    // Stepping with no matches has to leave the index at -1 and must not wrap into an empty list.
    search.next();
    search.previous();
    QCOMPARE(search.currentIndex(), -1);
}

QTEST_MAIN(tst_TranscriptSearch)
#include "tst_transcriptsearch.moc"
