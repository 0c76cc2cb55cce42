// SPDX-License-Identifier: GPL-3.0-or-later
// The about box over the shipped credits (offscreen): its window, the locked and
// scrolling credits, its end after the last row or by its close box, and the refusal
// of credits that are missing, empty or changed.
#include "client/about/credits.h"
#include "client/about/creditsscroller.h"
#include "client/about/ui/frmabout.h"
#include "client/controls/widgethelpers.h"
#include "tests/support/recordingprompt.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Each test gets its own copy of the credits in a new temporary folder from init() and opens the
// box on it through FrmAbout::open, with a prompt that records what would be shown. Tests that
// count rows use openGood(), which stops the clock so that their own tick() calls move the text;
// the others leave the clock running. A closed box deletes itself later from the event loop, so
// tests that outlive it hold a QPointer. WidgetHelpers::lockedRichText() is state outside the box
// and must be null again once the box has closed or was refused.
const QString Shipped = QStringLiteral(ZW_SOURCE_DIR "/data/Credits.rtf");

QTextEdit *credits(const FrmAbout *box)
{
    return box->findChild<QTextEdit *>(QStringLiteral("rtbCredits"));
}

// Hidden top-level widgets are passed over, so a box that has closed but still waits for its
// deletion does not count as open.
QList<FrmAbout *> openBoxes()
{
    QList<FrmAbout *> boxes;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<FrmAbout *>(window); box && box->isVisible())
            boxes << box;
    return boxes;
}

} // namespace

class tst_FrmAbout : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheShippedCredits();
    void userCannotScrollSelectOrType();
    void scrollsAndClosesAfterTheLastRow();
    void closeBoxEndsTheScrolling();
    void refused_data();
    void refused();

private:
    FrmAbout *openGood();
    std::unique_ptr<QTemporaryDir> m_folder;
    // Lives as long as the test object, across all tests, so init() has to clear what earlier ones
    // recorded.
    RecordingPrompt m_prompt;
};

void tst_FrmAbout::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    // QFile::copy does not overwrite, so this relies on the folder being new.
    QVERIFY(QFile::copy(Shipped, Credits::creditsPath(m_folder->path())));
    m_prompt.told.clear();
}

void tst_FrmAbout::cleanup()
{
    // The list is a snapshot, so deleting boxes does not disturb the loop. This catches a box left
    // open by a test that failed halfway.
    for (FrmAbout *box : openBoxes())
        delete box;
}

// Gives null when the credits are refused, so callers check the result before using it.
FrmAbout *tst_FrmAbout::openGood()
{
    FrmAbout *box = FrmAbout::open(m_folder->path(), m_prompt);
    if (box)
        box->scroller().stop(); // the test gives the ticks itself
    return box;
}

void tst_FrmAbout::showsTheShippedCredits()
{
    // Opened directly, since openGood() would stop the clock whose running is checked at the end.
    FrmAbout *box = FrmAbout::open(m_folder->path(), m_prompt);
    QVERIFY(box);
    QVERIFY(m_prompt.told.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->windowTitle(), QStringLiteral("Zwatter 9 - About"));
    QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(box->windowFlags().testFlag(Qt::Tool)); // no taskbar button
    QVERIFY(!(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(box->size(), QSize(225, 153));
    QCOMPARE(box->palette().color(QPalette::Window), QColor(Qt::white));
    QTextEdit *text = credits(box);
    QVERIFY(text);
    QCOMPARE(text->geometry(), QRect(0, 0, 225, 153));
    QVERIFY(text->toPlainText().contains(QStringLiteral("Zwatter")));
    QVERIFY(text->toPlainText().contains(QStringLiteral("das Zwatter-Team")));
    QCOMPARE(WidgetHelpers::lockedRichText(), text);
    // The clock runs from the start.
    QVERIFY(box->scroller().isRunning());
    // More than one tick is awaited, which shows that the timer repeats.
    QTRY_VERIFY(box->scroller().counter() > 2);
}

void tst_FrmAbout::userCannotScrollSelectOrType()
{
    FrmAbout *box = openGood();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTextEdit *text = credits(box);
    QScrollBar *bar = text->verticalScrollBar();
    // Without room to scroll, the zero checked after the input would prove nothing, and the 40
    // ticks at the end could not reach row 39.
    QVERIFY2(bar->maximum() > 100, "the credits are taller than their box");
    const QString before = text->toHtml();
    QCOMPARE(bar->value(), 0);

    QWidget *viewport = text->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(viewport, QPoint(200, 140));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 140));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(50, 50));
    // An angle of -360 is three ordinary wheel notches downwards, enough to leave row 0 if the
    // text took the event.
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    for (int key : {int(Qt::Key_PageDown), int(Qt::Key_End), int(Qt::Key_Down), int(Qt::Key_X)})
        QTest::keyClick(text, Qt::Key(key));
    // Select all needs no mouse, so the selection check below covers the keyboard way too.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);

    QCOMPARE(bar->value(), 0);
    QVERIFY(!text->textCursor().hasSelection());
    QCOMPARE(text->toHtml(), before);
    QVERIFY(!text->hasFocus());

    // The program's own scrolling still moves it.
    for (int i = 0; i < 40; ++i)
        box->scroller().tick();
    // The first tick shows row 0, so after n ticks the bar stands at n - 1: 40 ticks give 39.
    QCOMPARE(bar->value(), 39);
}

void tst_FrmAbout::scrollsAndClosesAfterTheLastRow()
{
    QPointer<FrmAbout> box = openGood();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QScrollBar *bar = credits(box)->verticalScrollBar();
    for (int i = 0; i < 100; ++i)
        box->scroller().tick();
    QCOMPARE(bar->value(), 99);
    // With the 100 ticks above this makes LastTick - 1 in all, one short of the end, so the box
    // must still be visible.
    for (int i = 100; i < CreditsScroller::LastTick - 1; ++i)
        box->scroller().tick();
    QVERIFY(box->isVisible());
    box->scroller().tick(); // row 1249, the last
    QTRY_VERIFY(!box);      // closed and deleted
    QCOMPARE(WidgetHelpers::lockedRichText(), nullptr);
}

void tst_FrmAbout::closeBoxEndsTheScrolling()
{
    QPointer<FrmAbout> box = FrmAbout::open(m_folder->path(), m_prompt);
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTRY_VERIFY(box->scroller().counter() > 0);
    box->close();
    // close() leaves the deletion to the event loop, so the box can still be asked here, before
    // QTRY_VERIFY lets events run.
    QVERIFY(!box->scroller().isRunning());
    QCOMPARE(WidgetHelpers::lockedRichText(), nullptr);
    QTRY_VERIFY(!box);
}

void tst_FrmAbout::refused_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("missing") << 0;
    QTest::newRow("empty") << 1;
    QTest::newRow("one byte changed") << 2;
}

void tst_FrmAbout::refused()
{
    QFETCH(int, change);
    const QString path = Credits::creditsPath(m_folder->path());
    QFile file(path);
    if (change == 0) {
        QVERIFY(file.remove());
    } else {
        // ReadWrite keeps the old content for readAll(); WriteOnly alone would have emptied the
        // file on opening.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (change == 2) {
            // A letter in the middle of the text, as a hand edit would change it.
            const qsizetype at = bytes.indexOf("Zwatter-Team");
            // indexOf gives -1 when the text is not found, which must not be used as an index.
            QVERIFY(at > 0);
            bytes[at] = 'z';
        } else {
            bytes.clear();
        }
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        // The swapped letter keeps the length as it was, so a check of the file size alone would
        // not notice that case. For the empty case both sides are 0.
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    }
    QCOMPARE(FrmAbout::open(m_folder->path(), m_prompt), nullptr);
    // The three kinds of damage lead to the same single message, and the next line checks that it
    // carries no icon.
    QCOMPARE(m_prompt.texts(), QStringList{QStringLiteral("Zwatter 9\n\n© 2005 das Zwatter-Team")});
    QCOMPARE(m_prompt.told.first().icon, MessagePrompt::Icon::None);
    QVERIFY(openBoxes().isEmpty());
    QCOMPARE(WidgetHelpers::lockedRichText(), nullptr);
}

QTEST_MAIN(tst_FrmAbout)
#include "tst_frmabout.moc"
