// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/buddylist.h"
#include "client/controls/listboxex.h"

#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// A list whose rows never all fit: 20 rows, room for exactly 8 of them.
class Fixture
{
public:
    // Opens a borderless list and shows it, so that focus, visibility and grabbed pixels can be
    // tested. Rows are named by their 1-based position, "row1" to "row20", so a text tells which
    // row it came from. Tests that need no scrolling pass a smaller count, such as 5 or 3.
    explicit Fixture(int rows = 20, int fitting = 8)
    {
        // Without a border the draw surface and the scroll bar together span the full list width,
        // which the width checks in scrollBarFollowsRowCount rely on.
        list.setBorderStyle(0);
        for (int i = 1; i <= rows; ++i)
            list.addItem(QStringLiteral("row%1").arg(i));
        // rowHeight() can be fractional, so the height is rounded up and gets one spare pixel.
        // Rounding down could leave the last row partly outside and give 7 visible rows instead of
        // 8.
        list.resize(150, int(std::ceil(list.rowHeight() * fitting)) + 1);
        list.show();
    }
    // The row is counted from the top of the visible area, starting at 1, and not from the start
    // of the list. With a row height of 16, row 3 gives y = 2.5 * 16 = 40. The point is in draw
    // surface coordinates, so events built from it go to drawSurface(), not to the list.
    QPoint rowCentre(int visibleRow) const { return QPoint(20, int((visibleRow - 0.5) * list.rowHeight())); }
    ListBoxEX list;
};

// Qt Test runs the private slots as tests, in the order declared here. A slot ending in _data is
// not a test itself: it fills the table for the slot of the same name, which then runs once per
// table row and reads its values with QFETCH. Each test builds its own list, so no state passes
// from one to the next.
class tst_ListBoxEX : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void positionsOutsideReadEmpty();
    void addAtPosition();
    void scrollBarFollowsRowCount();
    void keyboard_data();
    void keyboard();
    void everyKeyRaisesSelChange();
    void selectingScrollsIntoView();
    void mousePressSelects_data();
    void mousePressSelects();
    void pressRaisesSelChangeBeforeMouseDown();
    void scrollBarFocusStopsAutoScroll();
    void sorting_data();
    void sorting();
    void removeKeepsSelectionNumber_data();
    void removeKeepsSelectionNumber();
    void clearEmptiesAndHidesScrollBar();
    void dropRaisesOncePerFile();
    void plainTextDragMovesSelectionButDropsNothing();
    void drawsSelectionBarAndIcon();
    void fullRowSelectCoversIconColumn_data();
    void fullRowSelectCoversIconColumn();
    void textAlignment_data();
    void textAlignment();
    void stretchedIconFillsTheCell();
    void mouseEvents();
    void propertiesSaveAndRestore();
    void missingPropertiesTakeDefaults();
};

void tst_ListBoxEX::defaults()
{
    ListBoxEX list;
    QCOMPARE(list.backColor(), QColor(Qt::white));
    QCOMPARE(list.selColor(), QColor(0x1A, 0x8C, 0xFF));
    QCOMPARE(list.selForeColor(), QColor(Qt::white));
    QCOMPARE(list.appearance(), 1);
    QCOMPARE(list.borderStyle(), 1);
    QCOMPARE(list.sortOrder(), -1);
    QVERIFY(!list.sortItems());
    QVERIFY(list.iconFocus());
    QVERIFY(!list.fullRowSelect());
    QVERIFY(!list.strechIcon());
    QCOMPARE(list.textAlignment(), 0);
    QCOMPARE(list.listCount(), 0);
    // The lowest byte is red and the third is blue: 11034163 is 0xA85E33, which reads as red 0x33,
    // green 0x5E, blue 0xA8.
    QCOMPARE(ListBoxEX::colourFromValue(11034163u), QColor(0x33, 0x5E, 0xA8));
}

// Positions start at 1. Zero, negative numbers and numbers past the end give an empty string, and
// so does the selected text of an empty list.
void tst_ListBoxEX::positionsOutsideReadEmpty()
{
    ListBoxEX list;
    QCOMPARE(list.selectedText(), QString());
    list.addItem(QStringLiteral("anna"));
    QCOMPARE(list.listItems(1), QStringLiteral("anna"));
    QCOMPARE(list.listItems(0), QString());
    QCOMPARE(list.listItems(2), QString());
    QCOMPARE(list.listItems(-1), QString());
}

void tst_ListBoxEX::addAtPosition()
{
    ListBoxEX list;
    list.addItem(QStringLiteral("a"));
    list.addItem(QStringLiteral("c"));
    // A given position is the one the new row will have; rows from there on move down. "a", "c"
    // becomes "a", "b", "c", and the next insert at 1 pushes all three down.
    list.addItem(QStringLiteral("b"), 2);
    list.addItem(QStringLiteral("first"), 1);
    const QStringList expected{"first", "a", "b", "c"};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(list.listItems(i + 1), expected.at(i));
}

void tst_ListBoxEX::scrollBarFollowsRowCount()
{
    // Eight rows in room for eight is the limit case: the bar must stay hidden here and appear
    // with the ninth row. Its maximum is the row count less the visible rows, so 9 - 8 = 1 and 10
    // - 8 = 2.
    Fixture f(8, 8);
    QCOMPARE(f.list.visibleRows(), 8);
    QVERIFY(!f.list.scrollBar()->isVisible());

    f.list.addItem(QStringLiteral("ninth"));
    QVERIFY(f.list.scrollBar()->isVisible());
    QCOMPARE(f.list.scrollBar()->maximum(), 1);
    f.list.addItem(QStringLiteral("tenth"));
    QCOMPARE(f.list.scrollBar()->maximum(), 2);
    // The scroll bar takes width from the drawing surface, not height.
    QCOMPARE(f.list.drawSurface()->width() + f.list.scrollBar()->width(), f.list.width());

    // Focus on the scroll bar turns auto-scroll off. With it on, a redraw could pull the list back
    // to the selection and undo the value set next.
    f.list.scrollBar()->setFocus();
    f.list.scrollBar()->setValue(2);
    QCOMPARE(f.list.topIndex(), 2);
    // Removed from the end, so that 9 is still a valid position for the second call. The list was
    // scrolled by two; with eight rows left nothing may stay scrolled off, so topIndex must fall
    // back to 0.
    f.list.remove(10);
    f.list.remove(9);
    QVERIFY(!f.list.scrollBar()->isVisible());
    QCOMPARE(f.list.topIndex(), 0);
    QCOMPARE(f.list.scrollBar()->value(), 0);
    QCOMPARE(f.list.drawSurface()->width(), f.list.width());
}

void tst_ListBoxEX::keyboard_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4;
    QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
    QTest::newRow("up on the first stays") << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("down on the last stays") << 20 << int(Qt::Key_Down) << 20;
    QTest::newRow("home") << 15 << int(Qt::Key_Home) << 1;
    QTest::newRow("end") << 2 << int(Qt::Key_End) << 20;
    // A page is the number of visible rows, 8 here, and the result is held within the list: 2 + 8
    // = 10, 17 + 8 = 25 becomes 20, 12 - 8 = 4, and 5 - 8 = -3 becomes 1.
    QTest::newRow("page down") << 2 << int(Qt::Key_PageDown) << 10;
    QTest::newRow("page down near the end") << 17 << int(Qt::Key_PageDown) << 20;
    QTest::newRow("page up") << 12 << int(Qt::Key_PageUp) << 4;
    QTest::newRow("page up near the start") << 5 << int(Qt::Key_PageUp) << 1;
    QTest::newRow("other key changes nothing") << 7 << int(Qt::Key_A) << 7;
}

void tst_ListBoxEX::keyboard()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, selected);
    Fixture f;
    f.list.setSelectedItem(start);
    // Keys are sent to the draw surface, the child widget that handles them, and not to the list
    // around it.
    QTest::keyClick(f.list.drawSurface(), Qt::Key(key));
    QCOMPARE(f.list.selectedItem(), selected);
    // The selection is always visible after a key.
    QVERIFY(f.list.selectedItem() > f.list.topIndex());
    // topIndex() is the number of rows scrolled off above, so the visible positions run from
    // topIndex + 1 to topIndex + visibleRows. After End on 20 rows topIndex is 12, and 13 to 20
    // are in view.
    QVERIFY(f.list.selectedItem() <= f.list.topIndex() + f.list.visibleRows());
}

// selChange reports a key press and not a change: it comes even when the selection stays where it
// was. A receiver that needs to know about real changes has to compare the selected row itself.
void tst_ListBoxEX::everyKeyRaisesSelChange()
{
    Fixture f;
    QSignalSpy spy(&f.list, &ListBoxEX::selChange);
    QTest::keyClick(f.list.drawSurface(), Qt::Key_Up); // first row: nothing moves
    QTest::keyClick(f.list.drawSurface(), Qt::Key_X);
    QTest::keyClick(f.list.drawSurface(), Qt::Key_Down);
    QCOMPARE(spy.count(), 3);
}

void tst_ListBoxEX::selectingScrollsIntoView()
{
    Fixture f;
    f.list.setSelectedItem(15);
    // The list scrolls just as far as needed. Going down, the selected row becomes the last
    // visible one: 15 - 8 = 7 rows are off the top and 8 to 15 are shown.
    QCOMPARE(f.list.topIndex(), 15 - 8); // the last visible row
    f.list.setSelectedItem(3);
    QCOMPARE(f.list.topIndex(), 2); // the first visible row
    f.list.setSelectedItem(5);
    QCOMPARE(f.list.topIndex(), 2); // already visible: no scrolling
    // Numbers outside the list are moved to the nearest row and not ignored: 99 selects 20 and -4
    // selects 1, and each scrolls like a valid selection.
    f.list.setSelectedItem(99);
    QCOMPARE(f.list.selectedItem(), 20);
    QCOMPARE(f.list.topIndex(), 12);
    f.list.setSelectedItem(-4);
    QCOMPARE(f.list.selectedItem(), 1);
    QCOMPARE(f.list.topIndex(), 0);
}

void tst_ListBoxEX::mousePressSelects_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("visibleRow");
    QTest::addColumn<int>("selected");
    QTest::newRow("first row") << 20 << 0 << 1 << 1;
    QTest::newRow("third row") << 20 << 0 << 3 << 3;
    // The selected row is the number of rows scrolled off plus the visible row that was hit: 5 + 2
    // = 7.
    QTest::newRow("scrolled by five") << 20 << 5 << 2 << 7;
    // Only three rows exist, so a press in the empty space at the sixth place selects the last
    // row.
    QTest::newRow("below the last row") << 3 << 0 << 6 << 3;
}

void tst_ListBoxEX::mousePressSelects()
{
    QFETCH(int, rows);
    QFETCH(int, top);
    QFETCH(int, visibleRow);
    QFETCH(int, selected);
    Fixture f(rows);
    if (top > 0) {
        f.list.setSelectedItem(top + 1);
        // Scrolls by selecting. For top = 5, row 6 is already in view and moves nothing; then row
        // 13 becomes the last visible row, which leaves topIndex at 13 - 8 = 5.
        f.list.setSelectedItem(top + f.list.visibleRows());
        QCOMPARE(f.list.topIndex(), top);
    }
    QTest::mousePress(f.list.drawSurface(), Qt::LeftButton, {}, f.rowCentre(visibleRow));
    QCOMPARE(f.list.selectedItem(), selected);
    // The row hit was in view already, so selecting it must not scroll the list under the pointer.
    QCOMPARE(f.list.topIndex(), top);
}

void tst_ListBoxEX::pressRaisesSelChangeBeforeMouseDown()
{
    Fixture f;
    // Both slots write to the same list, which records the order across the two signals. Two
    // separate spies would give only their counts.
    QStringList order;
    int selectedAtDown = 0;
    Qt::MouseButton pressed = Qt::NoButton;
    connect(&f.list, &ListBoxEX::selChange, this, [&] { order << "selchange"; });
    connect(&f.list, &ListBoxEX::mouseDown, this, [&](Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        order << "mousedown";
        // Read inside the slot, because the point is that the new selection is already in place
        // while mouseDown is being handled.
        selectedAtDown = f.list.selectedItem();
        pressed = button;
    });
    QSignalSpy up(&f.list, &ListBoxEX::mouseUp);
    QTest::mouseClick(f.list.drawSurface(), Qt::RightButton, {}, f.rowCentre(4));
    QCOMPARE(order, (QStringList{"selchange", "mousedown"}));
    QCOMPARE(selectedAtDown, 4);
    QCOMPARE(pressed, Qt::RightButton);
    QCOMPARE(up.count(), 1);

    // These spies start after the right click above, so they count only what follows.
    QSignalSpy click(&f.list, &ListBoxEX::mouseClick);
    QSignalSpy doubleClick(&f.list, &ListBoxEX::dbClick);
    QTest::mouseClick(f.list.drawSurface(), Qt::LeftButton, {}, f.rowCentre(2));
    QCOMPARE(click.count(), 1);
    QTest::mouseDClick(f.list.drawSurface(), Qt::LeftButton, {}, f.rowCentre(5));
    QCOMPARE(doubleClick.count(), 1);
    QCOMPARE(f.list.selectedItem(), 5);
}

void tst_ListBoxEX::scrollBarFocusStopsAutoScroll()
{
    Fixture f;
    // A widget gets the keyboard focus only in an active window. Activation and focus changes may
    // take effect later, through the event loop, hence the QTRY_VERIFY below.
    f.list.activateWindow();
    f.list.setSelectedItem(1);
    f.list.scrollBar()->setFocus();
    QTRY_VERIFY(!f.list.autoScroll());
    // Row 1 is selected and now lies above the visible rows 11 to 18. That state can last only
    // while auto-scroll is off.
    f.list.scrollBar()->setValue(10);
    f.list.refresh(); // a drawing does not scroll back to the selection
    QCOMPARE(f.list.topIndex(), 10);
    QCOMPARE(f.list.selectedItem(), 1);

    f.list.drawSurface()->setFocus();
    QTRY_VERIFY(f.list.autoScroll());
    // With auto-scroll on again, the drawing brings the selected first row back into view, so
    // topIndex goes from 10 to 0.
    f.list.refresh();
    QCOMPARE(f.list.topIndex(), 0);
}

// Sort order -1 is ascending and 1 is descending.
void tst_ListBoxEX::sorting_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("ascending, case ignored")
        << QStringList{"bob", "Alice", "carl"} << -1 << QStringList{"Alice", "bob", "carl"};
    QTest::newRow("descending") << QStringList{"bob", "Alice", "carl"} << 1 << QStringList{"carl", "bob", "Alice"};
    // Checks two rules at once. The three spellings of "bob" compare equal and stay in the order
    // added, so the sort must be stable. A compare that minds case would give BOB, Bob, anna, bob
    // instead.
    QTest::newRow("equal texts keep their order")
        << QStringList{"Bob", "anna", "bob", "BOB"} << -1 << QStringList{"anna", "Bob", "bob", "BOB"};
}

void tst_ListBoxEX::sorting()
{
    QFETCH(QStringList, added);
    QFETCH(int, order);
    QFETCH(QStringList, shown);
    ListBoxEX list;
    list.setSortOrder(order);
    // With sorting on before the first row is added, the rows end up in order as they come in.
    list.setSortItems(true);
    for (const QString &text : added)
        list.addItem(text);
    QStringList rows;
    for (int i = 1; i <= list.listCount(); ++i)
        rows << list.listItems(i);
    QCOMPARE(rows, shown);

    // Switching sorting on later sorts what is there.
    ListBoxEX later;
    for (const QString &text : added)
        later.addItem(text);
    later.setSortOrder(order);
    // Setting the order alone moves nothing while sorting is off; the rows are rearranged when
    // setSortItems(true) follows.
    QCOMPARE(later.listItems(1), added.first());
    later.setSortItems(true);
    rows.clear();
    for (int i = 1; i <= later.listCount(); ++i)
        rows << later.listItems(i);
    QCOMPARE(rows, shown);
}

// Position -1 removes the selected row. The selection is kept as a number and not as an item, so
// the same number may afterwards stand for another text.
void tst_ListBoxEX::removeKeepsSelectionNumber_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removeAt");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("selected middle row") << 3 << -1 << 3 << "row4";
    // Number 5 no longer exists after the removal, so the selection drops to the new last row.
    QTest::newRow("selected last row") << 5 << -1 << 4 << "row4";
    // Removing row 1 shifts the others up while the number stays 4, so the selected text changes
    // from "row4" to "row5".
    QTest::newRow("other row above") << 4 << 1 << 4 << "row5";
    QTest::newRow("invalid position") << 2 << 9 << 2 << "row2";
}

void tst_ListBoxEX::removeKeepsSelectionNumber()
{
    QFETCH(int, selected);
    QFETCH(int, removeAt);
    QFETCH(int, selectedAfter);
    QFETCH(QString, textAfter);
    Fixture f(5);
    f.list.setSelectedItem(selected);
    f.list.remove(removeAt);
    // 9 is the one position in the table outside the five rows; it must remove nothing.
    QCOMPARE(f.list.listCount(), removeAt == 9 ? 5 : 4);
    QCOMPARE(f.list.selectedItem(), selectedAfter);
    QCOMPARE(f.list.selectedText(), textAfter);
}

void tst_ListBoxEX::clearEmptiesAndHidesScrollBar()
{
    Fixture f;
    // Selecting the last row scrolls the list to topIndex 12, so the check for 0 after clear() has
    // something to reset.
    f.list.setSelectedItem(20);
    f.list.clear();
    QCOMPARE(f.list.listCount(), 0);
    QVERIFY(!f.list.scrollBar()->isVisible());
    QCOMPARE(f.list.topIndex(), 0);
    QCOMPARE(f.list.selectedText(), QString());
    f.list.grab(); // drawing an empty list must not fail
}

// Plays a whole drag in the order Qt delivers it: enter, move, drop. The events go straight to the
// target and are handled before sendEvent returns, so no real drag or event loop is needed. The
// caller keeps ownership of the data, which must live until the function returns.
static void dragAndDrop(QWidget *target, const QPoint &pos, QMimeData *data)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
}

void tst_ListBoxEX::dropRaisesOncePerFile()
{
    Fixture f(5);
    QSignalSpy spy(&f.list, &ListBoxEX::fileDragDrop);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/first file.txt"), QUrl("https://example.org/x"),
                  QUrl::fromLocalFile("/home/anna/zweite.pdf")});
    // Of the three URLs the web address is skipped, which leaves two signals, in the order of the
    // URL list. Each carries a plain local path, with the space in the first name kept.
    dragAndDrop(f.list.drawSurface(), f.rowCentre(3), &data);
    QCOMPARE(f.list.selectedItem(), 3);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/tmp/first file.txt"));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("/home/anna/zweite.pdf"));
}

void tst_ListBoxEX::plainTextDragMovesSelectionButDropsNothing()
{
    Fixture f(5);
    QSignalSpy spy(&f.list, &ListBoxEX::fileDragDrop);
    QMimeData data;
    // The text looks like a path, but the data holds no URLs, so it does not count as a file.
    data.setText(QStringLiteral("/tmp/not a file list"));
    QDragEnterEvent enter(f.rowCentre(1), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.list.drawSurface(), &enter);
    // The selection follows the pointer during the drag, before any drop. The full drag after it,
    // ending on row 2, shows that the drop raises no signal either.
    QDragMoveEvent move(f.rowCentre(4), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.list.drawSurface(), &move);
    QCOMPARE(f.list.selectedItem(), 4);
    dragAndDrop(f.list.drawSurface(), f.rowCentre(2), &data);
    QCOMPARE(f.list.selectedItem(), 2);
    QCOMPARE(spy.count(), 0);
}

void tst_ListBoxEX::drawsSelectionBarAndIcon()
{
    Fixture f(5);
    BuddyList::applyStyle(f.list);
    // applyStyle() changes the font and with it the row height, so the size set by the fixture no
    // longer stands for eight rows.
    f.list.resize(150, int(f.list.rowHeight() * 8) + 1);
    QCOMPARE(f.list.textAlignment(), ListBoxEX::AlignRight);
    QCOMPARE(f.list.font().family(), QStringLiteral("Arial"));
    QVERIFY(f.list.font().bold());
    f.list.setSelectedItem(2);
    const QImage image = f.list.drawSurface()->grab().toImage();
    const double rh = f.list.rowHeight();
    // Text and selection bar begin right of the icon column, which is as wide as a row is high.
    // Row n covers y from rh * (n - 1) to rh * n, so rh * 1.5 is the middle of the selected row 2
    // and rh * 3.5 that of row 4.
    const int margin = int(rh + 3);
    // Inside the selection bar, left of the right-aligned name: the selection colour.
    QCOMPARE(QColor(image.pixel(margin + 3, int(rh * 1.5))), QColor(0x33, 0x5E, 0xA8));
    // An unselected row is white there.
    QCOMPARE(QColor(image.pixel(margin + 3, int(rh * 3.5))), QColor(Qt::white));
    // The person icon of an unselected row: green head and blue body.
    bool green = false;
    bool blue = false;
    // Scans the icon cell of row 4, a square with the row height as its side. Colour ranges are
    // used instead of exact values, so different shades of green and blue count too.
    for (int y = int(rh * 3); y < int(rh * 4); ++y) {
        for (int x = 0; x < int(rh); ++x) {
            const QColor c(image.pixel(x, y));
            green |= c.green() > 150 && c.red() < 120 && c.blue() < 120;
            blue |= c.blue() > 150 && c.red() < 120;
        }
    }
    QVERIFY(green);
    QVERIFY(blue);
}

// A square in one colour, so a single pixel is enough to tell whether the icon covers that spot.
static QPixmap solidIcon(int size, const QColor &color)
{
    QPixmap icon(size, size);
    icon.fill(color);
    return icon;
}

void tst_ListBoxEX::fullRowSelectCoversIconColumn_data()
{
    QTest::addColumn<bool>("fullRow");
    QTest::newRow("from the text margin") << false;
    QTest::newRow("full row") << true;
}

void tst_ListBoxEX::fullRowSelectCoversIconColumn()
{
    QFETCH(bool, fullRow);
    Fixture f(5);
    f.list.setListIcon(solidIcon(2, Qt::green)); // small: the cell's corners stay free
    f.list.setIconFocus(false);
    f.list.setSelColor(QColor(0, 0, 200));
    f.list.setFullRowSelect(fullRow);
    f.list.setSelectedItem(3);
    const QImage image = f.list.drawSurface()->grab().toImage();
    const double rh = f.list.rowHeight();
    // Row 3 covers y from rh * 2 to rh * 3. With a row height of 16, the 2 pixel icon sits around
    // (8, 40), while the first check looks at (3, 35), where only the bar or the background can
    // show.
    const int y = int(rh * 2.5);
    // Inside the icon column, away from the centred icon and the focus dots.
    QCOMPARE(QColor(image.pixel(3, int(rh * 2) + 3)), fullRow ? QColor(0, 0, 200) : QColor(Qt::white));
    // Right of the text margin the bar is there in both cases.
    QCOMPARE(QColor(image.pixel(int(rh) + 6, y)), QColor(0, 0, 200));
    // The icon is drawn on top of the bar.
    QCOMPARE(QColor(image.pixel(int(rh / 2), int(rh * 2 + rh / 2))), QColor(Qt::green));
}

void tst_ListBoxEX::textAlignment_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("inkLeft");
    QTest::addColumn<bool>("inkRight");
    QTest::newRow("left") << int(ListBoxEX::AlignLeft) << true << false;
    // Centred text leaves both outer thirds empty. The middle third has no column of its own: the
    // test expects ink there for this alignment only.
    QTest::newRow("centred") << int(ListBoxEX::AlignCenter) << false << false;
    QTest::newRow("right") << int(ListBoxEX::AlignRight) << false << true;
}

void tst_ListBoxEX::textAlignment()
{
    QFETCH(int, alignment);
    QFETCH(bool, inkLeft);
    QFETCH(bool, inkRight);
    ListBoxEX list;
    list.setBorderStyle(0);
    list.addItem(QStringLiteral("WWW"));
    list.addItem(QStringLiteral("WWW"));
    // At 300 pixels the thirds are 100 wide, and "WWW" has to be narrower than that for the checks
    // to tell the alignments apart. The list is never shown; grab() renders hidden widgets as
    // well.
    list.resize(300, 100);
    list.setForeColor(Qt::black);
    list.setTextAlignment(alignment);
    // Keeps row 2 unselected, so that it is drawn in the black set above and the dark pixels found
    // in it are its text.
    list.setSelectedItem(1);
    const QImage image = list.drawSurface()->grab().toImage();
    const double rh = list.rowHeight();
    // Row 2 is unselected: black ink on white, in the left, middle or right third.
    const auto inkIn = [&](int from, int to) {
        for (int y = int(rh); y < int(rh * 2); ++y) {
            for (int x = from; x < to; ++x) {
                if (QColor(image.pixel(x, y)).lightness() < 100)
                    return true;
            }
        }
        return false;
    };
    QCOMPARE(inkIn(0, 100), inkLeft);
    QCOMPARE(inkIn(200, image.width()), inkRight);
    QCOMPARE(inkIn(100, 200), alignment == ListBoxEX::AlignCenter);
}

void tst_ListBoxEX::stretchedIconFillsTheCell()
{
    Fixture f(5);
    f.list.setListIcon(solidIcon(2, Qt::red));
    // Moves the selection away from row 2, whose icon cell is checked before and after stretching.
    f.list.setSelectedItem(5);
    const double rh = f.list.rowHeight();
    // The unstretched 2 pixel icon sits in the middle of the cell and leaves this corner white.
    // Stretched, it reaches the corner and turns it red.
    const QPoint corner(2, int(rh) + 2); // row 2, near the top-left of the cell
    QCOMPARE(QColor(f.list.drawSurface()->grab().toImage().pixel(corner)), QColor(Qt::white));
    f.list.setStrechIcon(true);
    QCOMPARE(QColor(f.list.drawSurface()->grab().toImage().pixel(corner)), QColor(Qt::red));
}

void tst_ListBoxEX::mouseEvents()
{
    Fixture f(5);
    QWidget *surface = f.list.drawSurface();
    QSignalSpy clicks(&f.list, &ListBoxEX::mouseClick);
    QSignalSpy doubles(&f.list, &ListBoxEX::dbClick);
    QSignalSpy ups(&f.list, &ListBoxEX::mouseUp);
    QSignalSpy moves(&f.list, &ListBoxEX::mouseMove);
    QSignalSpy downs(&f.list, &ListBoxEX::mouseDown);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, f.rowCentre(2));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(downs.count(), 1);
    QCOMPARE(ups.count(), 1);
    // The arguments of mouseUp are button, modifiers, x and y, at indexes 0 to 3; x and y are in
    // draw surface coordinates.
    QCOMPARE(ups.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    QCOMPARE(ups.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
    QCOMPARE(ups.at(0).at(2).toInt(), f.rowCentre(2).x());
    QCOMPARE(ups.at(0).at(3).toInt(), f.rowCentre(2).y());
    QTest::mouseClick(surface, Qt::RightButton, {}, f.rowCentre(4));
    QCOMPARE(f.list.selectedItem(), 4); // any button selects
    QCOMPARE(clicks.count(), 1);        // but only the left one clicks
    QTest::mouseDClick(surface, Qt::LeftButton, {}, f.rowCentre(1));
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(f.list.selectedItem(), 1);
    QTest::mouseMove(surface, f.rowCentre(3));
    // The move may be delivered after the call has returned, and more than one may arrive, so the
    // test waits and then looks at the last one.
    QTRY_VERIFY(!moves.isEmpty());
    QCOMPARE(moves.last().at(3).toInt(), f.rowCentre(3).y());
}

void tst_ListBoxEX::propertiesSaveAndRestore()
{
    ListBoxEX source;
    QStringList changed;
    connect(&source, &ListBoxEX::propertyChanged, this, [&](const QString &name) { changed << name; });
    BuddyList::applyStyle(source);
    source.setFullRowSelect(true);
    source.setSortOrder(1);
    source.setIconFocus(false);
    // Names come in the order the properties were set: the first six from applyStyle(), the last
    // three from the calls above. The font set by applyStyle() is not reported.
    QCOMPARE(changed, (QStringList{"ForeColor", "SelColor", "Appearance", "BorderStyle", "TextAlignment", "ListIcon",
                                   "FullRowSelect", "SortOrder", "IconFocus"}));
    const QVariantMap saved = source.writeProperties();
    // More entries than names reported above, since properties left at their defaults are saved
    // too. This number has to change when a saved property is added or removed.
    QCOMPARE(saved.size(), 14);

    // Starts from the defaults. The numbers and flags compared below all differ from those, so a
    // property that was not read back would show.
    ListBoxEX copy;
    copy.readProperties(saved);
    QCOMPARE(copy.font().family(), QStringLiteral("Arial"));
    QVERIFY(copy.font().bold());
    QCOMPARE(copy.foreColor(), QColor(0x33, 0x5E, 0xA8));
    QCOMPARE(copy.selColor(), QColor(0x33, 0x5E, 0xA8));
    QCOMPARE(copy.appearance(), 0);
    QCOMPARE(copy.borderStyle(), 0);
    QCOMPARE(copy.textAlignment(), int(ListBoxEX::AlignRight));
    QCOMPARE(copy.listIcon().size(), QSize(13, 13));
    QVERIFY(copy.fullRowSelect());
    QCOMPARE(copy.sortOrder(), 1);
    QVERIFY(!copy.iconFocus());
    QCOMPARE(copy.writeProperties().keys(), saved.keys());
}

void tst_ListBoxEX::missingPropertiesTakeDefaults()
{
    QWidget window;
    QFont windowFont(QStringLiteral("DejaVu Sans Mono"));
    windowFont.setPointSize(13);
    window.setFont(windowFont);
    // Declared after the window, so it is destroyed first and removes itself from its parent. In
    // the other order the window would delete a list that lives on the stack.
    ListBoxEX list(&window);
    // Moves many properties away from their defaults first. The checks then show that reading a
    // map resets what the map lacks, and does not just leave it as it was.
    BuddyList::applyStyle(list);
    list.setSortItems(true);
    // Only a colour was saved, and one value of the wrong type.
    list.readProperties(
        {{QStringLiteral("BackColor"), QColor(1, 2, 3)}, {QStringLiteral("SortOrder"), QStringLiteral("descending")}});
    QCOMPARE(list.backColor(), QColor(1, 2, 3));
    // With no font saved, the list drops the Arial of applyStyle() and takes the font of its
    // parent window again.
    QCOMPARE(list.font().family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(list.font().pointSize(), 13);
    QCOMPARE(list.foreColor(), ListBoxEX::colourFromValue(0x80000012u));
    QCOMPARE(list.selColor(), QColor(0x1A, 0x8C, 0xFF));
    QCOMPARE(list.selForeColor(), QColor(Qt::white));
    QVERIFY(list.listIcon().isNull());
    QCOMPARE(list.appearance(), 1);
    QCOMPARE(list.borderStyle(), 1);
    QCOMPARE(list.textAlignment(), int(ListBoxEX::AlignLeft));
    // The saved text cannot serve as a number, so the entry is treated as if it were missing and
    // the default -1 applies.
    QCOMPARE(list.sortOrder(), -1);
    QVERIFY(!list.sortItems());
    QVERIFY(list.iconFocus());
    QVERIFY(!list.strechIcon());
    QVERIFY(!list.fullRowSelect());
}

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is defined in a
// source file, so its generated moc code has to be included after it.
QTEST_MAIN(tst_ListBoxEX)
#include "tst_listboxex.moc"
