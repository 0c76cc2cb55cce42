// SPDX-License-Identifier: GPL-3.0-or-later
// What one more line costs the event log as a model: the same model signals, for the
// same single row, whether the log holds a thousand lines or a million.
#include "server/eventlog.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

/// Every signal a view reacts to, with how often it came and the rows it named.
struct ModelSignals
{
    explicit ModelSignals(EventLog &log)
        : aboutToInsert(&log, &QAbstractItemModel::rowsAboutToBeInserted),
          inserted(&log, &QAbstractItemModel::rowsInserted), removed(&log, &QAbstractItemModel::rowsRemoved),
          changed(&log, &QAbstractItemModel::dataChanged), layout(&log, &QAbstractItemModel::layoutChanged),
          reset(&log, &QAbstractItemModel::modelReset)
    {
    }
    void clear()
    {
        for (QSignalSpy *spy : {&aboutToInsert, &inserted, &removed, &changed, &layout, &reset})
            spy->clear();
    }
    /// Signals of every kind, counted together; insertions with their rows.
    QString summary() const
    {
        QStringList rows;
        for (const QList<QVariant> &insertion : inserted)
            rows << QStringLiteral("%1..%2").arg(insertion.at(1).toInt()).arg(insertion.at(2).toInt());
        return QStringLiteral("about %1, inserted %2 [%3], removed %4, changed %5, layout %6, reset %7")
            .arg(aboutToInsert.count())
            .arg(inserted.count())
            .arg(rows.join(u' '))
            .arg(removed.count())
            .arg(changed.count())
            .arg(layout.count())
            .arg(reset.count());
    }
    QSignalSpy aboutToInsert, inserted, removed, changed, layout, reset;
};

void fillTo(EventLog &log, qsizetype lines)
{
    while (log.lineCount() < lines)
        log.addLogLine(QStringLiteral("Anna hat eine Nachricht an alle Benutzer gesendet"), EventLog::Kind::Server);
    log.announceRows();
}

} // namespace

class tst_EventLogCost : public QObject
{
    Q_OBJECT
private slots:
    void oneMoreLineCostsTheSameAtAnyLength();
    void linesOfOneTurnArriveAsOneInsertion();
};

void tst_EventLogCost::oneMoreLineCostsTheSameAtAnyLength()
{
    EventLog log;
    ModelSignals seen(log);
    QStringList costs;
    for (const qsizetype before : {qsizetype(1000), qsizetype(1000000)}) {
        fillTo(log, before);
        seen.clear();
        log.addLogLine(QStringLiteral("Bernd hat sich erfolgreich angemeldet"), EventLog::Kind::Server);
        QCOMPARE(log.rowCount(), int(before)); // announced at the end of the turn
        QTRY_COMPARE(log.rowCount(), int(before) + 1);
        costs << seen.summary().replace(QString::number(before), QStringLiteral("N"));
        QVERIFY(log.line(before).endsWith(QStringLiteral("] Bernd hat sich erfolgreich angemeldet")));
        QCOMPARE(log.data(log.index(int(before))).toString(), log.line(before));
    }
    QCOMPARE(costs.first(), QStringLiteral("about 1, inserted 1 [N..N], removed 0, changed 0, layout 0, reset 0"));
    QCOMPARE(costs.last(), costs.first());
}

void tst_EventLogCost::linesOfOneTurnArriveAsOneInsertion()
{
    EventLog log;
    ModelSignals seen(log);
    for (int i = 0; i < 500; ++i)
        log.addLogLine(QStringLiteral("Zeile %1").arg(i), EventLog::Kind::Information);
    QCOMPARE(log.lineCount(), 500); // the lines are there at once, for file and journal
    QTRY_COMPARE(seen.inserted.count(), 1);
    QCOMPARE(seen.summary(), QStringLiteral("about 1, inserted 1 [0..499], removed 0, changed 0, layout 0, reset 0"));
    QVERIFY(log.data(log.index(499)).toString().endsWith(QStringLiteral("] Zeile 499")));
}

QTEST_GUILESS_MAIN(tst_EventLogCost)
#include "tst_eventlogcost.moc"
