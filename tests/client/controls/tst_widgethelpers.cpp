// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/widgethelpers.h"

#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

using namespace WidgetHelpers;

// Runs the widget helpers on real widgets and checks what a user would notice: sizes, visible
// text, scroll position and focus. Several tests need a window that is really exposed or active,
// so they wait for the window system before measuring. The rich text lock and the track size limit
// are released by calls that name no widget, so the helpers hold that state outside the widgets.
// Each test that sets one of them therefore releases it before its widgets go out of scope.
class tst_WidgetHelpers : public QObject
{
    Q_OBJECT
private slots:
    void compactPath_data();
    void compactPath();
    void lockedBoxIgnoresInputButStillScrolls();
    void lockingAnotherBoxUnlocksTheFirst();
    void trackSizeLimits();
    void topmostKeepsPlace();
    void fullRowSelect();
    void appActive();
};

void tst_WidgetHelpers::compactPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits") << "/home/anna/bild.png" << 600 << true;
    QTest::newRow("folders dropped") << "/home/anna/Dokumente/Projekte/Zwatter/empfangen/bild.png" << 180 << false;
    QTest::newRow("backslashes") << "C:\\Daten\\Dokumente\\Projekte\\Zwatter\\empfangen\\bild.png" << 180 << false;
    // Dropping folders cannot help here: the name alone has 204 characters, so the name itself
    // must be cut to fit 120 pixels.
    QTest::newRow("name alone too long") << "/a/" + QString(200, u'x') + ".txt" << 120 << false;
}

void tst_WidgetHelpers::compactPath()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(bool, whole);
    QLabel label;
    label.setFixedWidth(width);
    const QString compact = compactPathToWidth(path, &label);
    // Measured with the label's own font, because the same text has another width in another font.
    // This limit holds for every row, shortened or not.
    QVERIFY2(QFontMetrics(label.font()).horizontalAdvance(compact) <= width, qPrintable(compact));
    if (whole) {
        QCOMPARE(compact, path);
    } else {
        QVERIFY(compact != path);
        // Both the three dots and the single ellipsis character count as a mark of shortening.
        QVERIFY2(compact.contains(QStringLiteral("...")) || compact.contains(QChar(0x2026)), qPrintable(compact));
    }
    // Only this row has long folders and a short name, so the name must survive whole while the
    // folders between shrink to "/.../".
    if (QTest::currentDataTag() == QByteArray("folders dropped")) {
        QVERIFY2(compact.endsWith(QStringLiteral("/bild.png")), qPrintable(compact));
        QVERIFY2(compact.startsWith(QStringLiteral("/.../")), qPrintable(compact));
    }
}

void tst_WidgetHelpers::lockedBoxIgnoresInputButStillScrolls()
{
    QTextEdit box;
    box.resize(200, 80);
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    box.setPlainText(lines.join(u'\n'));
    box.show();
    // Before the box is exposed its layout need not be final, and the scroll range checked below
    // could still be 0.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QString text = box.toPlainText();
    QScrollBar *bar = box.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);

    lockRichText(&box);
    QCOMPARE(lockedRichText(), &box);
    // Taken after locking and before the input, so that a click which moves the caret shows up as
    // a difference.
    const int caret = box.textCursor().position();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Delete);
    // An angle delta of -240 is two notches of 120 towards the end of the text. The event is sent
    // straight to the viewport, so it is handled before sendEvent() returns.
    QWheelEvent wheel(QPointF(20, 20), box.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &wheel);
    QCOMPARE(box.toPlainText(), text);
    QCOMPARE(box.textCursor().position(), caret);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(box.focusPolicy(), Qt::NoFocus);
    // The program still scrolls it.
    bar->setValue(bar->maximum() / 2);
    QCOMPARE(bar->value(), bar->maximum() / 2);

    unlockRichText();
    QCOMPARE(lockedRichText(), nullptr);
    QVERIFY(box.focusPolicy() != Qt::NoFocus);
    // The very event that was ignored above now scrolls. The bar stands at half its range, which
    // leaves room for it to move further down.
    QApplication::sendEvent(box.viewport(), &wheel);
    QVERIFY(bar->value() > bar->maximum() / 2);
    // With the caret at the end, the typed letters must be the last ones in the text.
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QVERIFY(box.toPlainText().endsWith(QStringLiteral("abc")));
}

// There is one lock at a time: locking the second box must give the first its keyboard input back
// without a call to unlockRichText().
void tst_WidgetHelpers::lockingAnotherBoxUnlocksTheFirst()
{
    QTextEdit first;
    QTextEdit second;
    lockRichText(&first);
    lockRichText(&second);
    QCOMPARE(lockedRichText(), &second);
    first.moveCursor(QTextCursor::End);
    QTest::keyClicks(&first, QStringLiteral("frei"));
    QCOMPARE(first.toPlainText(), QStringLiteral("frei"));
    QTest::keyClicks(&second, QStringLiteral("gesperrt"));
    QCOMPARE(second.toPlainText(), QString());
    // Released while `second` still exists, so no lock outlasts its box into the next test.
    unlockRichText();
}

void tst_WidgetHelpers::trackSizeLimits()
{
    QWidget window;
    // A minimum of the window's own, different from the limit set below, shows that
    // unlimitTrackSize() restores the old values and does not merely clear them.
    window.setMinimumSize(50, 40);
    window.resize(300, 200);
    limitTrackSize(&window, QSize(200, 100), QSize(400, 300));
    window.resize(1000, 1000);
    // Both dimensions are clamped: 1000 x 1000 becomes the upper limit 400 x 300, and 10 x 10
    // below becomes the lower limit 200 x 100.
    QCOMPARE(window.size(), QSize(400, 300));
    window.resize(10, 10);
    QCOMPARE(window.size(), QSize(200, 100));
    // Maximised, the window may fill the screen; back in its normal state the
    // limits hold again.
    window.setWindowState(Qt::WindowMaximized);
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.setWindowState(Qt::WindowNoState);
    QCOMPARE(window.maximumSize(), QSize(400, 300));
    QCOMPARE(window.minimumSize(), QSize(200, 100));

    unlimitTrackSize();
    QCOMPARE(window.minimumSize(), QSize(50, 40));
    // No maximum was set before the limit, so the value to come back is Qt's default,
    // QWIDGETSIZE_MAX.
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.resize(1000, 1000);
    QCOMPARE(window.size(), QSize(1000, 1000));
}

void tst_WidgetHelpers::topmostKeepsPlace()
{
    QWidget window;
    window.setGeometry(100, 120, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    // Changing the flags of a visible window makes Qt hide it, and showing it again may move it.
    // Hence the checks on visibility and geometry as well as on the flag.
    makeTopmost(&window);
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), before);
}

void tst_WidgetHelpers::fullRowSelect()
{
    QTableView view;
    setFullRowSelect(&view);
    // A table view selects single cells by default, so this cannot pass unless the helper did its
    // work.
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
}

void tst_WidgetHelpers::appActive()
{
    // The windows of the earlier tests were destroyed at the end of their scopes, so at this point
    // the program has no window that could be active.
    QVERIFY(!isAppActive());
    QWidget window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(isAppActive());
}

QTEST_MAIN(tst_WidgetHelpers)
#include "tst_widgethelpers.moc"
