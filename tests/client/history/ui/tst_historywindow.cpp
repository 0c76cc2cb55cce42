// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/transcript.h"
#include "client/history/historyindex.h"
#include "client/history/transcriptsearch.h"
#include "client/history/ui/historywindows.h"
#include "tests/client/history/historydays.h"
#include "tests/client/history/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

// The history window as the program opens it, on a folder of generated days: three
// date formats, a broken file, a day far larger than the others.
class tst_HistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Qt Test runs these slots in the order they are declared, and they share one history folder
    // and one index file on disk. The order matters: the rebuild test expects an index left by an
    // earlier test, and the deletion test removes a day that the others count on, so it comes
    // last.
    void resultsFromThreeDays();
    void hugeDayShowsTheNewestHits();
    void openingAHitShowsItsDay();
    void messageReceivedWhileOpenIsFound();
    void rebuiltAfterTheIndexWasDeleted();
    void deletingADayAsksFirst();

private:
    void startControllerAndWindow();
    // Looked up by object name on each call, so it needs an open window:
    // startControllerAndWindow() has to run first.
    QTreeWidget *list() const
    {
        return m_windows->window()->findChild<QTreeWidget *>(QStringLiteral("lstHistoryResults"));
    }
    // Gives one ISO date per hit, in the order shown and with repeats kept. A single comparison
    // with a list of dates therefore checks the number of hits, their days and their order.
    QStringList shownDays() const
    {
        QStringList days;
        for (const HistoryHit &hit : m_windows->window()->shownHits())
            days << hit.day.toString(Qt::ISODate);
        return days;
    }
    // Lives as long as the test object and removes its folder when destroyed, so day files and
    // index carry over from one test to the next.
    QTemporaryDir m_dir;
    QString m_history;
    QString m_indexPath;
    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<HistoryWindows> m_windows;
};

void tst_HistoryWindow::initTestCase()
{
    // Fixes the default locale, so that text formatted through it does not depend on the machine
    // running the test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_dir.isValid());
    m_history = m_dir.filePath(QStringLiteral("history"));
    // Only the history folder is created below. The cache folder is left to the program, and the
    // rebuild test checks that the index file really appears there.
    m_indexPath = m_dir.filePath(QStringLiteral("cache/history.sqlite"));
    QVERIFY(QDir().mkpath(m_history));
    SmilieTable smilies;
    smilies.loadSmilieTable(QStringLiteral(ZW_SOURCE_DIR "/data"));
    const QTime evening(20, 15);
    // This name can be read two ways: day first it is 2 December, month first 12 February. The
    // tests expect 2026-12-02, so the day-first reading has to win.
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("02.12.2026"),
                                  {{QStringLiteral("Anna"), QStringLiteral("Wer kennt den Bäcker Müller? :)")},
                                   {QStringLiteral("Bernd"), QStringLiteral("Ja, gleich am Markt")}},
                                  QDateTime(QDate(2026, 12, 2), evening), &smilies));
    // There is no month 15, so this name can only be month first. MULLER, in capitals and without
    // the umlaut, must still be found by a search for "müller"; the second message has no sender.
    QVERIFY(HistoryDays::writeDay(m_history, QStringLiteral("12.15.2026"),
                                  {{QStringLiteral("Carla"), QStringLiteral("Bei MULLER gibt es Stollen")},
                                   {QString(), QStringLiteral("Bernd hat Carla gekicked!")}},
                                  QDateTime(QDate(2026, 12, 15), evening)));
    QList<HistoryDays::Message> many;
    // Numbers run from 0 to 5999, with Emil on the even and Dora on the odd lines. Each line holds
    // "Sammelband" for the prefix search and "den Bäcker" without a following Müller, so that the
    // phrase search has 6000 near misses to pass over.
    for (int i = 0; i < 6000; ++i)
        many.append({i % 2 ? QStringLiteral("Dora") : QStringLiteral("Emil"),
                     QStringLiteral("Zeile %1 aus dem Sammelband, ganz ohne den Bäcker").arg(i)});
    // The one line of this day that matches "müller". It stands at the very end, so that showing
    // it needs a long scroll.
    many.append({QStringLiteral("Dora"), QStringLiteral("und zuletzt noch einmal muller")});
    QVERIFY(
        HistoryDays::writeDay(m_history, QStringLiteral("2026-12-20"), many, QDateTime(QDate(2026, 12, 20), evening)));
    QFile broken(m_history + QStringLiteral("/21.12.2026.rtf"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The length is passed because the content starts with zero bytes; without it QByteArray would
    // stop at the first one and the file would be empty. The file is closed, and so flushed, when
    // broken goes out of scope.
    broken.write(QByteArray("\0\0\0kaputt Müller", 16));
}

void tst_HistoryWindow::init()
{
    m_document = std::make_unique<QTextDocument>();
    m_transcript = std::make_unique<Transcript>(m_document.get());
}

void tst_HistoryWindow::cleanup()
{
    // Users go before what they use: the windows were given a raw pointer to the transcript, and
    // the transcript one to the document.
    m_windows.reset();
    m_transcript.reset();
    m_document.reset();
}

void tst_HistoryWindow::startControllerAndWindow()
{
    HistoryWindows::Context c;
    // A plain pointer: the test keeps ownership, which is why cleanup() destroys the windows
    // before the transcript.
    c.transcript = m_transcript.get();
    c.historyFolder = m_history;
    c.indexPath = m_indexPath;
    c.saveHistory = [] { return true; };
    // As the program fills it: the emoticon table's codes and pictures.
    SmilieTable smilies;
    smilies.loadSmilieTable(QStringLiteral(ZW_SOURCE_DIR "/data"));
    for (int i = 0; i < SmilieTable::Count; ++i)
        c.emoticons.add(smilies.entry(i).code, smilies.entry(i).pictureRtf);
    // The context is moved from here, so c must not be used afterwards.
    m_windows = std::make_unique<HistoryWindows>(std::move(c));
    m_windows->start();
    m_windows->showHistoryWindow();
    QVERIFY(m_windows->window());
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->window()));
    // Searches start from a ready index. The first start has more than 6000 messages to read in,
    // hence 30 seconds instead of the 5 that QTRY_COMPARE allows by default.
    QTRY_COMPARE_WITH_TIMEOUT(m_windows->index().state(), HistoryIndex::State::Ready, 30000);
}

void tst_HistoryWindow::resultsFromThreeDays()
{
    startControllerAndWindow();
    HistoryWindow *window = m_windows->window();
    // One spelling has to find Müller, MULLER and muller, so neither case nor umlaut may count.
    // The days are expected newest first, whatever date format their file names use.
    window->searchFor(QStringLiteral("müller"));
    QTRY_COMPARE(shownDays(), (QStringList{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-15"),
                                           QStringLiteral("2026-12-02")}));
    // Column 0 holds the day, column 2 the sender and column 3 the message text. The day is shown
    // in German form although this file's name is written year first.
    QCOMPARE(list()->topLevelItem(0)->text(0), QStringLiteral("20.12.2026"));
    QCOMPARE(list()->topLevelItem(1)->text(2), QStringLiteral("Carla"));
    // This day was written with the emoticon table, and the hit still has to show the typed code
    // ":)".
    QCOMPARE(list()->topLevelItem(2)->text(3), QStringLiteral("Wer kennt den Bäcker Müller? :)"));
    // Exactly three: the broken file also contains the start of the searched name but must add no
    // hit, just the notice checked below.
    QCOMPARE(window->statusText(), QStringLiteral("3 Treffer."));
    const auto *notices = window->findChild<QLabel *>(QStringLiteral("lblHistoryNotices"));
    QVERIFY(notices->isVisible());
    QCOMPARE(notices->text(),
             QStringLiteral("Die Verlaufsdatei \"21.12.2026.rtf\" ist beschädigt und wurde übersprungen."));
    HistoryDays::screenshot(window, "history-window");
}

void tst_HistoryWindow::hugeDayShowsTheNewestHits()
{
    startControllerAndWindow();
    // The star searches by word beginning, so "Sammel*" matches "Sammelband" in 6000 lines, far
    // above the limit on shown hits.
    m_windows->window()->searchFor(QStringLiteral("Sammel*"));
    QTRY_COMPARE(m_windows->window()->shownHits().size(), HistoryIndex::HitLimit);
    QCOMPARE(m_windows->window()->statusText(), QStringLiteral("Die neuesten 500 Treffer."));
    QCOMPARE(list()->topLevelItem(0)->text(3), QStringLiteral("Zeile 5999 aus dem Sammelband, ganz ohne den Bäcker"));
    // Quotes ask for the words next to each other in this order. The 6000 lines with "den Bäcker"
    // drop out, which leaves the one message of 2 December.
    m_windows->window()->searchFor(QStringLiteral("\"den Bäcker Müller\""));
    QTRY_COMPARE(shownDays(), QStringList{QStringLiteral("2026-12-02")});
}

void tst_HistoryWindow::openingAHitShowsItsDay()
{
    startControllerAndWindow();
    m_windows->window()->searchFor(QStringLiteral("muller"));
    QTRY_COMPARE(shownDays().size(), 3);
    // Hits and rows have the same order, so this copy describes the row opened below: the last
    // line of the long day.
    const HistoryHit hit = m_windows->window()->shownHits().first();
    list()->setFocus();
    list()->setCurrentItem(list()->topLevelItem(0));
    // Return acts on the current item, so focus and current row are set before the key is sent.
    QTest::keyClick(list(), Qt::Key_Return);
    QTRY_VERIFY(m_windows->viewer());
    HistoryViewer *viewer = m_windows->viewer();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Verlauf vom 20.12.2026"));
    // hit.block is a block number in the document the viewer shows, not a character position; the
    // next check looks the line up with it.
    QCOMPARE(viewer->shownBlock(), hit.block);
    QCOMPARE(viewer->document()->findBlockByNumber(hit.block).text(), QStringLiteral("und zuletzt noch einmal muller"));
    // The line is in view, far down in the long day, and its word is the current match.
    auto *view = viewer->findChild<QTextBrowser *>(QStringLiteral("RTBHistory"));
    // Polled, as the scroll position may settle only after the long document has been laid out.
    QTRY_VERIFY(view->verticalScrollBar()->value() > 0);
    // cursorRect() is relative to the viewport. A negative top or a bottom beyond the viewport's
    // height would mean that the line is scrolled out of view.
    const QRect shown = view->cursorRect();
    QVERIFY(shown.top() >= 0 && shown.bottom() <= view->viewport()->height());
    const TranscriptSearch &search = viewer->search();
    QVERIFY(search.currentIndex() >= 0);
    // A match stores a character position, so it is turned into a block number before it can be
    // compared with the hit.
    QCOMPARE(viewer->document()->findBlock(search.matches().at(search.currentIndex()).position).blockNumber(),
             hit.block);
}

void tst_HistoryWindow::messageReceivedWhileOpenIsFound()
{
    startControllerAndWindow();
    HistoryWindow *window = m_windows->window();
    window->searchFor(QStringLiteral("Weihnachtsmarkt"));
    // Waiting for the empty result makes sure the search was answered before the message arrives.
    // The hit below can then only come from the new message.
    QTRY_COMPARE(window->statusText(), QStringLiteral("Keine Treffer."));
    m_transcript->showChatMessage(QStringLiteral("Emil"),
                                  HistoryDays::body(QStringLiteral("Gehen wir heute zum Weihnachtsmarkt?")), false,
                                  false);
    // No second searchFor() is made: the window has to refresh the standing search by itself when
    // the transcript grows.
    QTRY_COMPARE(window->shownHits().size(), 1);
    const HistoryHit hit = window->shownHits().first();
    QCOMPARE(hit.sender, QStringLiteral("Emil"));
    QCOMPARE(hit.day, QDate::currentDate());
    // A hit from the running transcript carries no file name.
    QCOMPARE(hit.fileName, QString());
    // Called directly instead of through the list, and the viewer is checked without waiting, so
    // for such a hit it must exist by the time openHit() returns.
    m_windows->openHit(hit, QStringLiteral("Weihnachtsmarkt"));
    QVERIFY(m_windows->viewer());
    QCOMPARE(m_windows->viewer()->document()->findBlockByNumber(hit.block).text(),
             QStringLiteral("Gehen wir heute zum Weihnachtsmarkt?"));
}

void tst_HistoryWindow::rebuiltAfterTheIndexWasDeleted()
{
    // Relies on an earlier test having built the index; otherwise there would be nothing to
    // delete.
    QVERIFY(QFile::exists(m_indexPath));
    QVERIFY(QFile::remove(m_indexPath));
    // SQLite's side files belong to the deleted database and must not be left beside the new one.
    // They may not exist, so the results are not checked.
    QFile::remove(m_indexPath + QStringLiteral("-wal"));
    QFile::remove(m_indexPath + QStringLiteral("-shm"));
    startControllerAndWindow();
    QVERIFY(QFile::exists(m_indexPath));
    m_windows->window()->searchFor(QStringLiteral("müller"));
    // The same three hits as before, now rebuilt from the day files alone.
    QTRY_COMPARE(shownDays().size(), 3);
}

void tst_HistoryWindow::deletingADayAsksFirst()
{
    startControllerAndWindow();
    HistoryWindow *window = m_windows->window();
    window->searchFor(QStringLiteral("müller"));
    QTRY_COMPARE(shownDays().size(), 3);
    // Asks to delete the day in row 1 and answers the question with yes or no. The list must show
    // the three "müller" hits when this is called, because only then is row 1 the 15th of
    // December.
    auto chooseDelete = [this](bool yes) {
        const QRect place = list()->visualItemRect(list()->topLevelItem(1));
        // Emits the list's signal in place of a right click. Both the item's rectangle and the
        // signal's position are in viewport coordinates.
        emit list()->customContextMenuRequested(place.center());
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = m_windows->window()->findChild<QMenu *>()) && menu->isVisible());
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("mnuDeleteDay"));
        QVERIFY(remove);
        QCOMPARE(remove->text(), QStringLiteral("Verlauf vom 15.12.2026 löschen …"));
        // Triggering the action in code does not close the popup, so it is closed by hand.
        remove->trigger();
        menu->close();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = m_windows->window()->findChild<QMessageBox *>(QStringLiteral("msgDeleteDay")))
                    && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Soll der Verlauf vom 15.12.2026 endgültig gelöscht werden?"));
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        // Waits until the box is gone, since a later call looks for it under the same name and
        // could find the old one.
        QTRY_VERIFY(!m_windows->window()->findChild<QMessageBox *>(QStringLiteral("msgDeleteDay")));
    };
    // Set up before the first answer, so that a deletion after "No" would be recorded too.
    QSignalSpy deleted(&m_windows->index(), &HistoryIndex::dayDeleted);
    chooseDelete(false);
    // A search runs on the index's thread after anything asked before it.
    window->searchFor(QStringLiteral("Stollen"));
    // "Stollen" occurs only in Carla's message, so this hit proves that the day is still in the
    // index.
    QTRY_COMPARE(shownDays(), QStringList{QStringLiteral("2026-12-15")});
    QCOMPARE(deleted.size(), 0);
    QVERIFY(QFile::exists(m_history + QStringLiteral("/12.15.2026.rtf")));
    // Brings back the three rows that chooseDelete() needs.
    window->searchFor(QStringLiteral("müller"));
    QTRY_COMPARE(shownDays().size(), 3);
    chooseDelete(true);
    QVERIFY(deleted.wait(5000));
    QVERIFY(!QFile::exists(m_history + QStringLiteral("/12.15.2026.rtf")));
    // No new search is made: the window has to drop the deleted day's hit from the list itself.
    QTRY_COMPARE(shownDays(), (QStringList{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-02")}));
}

QTEST_MAIN(tst_HistoryWindow)
#include "tst_historywindow.moc"
