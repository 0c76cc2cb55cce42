// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/magneticwnd.h"

#include <QHash>
#include <QSet>
#include <QTest>

using WindowId = cMagneticWnd::WindowId;
using Rects = QList<QRect>;
using Numbers = QList<int>;
// addColumn and QFETCH carry their values through Qt's meta-type system, and the `edges` column of
// resize_data needs Qt::Edges to be declared there.
Q_DECLARE_METATYPE(Qt::Edges)

namespace {

// Right and bottom mean x + width and y + height, the first pixel outside the rectangle;
// QRect::right() would say 499 here. The edge numbers in these tests are counted this way.
const QRect Main(100, 100, 400, 300);   // right 500, bottom 400
const QRect Beside(500, 100, 200, 300); // flush against Main's right edge

// A window that is never registered; it lies where Main lies.
constexpr WindowId Unregistered = 9;

// Windows are numbered from 1 in the order they are registered; 0 is no parent.
class FakeHost : public cMagneticWnd::Host
{
public:
    // This window exists for the host although nobody registers it, so a test can name it as a
    // parent without being refused for a missing window.
    FakeHost() { rects.insert(Unregistered, Main); }
    bool isWindow(WindowId window) const override { return rects.contains(window); }
    // An id that is not in the hash gives a null rectangle.
    QRect windowRect(WindowId window) const override { return rects.value(window); }
    bool isMaximised(WindowId window) const override { return maximised.contains(window); }
    QRect workArea(WindowId) const override { return work; }

    // What a test puts in here decides which windows exist. A drag does not write back: the host
    // has only const queries, and move() applies the result to its own copy of the rectangles.
    QHash<WindowId, QRect> rects;
    QSet<WindowId> maximised;
    QRect work{0, 0, 1280, 1000};
};

// Sets up a host full of windows and registers them in list order, so entry i of `rects` becomes
// window i + 1. The return values of addWindow are dropped here; glue() compares the number of
// windows to notice a refusal.
class Fixture
{
public:
    // `parents` may be shorter than `rects`: a missing entry reads as 0, no parent. `maximised`
    // holds window numbers, not one flag per window.
    Fixture(const Rects &rects, const Numbers &parents = {}, const Numbers &maximised = {}) : magnetic(host)
    {
        // All rectangles go in before the first window is registered, because addWindow asks for
        // the window and its parent to exist.
        for (int i = 0; i < rects.size(); ++i)
            host.rects.insert(WindowId(i + 1), rects[i]);
        for (int window : maximised)
            host.maximised.insert(WindowId(window));
        for (int i = 0; i < rects.size(); ++i)
            magnetic.addWindow(WindowId(i + 1), WindowId(parents.value(i, 0)));
    }
    // One flag per registered window, in the order of windows(). Once a window is removed the
    // positions shift: after window 1 is gone, the first flag belongs to window 2.
    QList<bool> glued() const
    {
        QList<bool> flags;
        for (WindowId window : magnetic.windows())
            flags << magnetic.isGlued(window);
        return flags;
    }

    // Must stay declared before `magnetic`, whose constructor takes it: members are built in the
    // order of their declaration and destroyed in reverse.
    FakeHost host;
    cMagneticWnd magnetic;
};

}

// Tests the snapping and glueing rules as plain arithmetic on rectangles, with FakeHost standing
// in for the window system. QTest runs each slot with a `_data` partner once per row;
// registration() and removingAParentUnglues() build their own windows and step through one story.
// Since no real window moves, the drag tests look only at what moving() and sizing() return.
class tst_MagneticWnd : public QObject
{
    Q_OBJECT
private slots:
    void touches_data();
    void touches();
    void glue_data();
    void glue();
    void registration();
    void removingAParentUnglues();
    void move_data();
    void move();
    void resize_data();
    void resize();
};

// Touching takes two things: the rectangles share an edge coordinate, and they reach each other in
// both directions, with the end points counted in.
void tst_MagneticWnd::touches_data()
{
    QTest::addColumn<QRect>("a");
    QTest::addColumn<QRect>("b");
    QTest::addColumn<bool>("touching");
    QTest::newRow("flush side by side") << Main << Beside << true;
    QTest::newRow("flush, shifted down") << Main << QRect(500, 250, 200, 300) << true;
    QTest::newRow("one pixel gap") << Main << QRect(501, 100, 200, 300) << false;
    QTest::newRow("flush below") << Main << QRect(100, 400, 400, 100) << true;
    // Both left edges are at 100, and lying on top of each other does not matter. In the next row
    // the small window spans 150 to 250 both ways and shares no coordinate with Main.
    QTest::newRow("overlap sharing the left edge") << Main << QRect(100, 150, 200, 100) << true;
    QTest::newRow("overlap sharing no edge") << Main << QRect(150, 150, 100, 100) << false;
    // Right meets left at 500 and bottom meets top at 400. The last row moves the corner down to
    // 401: the edge at 500 is still shared, but Main ends at 400, so they no longer reach each
    // other.
    QTest::newRow("corners meet") << Main << QRect(500, 400, 100, 100) << true;
    QTest::newRow("same left edge, far below") << Main << QRect(100, 600, 100, 100) << false;
    QTest::newRow("flush beside but one pixel lower") << Main << QRect(500, 401, 100, 100) << false;
}

void tst_MagneticWnd::touches()
{
    QFETCH(QRect, a);
    QFETCH(QRect, b);
    QFETCH(bool, touching);
    QCOMPARE(cMagneticWnd::touches(a, b), touching);
    // The relation must not depend on which window is asked first.
    QCOMPARE(cMagneticWnd::touches(b, a), touching);
}

// `parents` gives each window's parent by number, and `glued` the flags expected in the same
// order. A window without a parent is never expected to be glued, whatever it touches.
void tst_MagneticWnd::glue_data()
{
    QTest::addColumn<Rects>("rects");
    QTest::addColumn<Numbers>("parents");
    QTest::addColumn<QList<bool>>("glued");
    QTest::newRow("flush child") << Rects{Main, Beside} << Numbers{0, 1} << QList<bool>{false, true};
    QTest::newRow("child one pixel away")
        << Rects{Main, Beside.translated(1, 0)} << Numbers{0, 1} << QList<bool>{false, false};
    QTest::newRow("overlapping child sharing the left edge")
        << Rects{Main, QRect(100, 150, 200, 100)} << Numbers{0, 1} << QList<bool>{false, true};
    QTest::newRow("flush but without a parent") << Rects{Main, Beside} << Numbers{0, 0} << QList<bool>{false, false};
    // Window 1 is moved 500 px down, out of the way. Window 2 lies flush against the place of its
    // parent, window 9, and still must not be glued, since that parent is not registered.
    QTest::newRow("parent not registered")
        << Rects{Beside.translated(0, 500), Beside} << Numbers{0, int(Unregistered)} << QList<bool>{false, false};
    // Main <- a <- b <- c, listed c, b, a: each round of the chain finds one more link.
    QTest::newRow("chain listed backwards") << Rects{Main, QRect(900, 100, 100, 100), QRect(700, 100, 200, 100), Beside}
                                            << Numbers{0, 1, 1, 1} << QList<bool>{false, true, true, true};
    // The third window starts at 701 while Beside ends at 700, so the chain stops after window 2.
    QTest::newRow("chain broken by a gap")
        << Rects{Main, Beside, QRect(701, 100, 100, 100)} << Numbers{0, 1, 1} << QList<bool>{false, true, false};
    // The window flush against the glued one belongs to another parent.
    QTest::newRow("no chain across parents")
        << Rects{Main, QRect(100, 800, 100, 100), Beside, QRect(700, 100, 100, 100)} << Numbers{0, 0, 1, 2}
        << QList<bool>{false, false, true, false};
}

void tst_MagneticWnd::glue()
{
    QFETCH(Rects, rects);
    QFETCH(Numbers, parents);
    QFETCH(QList<bool>, glued);
    Fixture f(rects, parents);
    // A window refused by the fixture would shift the flags, so the count is checked first.
    QCOMPARE(f.magnetic.windows().size(), rects.size());
    // Adding a window already checks glue; this asks again with the full set registered, so the
    // outcome must not hang on the order of adding.
    f.magnetic.checkGlueing();
    QCOMPARE(f.glued(), glued);
}

void tst_MagneticWnd::registration()
{
    FakeHost host;
    host.rects.insert(1, Main);
    // Windows 1 and 2 exist for this host, 3 does not; the refusals below rest on that.
    host.rects.insert(2, Beside);
    cMagneticWnd magnetic(host);

    QVERIFY(magnetic.addWindow(1));
    QVERIFY(!magnetic.addWindow(1));
    // A registered window is refused even when a parent is given, so adding it again is no way to
    // change its parent.
    QVERIFY(!magnetic.addWindow(1, 2));
    QCOMPARE(magnetic.windows(), QList<WindowId>{1});

    QVERIFY(!magnetic.addWindow(3));    // no such window
    QVERIFY(!magnetic.addWindow(2, 3)); // no such parent
    // A refused call leaves the list as it was; window 2 can still be added below.
    QCOMPARE(magnetic.windows(), QList<WindowId>{1});

    // Adding checks glue at once.
    QVERIFY(magnetic.addWindow(2, 1));
    QVERIFY(magnetic.isGlued(2));

    // Removing reports whether the window was registered, so an unknown window and a second
    // removal both give false.
    QVERIFY(!magnetic.removeWindow(3));
    QVERIFY(magnetic.removeWindow(2));
    QVERIFY(!magnetic.removeWindow(2));
    QCOMPARE(magnetic.windows(), QList<WindowId>{1});
}

void tst_MagneticWnd::removingAParentUnglues()
{
    // Window 3 touches only window 2 and is glued through the chain; window 4 stands apart without
    // a parent.
    Fixture f({Main, Beside, QRect(700, 100, 100, 100), QRect(0, 800, 50, 50)}, {0, 1, 1, 0});
    QCOMPARE(f.glued(), (QList<bool>{false, true, true, false}));

    QVERIFY(f.magnetic.removeWindow(1));
    QCOMPARE(f.magnetic.windows(), (QList<WindowId>{2, 3, 4}));
    // The children stay registered, but their parent falls back to 0. Windows 2 and 3 still touch
    // each other at 700, yet with no parent left to lead to, neither is glued.
    QCOMPARE(f.magnetic.parentOf(2), WindowId(0));
    QCOMPARE(f.magnetic.parentOf(3), WindowId(0));
    QCOMPARE(f.glued(), (QList<bool>{false, false, false}));
}

void tst_MagneticWnd::move_data()
{
    // The work area is (0, 0) to (1280, 1000); window 1 is dragged by `delta`, and
    // `expected` lists every window's rectangle afterwards.
    QTest::addColumn<Rects>("rects");
    QTest::addColumn<Numbers>("parents");
    QTest::addColumn<Numbers>("maximised");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<Rects>("expected");

    // Right edge 400, bottom edge 300; the deltas below start from these numbers.
    const QRect w(100, 100, 300, 200);
    auto at = [&](int x, int y) { return QRect(x, y, w.width(), w.height()); };

    // 100 - 91 = 9 snaps to 0, while 10 in the next row stays: the distance must be below 10. From
    // outside, 100 - 109 = -9 snaps back just the same.
    QTest::newRow("left edge 9 px inside the work area snaps")
        << Rects{w} << Numbers{} << Numbers{} << QPoint(-91, 0) << Rects{at(0, 100)};
    QTest::newRow("left edge 10 px inside does not")
        << Rects{w} << Numbers{} << Numbers{} << QPoint(-90, 0) << Rects{at(10, 100)};
    QTest::newRow("left edge 9 px outside snaps back")
        << Rects{w} << Numbers{} << Numbers{} << QPoint(-109, 0) << Rects{at(0, 100)};
    QTest::newRow("top edge 9 px") << Rects{w} << Numbers{} << Numbers{} << QPoint(0, -91) << Rects{at(100, 0)};
    // 300 + 695 = 995 is pulled to 1000, which puts the top at 800.
    QTest::newRow("bottom edge to the bottom of the work area")
        << Rects{w} << Numbers{} << Numbers{} << QPoint(0, 695) << Rects{at(100, 800)};
    // Opposite edges attract too, so a window can snap just outside: its right edge comes to 400 -
    // 405 = -5 and goes to 0, which puts the left one at -300.
    QTest::newRow("right edge to the outside of the work area's left edge")
        << Rects{w} << Numbers{} << Numbers{} << QPoint(-405, 0) << Rects{at(-300, 100)};
    QTest::newRow("left edge to the outside of the work area's right edge")
        << Rects{w} << Numbers{} << Numbers{} << QPoint(1185, 0) << Rects{at(1280, 100)};

    const QRect other(600, 100, 200, 200);
    // The right edge comes to 594 and is pulled to 600, so the left edge ends at 300.
    QTest::newRow("right edge flush against another window")
        << Rects{w, other} << Numbers{} << Numbers{} << QPoint(194, 0) << Rects{at(300, 100), other};
    QTest::newRow("another window far below does not attract sideways")
        << Rects{w, other.translated(0, 500)} << Numbers{} << Numbers{} << QPoint(194, 0)
        << Rects{at(294, 100), other.translated(0, 500)};
    // The other window starts at 305, 5 px below the dragged one's bottom at 300. That is near
    // enough to attract sideways (594 to 600) and downwards (300 to 305).
    QTest::newRow("within the snap width below it attracts both ways")
        << Rects{w, other.translated(0, 205)} << Numbers{} << Numbers{} << QPoint(194, 0)
        << Rects{at(300, 105), other.translated(0, 205)};

    // Left edge at 5: the work area pulls it to 0, the window ending at 12 to 12.
    const QRect left(-188, 100, 200, 200);
    // Distances count from the position before snapping: 12 is 7 px from 5, but would be 12 px
    // from the 0 already reached, too far to win.
    QTest::newRow("a window after the work area wins")
        << Rects{w, left} << Numbers{} << Numbers{} << QPoint(-95, 0) << Rects{at(12, 100), left};
    const QRect endsAt600(400, 400, 200, 200);
    const QRect startsAt612(612, 400, 100, 100);
    // The left edge comes to 605, 5 px from 600 and 7 px from 612. The nearer edge does not win;
    // the order of registration decides.
    QTest::newRow("the later window wins") << Rects{w, endsAt600, startsAt612} << Numbers{} << Numbers{}
                                           << QPoint(505, 400) << Rects{at(612, 500), endsAt600, startsAt612};
    QTest::newRow("the later window wins, listed the other way")
        << Rects{w, startsAt612, endsAt600} << Numbers{} << Numbers{} << QPoint(505, 400)
        << Rects{at(600, 500), startsAt612, endsAt600};

    // Left edge at 905, 5 px from the right edge of window 2's own rectangle.
    const QRect smallWindow(700, 100, 200, 200);
    QTest::newRow("a window attracts with its own rectangle")
        << Rects{w, smallWindow} << Numbers{} << Numbers{} << QPoint(805, 0) << Rects{at(900, 100), smallWindow};
    // The same drag as above, but window 2's edge at 900 no longer pulls, and the work area's
    // edges are too far away, so 905 stays.
    QTest::newRow("a maximised window counts as the work area")
        << Rects{w, smallWindow} << Numbers{} << Numbers{2} << QPoint(805, 0) << Rects{at(905, 100), smallWindow};

    QTest::newRow("a glued window is carried at its offset")
        << Rects{Main, Beside} << Numbers{0, 1} << Numbers{} << QPoint(50, 30)
        << Rects{Main.translated(50, 30), Beside.translated(50, 30)};
    QTest::newRow("an overlapping window sharing the left edge is carried")
        << Rects{Main, QRect(100, 150, 200, 100)} << Numbers{0, 1} << Numbers{} << QPoint(50, 30)
        << Rects{Main.translated(50, 30), QRect(150, 180, 200, 100)};
    QTest::newRow("a window one pixel away stays behind")
        << Rects{Main, Beside.translated(1, 0)} << Numbers{0, 1} << Numbers{} << QPoint(50, 30)
        << Rects{Main.translated(50, 30), Beside.translated(1, 0)};
    QTest::newRow("a chain of glued windows is carried")
        << Rects{Main, Beside, QRect(700, 100, 100, 100)} << Numbers{0, 1, 1} << Numbers{} << QPoint(50, 30)
        << Rects{Main.translated(50, 30), Beside.translated(50, 30), QRect(750, 130, 100, 100)};
    // Beside, carried to 505..705, would snap back to the third window's old place.
    QTest::newRow("glued windows do not attract each other")
        << Rects{Main, Beside, QRect(700, 100, 100, 100)} << Numbers{0, 1, 1} << Numbers{} << QPoint(5, 0)
        << Rects{Main.translated(5, 0), Beside.translated(5, 0), QRect(705, 100, 100, 100)};
    // Without the exclusion Main's right edge (505) would snap back to Beside (500).
    QTest::newRow("the glued window does not attract its parent")
        << Rects{Main, Beside} << Numbers{0, 1} << Numbers{} << QPoint(5, 0)
        << Rects{Main.translated(5, 0), Beside.translated(5, 0)};
    // Main itself comes near nothing, but Beside's right edge reaches 700 + 575 = 1275. Its pull
    // to 1280 adds 5 px to the whole group, so both move by 580.
    QTest::newRow("the glued window snaps the group to the work area")
        << Rects{Main, Beside} << Numbers{0, 1} << Numbers{} << QPoint(575, 0)
        << Rects{Main.translated(580, 0), Beside.translated(580, 0)};
    // Main's left edge (5) snaps to 0 first; then Beside's right edge (605) to 612.
    QTest::newRow("the glued window's snap comes last")
        << Rects{Main, Beside, QRect(612, 100, 100, 100)} << Numbers{0, 1, 0} << Numbers{} << QPoint(-95, 0)
        << Rects{Main.translated(-88, 0), Beside.translated(-88, 0), QRect(612, 100, 100, 100)};
}

void tst_MagneticWnd::move()
{
    QFETCH(Rects, rects);
    QFETCH(Numbers, parents);
    QFETCH(Numbers, maximised);
    QFETCH(QPoint, delta);
    QFETCH(Rects, expected);

    Fixture f(rects, parents, maximised);
    // Grabbed off its corner, so the cursor offset matters.
    const QPoint grab = rects[0].topLeft() + QPoint(30, 10);
    // The start has to be told first: moving() gets only the present cursor, and the distance
    // dragged is counted from this point.
    f.magnetic.startMoveOrResize(1, grab);
    // The proposal's position is ignored: the cursor decides.
    const QRect proposal(QPoint(-999, -999), rects[0].size());
    // With a delta of (-91, 0) and a window at (100, 100), the cursor goes from (130, 110) to (39,
    // 110); the unsnapped left edge is then 9.
    const cMagneticWnd::MoveResult result = f.magnetic.moving(1, grab + delta, proposal);

    Rects after = rects;
    after[0] = result.rect;
    // `result.glued` names the windows carried along. Those not in it keep their old rectangle in
    // `after`, which is how the rows with a window left behind are checked. Only the position
    // changes, and window n sits at index n - 1.
    for (const cMagneticWnd::Placement &p : result.glued)
        after[int(p.window) - 1].moveTopLeft(p.topLeft);
    QCOMPARE(after, expected);
}

void tst_MagneticWnd::resize_data()
{
    // Window 1 spans (300, 300) to (600, 500); window 2 (700, 300) to (900, 500).
    QTest::addColumn<QRect>("proposed");
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<QRect>("expected");
    // Takes right and bottom as the first pixel outside, like the comments here, whereas QRect's
    // two-corner constructor includes its last pixel, hence the - 1. edges(300, 300, 600, 500) is
    // 300 by 200.
    auto edges = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };

    QTest::newRow("left") << edges(7, 300, 600, 500) << Qt::Edges(Qt::LeftEdge) << edges(0, 300, 600, 500);
    QTest::newRow("left 10 px away stays")
        << edges(10, 300, 600, 500) << Qt::Edges(Qt::LeftEdge) << edges(10, 300, 600, 500);
    QTest::newRow("right") << edges(300, 300, 695, 500) << Qt::Edges(Qt::RightEdge) << edges(300, 300, 700, 500);
    // The dragged right edge may also pass window 2 and snap to its far side, 905 to 900.
    QTest::newRow("right to the far edge of a window")
        << edges(300, 300, 905, 500) << Qt::Edges(Qt::RightEdge) << edges(300, 300, 900, 500);
    QTest::newRow("top") << edges(300, 6, 600, 500) << Qt::Edges(Qt::TopEdge) << edges(300, 0, 600, 500);
    QTest::newRow("bottom") << edges(300, 300, 600, 994) << Qt::Edges(Qt::BottomEdge) << edges(300, 300, 600, 1000);
    // The proposal spans 650 to 800 and so lies above part of window 2, whose top at 300 attracts
    // the bottom edge at 296.
    QTest::newRow("bottom to the top of a window")
        << edges(650, 100, 800, 296) << Qt::Edges(Qt::BottomEdge) << edges(650, 100, 800, 300);
    // On a corner the two edges snap separately, each to its own target: left 5 to 0 and top 8 to
    // 0, with right and bottom unchanged.
    QTest::newRow("top-left") << edges(5, 8, 600, 500) << (Qt::TopEdge | Qt::LeftEdge) << edges(0, 0, 600, 500);
    QTest::newRow("top-right") << edges(300, 4, 705, 500) << (Qt::TopEdge | Qt::RightEdge) << edges(300, 0, 700, 500);
    QTest::newRow("bottom-left") << edges(3, 300, 600, 996) << (Qt::BottomEdge | Qt::LeftEdge)
                                 << edges(0, 300, 600, 1000);
    QTest::newRow("bottom-right") << edges(300, 300, 1276, 1005) << (Qt::BottomEdge | Qt::RightEdge)
                                  << edges(300, 300, 1280, 1000);
    // The left edge lies 5 px from the work area, but only the right one is dragged.
    QTest::newRow("only dragged edges snap")
        << edges(5, 300, 695, 500) << Qt::Edges(Qt::RightEdge) << edges(5, 300, 700, 500);
    // The right edge is only 5 px from window 2's left edge at 700, but the proposal starts at
    // 520, 20 px below that window's bottom.
    QTest::newRow("a window out of reach vertically does not attract")
        << edges(300, 520, 695, 700) << Qt::Edges(Qt::RightEdge) << edges(300, 520, 695, 700);
}

void tst_MagneticWnd::resize()
{
    QFETCH(QRect, proposed);
    QFETCH(Qt::Edges, edges);
    QFETCH(QRect, expected);
    Fixture f({QRect(300, 300, 300, 200), QRect(700, 300, 200, 200)});
    // Unlike moving(), sizing() gets no cursor, so this point does not enter the expected
    // rectangles; they follow from the proposal and the dragged edges.
    f.magnetic.startMoveOrResize(1, QPoint(450, 310));
    QCOMPARE(f.magnetic.sizing(1, proposed, edges), expected);
}

// Rectangles and a fake host need no display, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_MagneticWnd)
#include "tst_magneticwnd.moc"
