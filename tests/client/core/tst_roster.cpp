// SPDX-License-Identifier: GPL-3.0-or-later
// The buddy list's rules without widgets: the roster, the typing line and the
// window shake's moves.
#include "client/core/roster.h"
#include "client/core/typingline.h"
#include "client/core/windowshaker.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// One input of a table row. The roster tests read flag as online or offline, the typing line tests
// as typing or stopped.
struct Report
{
    QString name;
    bool flag = false;
};

// A plain list of rows, numbered from 1 like the buddy list.
class VectorList : public RosterList
{
public:
    // size() is wider than int in newer Qt, hence the cast.
    int count() const override { return int(rows.size()); }
    // value() gives an empty string for an index outside 1..count(), where at() would assert.
    QString item(int index) const override { return rows.value(index - 1); }
    void add(const QString &name) override { rows.append(name); }
    // removeAt() needs an existing row, so the caller must pass an index within 1..count().
    void remove(int index) override { rows.removeAt(index - 1); }
    QStringList rows;
};

}

// Lets QTest carry the list as a table column. The macro must stand at global scope, outside the
// unnamed namespace, because it specialises a Qt template.
Q_DECLARE_METATYPE(QList<Report>)

class tst_Roster : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds the tables by name: a slot ending in _data runs before the slot of the same
    // name, which then runs once per row.
    void roster_data();
    void roster();
    void typingLine_data();
    void typingLine();
    void shakeMovesFromRememberedPlace();
    void overlappingShakesKeepTheirOwnPlace();
    void floodOfTheSameShakeShakesOnce();
};

// The sounds column counts the online reports, not the rows left in the list: an offline report
// plays nothing, and a repeated online report plays again without adding a row.
void tst_Roster::roster_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("sounds");
    QTest::newRow("one online") << QList<Report>{{"anna", true}} << QStringList{"anna"} << 1;
    QTest::newRow("arrival order kept") << QList<Report>{{"carl", true}, {"anna", true}, {"bernd", true}}
                                        << QStringList{"carl", "anna", "bernd"} << 3;
    QTest::newRow("twice online: one row, two sounds")
        << QList<Report>{{"anna", true}, {"anna", true}} << QStringList{"anna"} << 2;
    QTest::newRow("offline removes") << QList<Report>{{"anna", true}, {"bernd", true}, {"anna", false}}
                                     << QStringList{"bernd"} << 2;
    // The unknown name must neither change the list nor play a sound, so only anna's report
    // counts.
    QTest::newRow("offline for an unknown name")
        << QList<Report>{{"anna", true}, {"zoe", false}} << QStringList{"anna"} << 1;
    QTest::newRow("other letter case is another user")
        << QList<Report>{{"anna", true}, {"Anna", true}} << QStringList{"anna", "Anna"} << 2;
    QTest::newRow("own name like any other") << QList<Report>{{"me", true}} << QStringList{"me"} << 1;
}

void tst_Roster::roster()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, rows);
    QFETCH(int, sounds);
    VectorList list;
    QList<int> played;
    // The sound callback only notes the number it is given, so the test needs no audio. list and
    // played are declared first and so outlive the roster that refers to them.
    Roster roster(list, [&](int sound) { played << sound; });
    for (const Report &report : reports)
        roster.updateRoster(report.name, report.flag);
    QCOMPARE(list.rows, rows);
    // Builds a list of that many equal numbers, for example {2, 2, 2} for three sounds, so count
    // and value are checked in one comparison.
    QCOMPARE(played, QList<int>(sounds, Roster::OnlineSound));
    // Pins the number itself: the comparison above uses the constant for its expected value and
    // would not notice if it changed.
    QCOMPARE(Roster::OnlineSound, 2);
}

// The lines column holds the text after each report, not just the final one, so it has as many
// entries as reports.
void tst_Roster::typingLine_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("lines");
    const QString one = QStringLiteral(" macht eine Eingabe");
    const QString more = QStringLiteral(" machen eine Eingabe");
    // Names are joined by a comma without a blank, and the verb turns plural from two names on.
    // With nobody typing the line is empty.
    QTest::newRow("two, then one, then none")
        << QList<Report>{{"anna", true}, {"bernd", true}, {"anna", false}, {"bernd", false}}
        << QStringList{"anna" + one, "anna,bernd" + more, "bernd" + one, ""};
    // anna stops and starts again, yet returns in front of bernd: stopping does not cost a name
    // its place in the order.
    QTest::newRow("order of first report kept")
        << QList<Report>{{"anna", true}, {"bernd", true}, {"anna", false}, {"anna", true}}
        << QStringList{"anna" + one, "anna,bernd" + more, "bernd" + one, "anna,bernd" + more};
    QTest::newRow("stopping before starting")
        << QList<Report>{{"anna", false}, {"bernd", true}} << QStringList{"", "bernd" + one};
    QTest::newRow("three") << QList<Report>{{"c", true}, {"b", true}, {"a", true}}
                           << QStringList{"c" + one, "c,b" + more, "c,b,a" + more};
}

void tst_Roster::typingLine()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, lines);
    TypingLine line;
    QStringList shown;
    for (const Report &report : reports)
        shown << line.update(report.name, report.flag);
    QCOMPARE(shown, lines);
    // text() must agree with what the last update() returned. Each row has at least one report,
    // which last() relies on.
    QCOMPARE(line.text(), lines.last());
}

void tst_Roster::shakeMovesFromRememberedPlace()
{
    QPoint position(100, 200);
    QList<QPoint> moves;
    WindowShaker::Target target;
    // The two callbacks stand in for a window. Since move really changes position, a shake that
    // started from the current place instead of the remembered one would drift away from the
    // values computed below.
    target.position = [&] { return position; };
    target.move = [&](const QPoint &p) {
        position = p;
        moves << p;
    };
    target.unitsPerPixel = [] { return 15.0; };
    WindowShaker shaker(target);
    int next = 0;
    // Replaces the direction choice by the fixed sequence 1, 2, 3, 4, 1 and so on, so each move
    // can be predicted.
    shaker.setDirectionSource([&] { return next++ % 4 + 1; });
    QSignalSpy moved(&shaker, &WindowShaker::moved);
    QSignalSpy finished(&shaker, &WindowShaker::finished);
    // The strength starts at 1000 and falls by 10 per move, and a move's offset is the strength
    // divided by 5. That gives 100 moves.
    shaker.shakeWindow(5, 1000, 10);
    QVERIFY(shaker.isShaking());
    while (shaker.isShaking())
        shaker.tick();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(moved.count(), 100);
    for (int i = 0; i < 100; ++i) {
        // Worked through: move 0 has 1000 / 5 = 200 units, move 1 has 990 / 5 = 198, and move 99
        // has 10 / 5 = 2.
        const int offset = (1000 - 10 * i) / 5;
        QCOMPARE(moved.at(i).at(2).toInt(), offset);
        const int direction = moved.at(i).at(1).toInt();
        QCOMPARE(direction, i % 4 + 1);
        // Units are whole numbers: 1500 and 3000 for (100, 200) at 15 per pixel.
        QPoint units(1500, 3000);
        // y grows downwards, so 1 is up, 2 down, 3 right and 4 left.
        switch (direction) {
        case 1:
            units.ry() -= offset;
            break;
        case 2:
            units.ry() += offset;
            break;
        case 3:
            units.rx() += offset;
            break;
        case 4:
            units.rx() -= offset;
            break;
        }
        // For move 0, up by 200 units: y is 3000 - 200 = 2800, and 2800 / 15 = 186.67 rounds to
        // 187, so the window goes to (100, 187).
        const QPoint expected(qRound(units.x() / 15.0), qRound(units.y() / 15.0));
        QCOMPARE(moves.at(i), expected);
    }
    QCOMPARE(moved.first().at(2).toInt(), 200);
    QCOMPARE(moved.last().at(2).toInt(), 2);
    // The last move is two units away: to the eye the window is back in its place.
    QCOMPARE(position, QPoint(100, 200));
}

void tst_Roster::overlappingShakesKeepTheirOwnPlace()
{
    QPoint position(0, 0);
    // unitsPerPixel is left unset here; the expected pixels below still follow from 15 units each.
    WindowShaker::Target target;
    target.position = [&] { return position; };
    target.move = [&](const QPoint &p) { position = p; };
    WindowShaker shaker(target);
    shaker.setDirectionSource([] { return 2; }); // always down
    QSignalSpy moved(&shaker, &WindowShaker::moved);
    shaker.shakeWindow(5, 1000, 10);
    // This tick must come before the second shake starts, or both would remember (0, 0) and the
    // test could not tell them apart.
    shaker.tick(); // 200 units down: 13 pixels
    QCOMPARE(position, QPoint(0, 13));
    shaker.shakeWindow(5, 30, 10); // remembers (0, 13)
    // One tick moves both running shakes, so the count goes from 1 to 3.
    shaker.tick();
    QCOMPARE(moved.count(), 3);
    QCOMPARE(moved.at(1).at(0).toPoint(), QPoint(0, 13));     // first shake: 198 from 0
    // In units: 13 pixels are 195, plus 6 makes 201, and 201 / 15 = 13.4 rounds to 13.
    QCOMPARE(moved.at(2).at(0).toPoint(), QPoint(0, 13 + 0)); // second: 6 units from 13
    while (shaker.isShaking())
        shaker.tick();
    // The second shake has only three moves, with strengths 30, 20 and 10. Its values differ from
    // the first one's, and both run to their end.
    QCOMPARE(moved.count(), 100 + 3);
}

// 2000 nudges arriving at once: one shake of 100 moves, not 2000 running side by side.
void tst_Roster::floodOfTheSameShakeShakesOnce()
{
    QPoint position(40, 60);
    WindowShaker::Target target;
    target.position = [&] { return position; };
    target.move = [&](const QPoint &p) { position = p; };
    // No direction source is set. The checks below hold for any direction, since the last offset
    // of 2 units is less than half a pixel.
    WindowShaker shaker(target);
    QSignalSpy moved(&shaker, &WindowShaker::moved);
    shaker.shakeWindow(5, 1000, 10);
    // Puts the flood in the middle of a running shake. If a repeated call restarted it, there
    // would be more than 100 moves in total.
    shaker.tick();
    for (int i = 0; i < 2000; ++i)
        shaker.shakeWindow(5, 1000, 10);
    while (shaker.isShaking())
        shaker.tick();
    QCOMPARE(moved.count(), 100);
    QCOMPARE(position, QPoint(40, 60));
    // Once it has ended, the next nudge shakes again.
    shaker.shakeWindow(5, 1000, 10);
    // A repeat is dropped only while the same shake is running, not for good.
    QVERIFY(shaker.isShaking());
}

// Creates the application object and runs the slots. The moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_Roster)
#include "tst_roster.moc"
