// SPDX-License-Identifier: GPL-3.0-or-later
// The console's event log list on the offscreen platform: it follows the newest line,
// and one more line costs it the same work with a thousand lines or a million; a
// hidden list does no work at all.
#include "server/eventlog.h"
#include "server/ui/logview.h"

#include <QScrollBar>
#include <QtTest>

namespace {

/// The event log, counting what a view asks of it.
class CountingLog : public EventLog
{
public:
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override
    {
        ++indexCalls;
        return EventLog::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        rowsAsked << index.row();
        return EventLog::data(index, role);
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        ++rowCountCalls;
        return EventLog::rowCount(parent);
    }
    void clearCounts()
    {
        indexCalls = rowCountCalls = 0;
        rowsAsked.clear();
    }
    mutable int indexCalls = 0;
    mutable int rowCountCalls = 0;
    mutable QList<int> rowsAsked;
};

/// Counts the paintings of the list's viewport.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

void fillTo(EventLog &log, int lines)
{
    while (log.lineCount() < lines)
        log.addLogLine(QStringLiteral("Anna hat eine Nachricht an alle Benutzer gesendet"), EventLog::Kind::Server);
    log.announceRows();
}

} // namespace

class tst_LogView : public QObject
{
    Q_OBJECT
private slots:
    void oneMoreLineCostsTheSameAtAnyLength_data();
    void oneMoreLineCostsTheSameAtAnyLength();
    void clickSelectsUntilTheNextLine();
};

void tst_LogView::oneMoreLineCostsTheSameAtAnyLength_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden") << false;
}

void tst_LogView::oneMoreLineCostsTheSameAtAnyLength()
{
    QFETCH(bool, shown);
    CountingLog log;
    LogView view;
    view.setGeometry(0, 0, 433, 249);
    view.setModel(&log);
    PaintCounter painted;
    view.viewport()->installEventFilter(&painted);
    if (shown) {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    QStringList work;
    for (const int before : {1000, 1000000}) {
        fillTo(log, before);
        QTRY_COMPARE(view.currentRow(), before - 1); // settled
        QCoreApplication::processEvents();
        log.clearCounts();
        painted.paints = 0;

        log.addLogLine(QStringLiteral("Bernd hat sich erfolgreich angemeldet"), EventLog::Kind::Server);
        QTRY_COMPARE(view.currentRow(), before);
        if (shown) {
            QTRY_VERIFY(painted.paints > 0);
            // Only rows on screen were asked for, the newest at the bottom.
            const int visibleRows = view.viewport()->height() / view.rowHeight();
            QVERIFY(visibleRows > 5);
            QCOMPARE(view.firstVisibleRow(), before + 1 - visibleRows);
            QVERIFY(!log.rowsAsked.isEmpty());
            for (const int row : std::as_const(log.rowsAsked))
                QVERIFY2(row >= view.firstVisibleRow() && row <= before, qPrintable(QString::number(row)));
            QVERIFY(log.rowsAsked.contains(before));
        } else {
            QCOMPARE(painted.paints, 0);
            QVERIFY(log.rowsAsked.isEmpty()); // a hidden list asks for nothing
        }
        work << QStringLiteral("rows %1, indexes %2, counts %3, paints %4")
                    .arg(log.rowsAsked.size())
                    .arg(log.indexCalls)
                    .arg(log.rowCountCalls)
                    .arg(painted.paints);
    }
    QCOMPARE(work.last(), work.first());
}

void tst_LogView::clickSelectsUntilTheNextLine()
{
    EventLog log;
    LogView view;
    view.setGeometry(0, 0, 433, 249);
    view.setModel(&log);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    fillTo(log, 100);
    QTRY_COMPARE(view.currentRow(), 99);
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

    const int first = view.firstVisibleRow();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, view.rowHeight() + 2));
    QCOMPARE(view.currentRow(), first + 1);
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.currentRow(), 0);
    QCOMPARE(view.firstVisibleRow(), 0);
    // The next line is selected again and scrolled to, as every new line is.
    log.addLogLine(QStringLiteral("neu"), EventLog::Kind::Information);
    QTRY_COMPARE(view.currentRow(), 100);
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

QTEST_MAIN(tst_LogView)
#include "tst_logview.moc"
