// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/transcript.h"
#include "client/history/transcriptsearch.h"
#include "client/history/ui/searchbar.h"
#include "platform/richtext/rtfwriter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// The bar over a transcript of 1000 lines, driven by keys as a user does.
class tst_SearchBar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typingCountsAndHighlights();
    void keysWalkThroughMatches_data();
    void keysWalkThroughMatches();
    void escapeClosesAndClears();
    void transcriptUnchanged();

private:
    QString counter() const { return m_host->findChild<QLabel *>(QStringLiteral("lblSearchCount"))->text(); }
    QLineEdit *field() const { return m_host->findChild<QLineEdit *>(QStringLiteral("txtSearch")); }
    // Counts the lines with at least one extra format in their layout. Highlights are looked for
    // there and not in the document's own character formats, so they can be shown without changing
    // the text.
    int decoratedLines() const
    {
        int n = 0;
        for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next())
            n += b.layout()->formats().isEmpty() ? 0 : 1;
        return n;
    }

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<TranscriptSearch> m_search;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host as a child widget. It dangles after cleanup() until the next init() sets it
    // again.
    SearchBar *m_bar = nullptr;
};

void tst_SearchBar::init()
{
    m_document = std::make_unique<QTextDocument>();
    m_transcript = std::make_unique<Transcript>(m_document.get());
    // 500 messages: 1000 lines, every tenth message names Herrn Müller.
    for (int i = 0; i < 500; ++i) {
        // True for 3, 13, 23 up to 493, which gives the 50 matches that the tests count.
        const QString text = i % 10 == 3 ? QStringLiteral("Nachricht %1 an Herrn Müller").arg(i)
                                         : QStringLiteral("Nachricht %1 über nichts").arg(i);
        m_transcript->showChatMessage(i % 2 ? QStringLiteral("Anna") : QStringLiteral("Bernd"),
                                      QStringLiteral("{\\rtf1\\ansi\\deff0{\\colortbl ;\\red0\\green0\\blue255;}\\cf1 ")
                                          + text + QStringLiteral("\\par}"),
                                      false, false);
    }
    // Two lines for each of the 500 messages, plus one block more, as even an empty document has
    // one.
    QCOMPARE(m_document->blockCount(), 1001);
    // Works on the same document as the view below, so what the search marks is what the view
    // shows.
    m_search = std::make_unique<TranscriptSearch>(m_document.get());
    m_host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_host.get());
    auto *view = new QTextBrowser(m_host.get());
    // The view does not take over the document; it stays with the test and has to outlive m_host.
    view->setDocument(m_document.get());
    layout->addWidget(view);
    m_bar = new SearchBar(m_search.get(), m_host.get());
    layout->addWidget(m_bar);
    // Starts hidden, so that the tests can tell that open() is what shows it.
    m_bar->hide();
    m_host->resize(600, 400);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void tst_SearchBar::cleanup()
{
    // Deletes the view and the bar first, as they use the document and the search. The search and
    // the transcript follow, and the document they work on goes last.
    m_host.reset();
    m_search.reset();
    m_transcript.reset();
    m_document.reset();
}

void tst_SearchBar::typingCountsAndHighlights()
{
    m_bar->open();
    QVERIFY(m_bar->isVisible());
    // Focus arrives through the event loop, so it is polled; the keys below are sent once the
    // field has it.
    QTRY_VERIFY(field()->hasFocus());
    QTest::keyClicks(field(), QStringLiteral("muller"));
    // Read straight after the keys, so the search must run while typing and not on a timer. It
    // starts at the last match, the newest line, and "muller" finds "Müller".
    QCOMPARE(counter(), QStringLiteral("50 von 50"));
    QCOMPARE(decoratedLines(), 50);
    // The field now holds "mullerx". Without matches the next button is disabled and no highlight
    // may be left over from the previous text.
    QTest::keyClicks(field(), QStringLiteral("x"));
    QCOMPARE(counter(), QStringLiteral("Keine Treffer"));
    QVERIFY(!m_host->findChild<QToolButton *>(QStringLiteral("cmdSearchNext"))->isEnabled());
    QCOMPARE(decoratedLines(), 0);
    QTest::keyClick(field(), Qt::Key_Backspace);
    // Back at "muller", the search starts again at the last match.
    QCOMPARE(counter(), QStringLiteral("50 von 50"));
    // "Müller" is the last word of its line, so a longer text must find nothing.
    QTest::keyClicks(field(), QStringLiteral(" kommt"));
    QCOMPARE(counter(), QStringLiteral("Keine Treffer"));
}

// Each row starts on match 50 of 50. One step forward wraps round to 1, one step back leads to 49.
void tst_SearchBar::keysWalkThroughMatches_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after");
    QTest::newRow("Enter: next, wraps") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("1 von 50");
    // The keypad's Enter has its own key code and comes with a modifier set, which must not be
    // taken for Shift.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("1 von 50");
    QTest::newRow("Shift+Enter: previous")
        << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QStringLiteral("49 von 50");
    QTest::newRow("Down: next") << int(Qt::Key_Down) << int(Qt::NoModifier) << QStringLiteral("1 von 50");
    QTest::newRow("Up: previous") << int(Qt::Key_Up) << int(Qt::NoModifier) << QStringLiteral("49 von 50");
}

void tst_SearchBar::keysWalkThroughMatches()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, after);
    m_bar->open();
    // Typed through the input method: QTest types only ASCII.
    field()->insert(QStringLiteral("MÜLLER"));
    QCOMPARE(counter(), QStringLiteral("50 von 50"));
    // Created after the text was entered, so it records only the move made by the key: exactly one
    // signal is expected.
    QSignalSpy moved(m_search.get(), &TranscriptSearch::currentMatchChanged);
    QTest::keyClick(field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(counter(), after);
    QCOMPARE(moved.size(), 1);
    // Taken from the search itself, to check that the counter, the signal and the search agree on
    // the same match.
    const TranscriptSearch::Match current = m_search->matches().at(m_search->currentIndex());
    QCOMPARE(moved.first().at(0).toInt(), current.position);
    QVERIFY(m_document->findBlock(current.position).text().contains(QStringLiteral("Müller")));
    // The keys stay in the bar: the field's text is unchanged.
    QCOMPARE(field()->text(), QStringLiteral("MÜLLER"));
}

void tst_SearchBar::escapeClosesAndClears()
{
    m_bar->open();
    field()->insert(QStringLiteral("müller"));
    QCOMPARE(decoratedLines(), 50);
    QSignalSpy closed(m_bar, &SearchBar::closed);
    QTest::keyClick(field(), Qt::Key_Escape);
    // One signal for one key press, not a second one for hiding the bar.
    QCOMPARE(closed.size(), 1);
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(decoratedLines(), 0);
    // The matches are gone as well, not just their highlights.
    QVERIFY(m_search->matches().isEmpty());
    // Opened again, the text is still there and searched again.
    m_bar->open();
    QCOMPARE(counter(), QStringLiteral("50 von 50"));
    // The kept text comes back selected, so typing replaces it.
    QCOMPARE(field()->selectedText(), QStringLiteral("müller"));
}

void tst_SearchBar::transcriptUnchanged()
{
    // The written form is the yardstick: it would show a highlight that had got into the
    // document's own formats.
    const QByteArray before = RtfWriter::write(*m_document);
    m_bar->open();
    QTest::keyClicks(field(), QStringLiteral("Herrn"));
    // From match 50 the first Enter wraps to 1, the fiftieth is back at 50 and the sixtieth stands
    // on 10, which is the counter expected below.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(counter(), QStringLiteral("10 von 50"));
    // Compared while the highlights are still showing, and once more after Escape has removed
    // them.
    QCOMPARE(RtfWriter::write(*m_document), before);
    QTest::keyClick(field(), Qt::Key_Escape);
    QCOMPARE(RtfWriter::write(*m_document), before);
    QCOMPARE(m_document->blockCount(), 1001);
}

QTEST_MAIN(tst_SearchBar)
#include "tst_searchbar.moc"
