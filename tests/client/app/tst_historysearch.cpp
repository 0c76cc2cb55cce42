// SPDX-License-Identifier: GPL-3.0-or-later
// Finding things again as ClientApp wires it (offscreen): Ctrl+F in the main window
// opens the bar above the input box, "Verlauf durchsuchen…" the history window over
// the program folder's history, which finds what the transcript shows meanwhile.
#include "client/app/clientapp.h"
#include "client/core/clienthelpers.h"
#include "client/core/transcript.h"
#include "client/core/ui/mainwindow.h"
#include "client/history/historyindex.h"
#include "client/history/ui/historywindows.h"
#include "tests/client/history/historydays.h"
#include "tests/client/history/screenshot.h"
#include "tests/support/privatesettingsmain.h"
#include "tests/support/programfolder.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>

// Runs the two ways of searching against a complete ClientApp on a throwaway program folder.
// Before each test, init() empties the settings, builds a new folder and writes two history days
// into it, and the app built afterwards reads them. The lines hold "Müller" twice today and
// "Muller" once 40 days ago, so a search for "muller" has a known result in each place: 2 in the
// transcript, 3 in the history window. startWithoutLogin() has to come first in a test, since it
// starts the app and gets the login dialog out of the way.
class tst_HistorySearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void searchBarAboveTheInputBox();
    void historyWindowFindsOldAndNewLines();

private:
    // Needs the folder made by init(). The other options keep their defaults, as no test here
    // connects to a server.
    ClientApp::Options options() const
    {
        ClientApp::Options o;
        o.programFolder = m_folder->path();
        return o;
    }
    void startWithoutLogin(ClientApp &app)
    {
        app.start();
        QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
        // The login waits; the window is used meanwhile.
        app.connectDialog()->hide();
        // Shortcuts and keyboard focus work only in the active window, so Ctrl+F would go nowhere
        // without this.
        QApplication::setActiveWindow(&app.window());
        QVERIFY(QTest::qWaitForWindowActive(&app.window()));
    }
    // Replaced in init(), so no test sees the history another one wrote.
    std::unique_ptr<TestProgramFolder> m_folder;
};

void tst_HistorySearch::init()
{
    // Fixes the locale, so that texts depending on it come out the same on a machine set to
    // another language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QSettings store(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    store.clear();
    // The switch is stored as text, not as a bool. It is set before the app exists, which reads
    // the history at start.
    store.setValue(QStringLiteral("Options/SaveHistory"), QStringLiteral("true"));
    store.sync();
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->copyData());
    const QString history = m_folder->filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(history));
    const QDate today = QDate::currentDate();
    QVERIFY(HistoryDays::writeDay(history, ClientHelpers::dateFileName(today),
                                  {{QStringLiteral("Anna"), QStringLiteral("Kommt Herr Müller heute?")},
                                   {QStringLiteral("Bernd"), QStringLiteral("Müller kommt morgen")}}));
    // Old enough to be absent from the transcript, which loads today's lines. The time handed over
    // is 20 * 3600 seconds into that day, 20:00 unless the clocks change.
    const QDate older = today.addDays(-40);
    QVERIFY(HistoryDays::writeDay(history, older.toString(Qt::ISODate),
                                  {{QStringLiteral("Carla"), QStringLiteral("Die Rechnung von Muller ist da")}},
                                  older.startOfDay().addSecs(20 * 3600)));
}

void tst_HistorySearch::searchBarAboveTheInputBox()
{
    ClientApp app(options());
    startWithoutLogin(app);
    MainWindow &window = app.window();
    auto *search = window.findChild<QAction *>(QStringLiteral("mnuSearch"));
    QVERIFY(search);
    // The menus add Alt mnemonics; the caption itself stays.
    QCOMPARE(search->text().remove(u'&'), QStringLiteral("Suchen…"));
    QCOMPARE(search->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("mnuSearchHistory"))->text().remove(u'&'),
             QStringLiteral("Verlauf durchsuchen…"));

    auto *chat = window.findChild<QTextBrowser *>(QStringLiteral("RTBChat"));
    auto *message = window.findChild<QWidget *>(QStringLiteral("RTBMessage"));
    // Kept for two comparisons: the open bar takes its room from the bottom of the transcript,
    // leaving the top edge in place, and closing it gives exactly this rectangle back.
    const QRect chatBefore = chat->geometry();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    auto *bar = window.findChild<QWidget *>(QStringLiteral("searchBar"));
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(chat->geometry().bottom() < bar->geometry().top());
    QVERIFY(bar->geometry().bottom() < message->geometry().top());
    QCOMPARE(chat->geometry().top(), chatBefore.top());
    auto *field = bar->findChild<QLineEdit *>(QStringLiteral("txtSearch"));
    QTRY_VERIFY(field->hasFocus());
    // Typed in lower case and without the umlaut, yet it has to match "Müller" in both of today's
    // lines.
    QTest::keyClicks(field, QStringLiteral("muller"));
    // Today's history, loaded into the transcript at start.
    QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("lblSearchCount"))->text(), QStringLiteral("2 von 2"));
    HistoryDays::screenshot(&window, "search-bar");
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(chat->geometry(), chatBefore);
}

void tst_HistorySearch::historyWindowFindsOldAndNewLines()
{
    ClientApp app(options());
    startWithoutLogin(app);
    app.window().findChild<QAction *>(QStringLiteral("mnuSearchHistory"))->trigger();
    HistoryWindow *window = app.history().window();
    QVERIFY(window);
    // The index gets ready while the event loop runs, hence the wait with a generous limit of 20
    // seconds before the search.
    QTRY_COMPARE_WITH_TIMEOUT(app.history().index().state(), HistoryIndex::State::Ready, 20000);
    window->searchFor(QStringLiteral("muller"));
    QTRY_COMPARE(window->shownHits().size(), 3);
    // Hits run from newest to oldest, so the line from 40 days ago comes last and Dora's new one,
    // below, comes first.
    QCOMPARE(window->shownHits().last().sender, QStringLiteral("Carla"));
    QCOMPARE(window->shownHits().last().day, QDate::currentDate().addDays(-40));

    // A message the transcript shows while the window is open.
    app.transcript().showChatMessage(QStringLiteral("Dora"), HistoryDays::body(QStringLiteral("Müller hat abgesagt")),
                                     false, false);
    // The search is not repeated: the open window adds the new line to the 3 hits by itself.
    QTRY_COMPARE(window->shownHits().size(), 4);
    QCOMPARE(window->shownHits().first().sender, QStringLiteral("Dora"));
    QCOMPARE(window->shownHits().first().text, QStringLiteral("Müller hat abgesagt"));
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_HistorySearch)
#include "tst_historysearch.moc"
