// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historydate.h"

#include <QtTest>

// Checks how a day is read from a history file's name, with the write time and a date format as
// tie-breakers. The data function supplies the rows, and QtTest runs the test function once for
// each. Names that give no day are expected to yield a null date.
class tst_HistoryDate : public QObject
{
    Q_OBJECT
private slots:
    void fromFileName_data();
    void fromFileName();
};

void tst_HistoryDate::fromFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("written");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDate>("day");
    // Invalid on purpose: these rows must be settled without a write time.
    const QDateTime none;
    const QString german = QStringLiteral("dd.MM.yyyy");
    const QString american = QStringLiteral("M/d/yyyy");
    QTest::newRow("German") << QStringLiteral("21.12.2026") << none << german << QDate(2026, 12, 21);
    QTest::newRow("ISO") << QStringLiteral("2026-12-21") << none << german << QDate(2026, 12, 21);
    QTest::newRow("Hungarian dots") << QStringLiteral("2026.12.21.") << none << german << QDate(2026, 12, 21);
    // 21 cannot be a month, so the month is read first despite the German format.
    QTest::newRow("American, day over 12") << QStringLiteral("12.21.2026") << none << german << QDate(2026, 12, 21);
    QTest::newRow("Dutch dashes") << QStringLiteral("21-12-2026") << none << american << QDate(2026, 12, 21);
    // Could be 3 April or 4 March; the write date, 4 March, wins over the German order.
    QTest::newRow("ambiguous, written that day")
        << QStringLiteral("3.4.2026") << QDateTime(QDate(2026, 3, 4), QTime(23, 10)) << german << QDate(2026, 3, 4);
    // Five minutes into 4 April still counts for 3 April, against the American order's 4 March.
    QTest::newRow("ambiguous, written just after midnight")
        << QStringLiteral("03.04.2026") << QDateTime(QDate(2026, 4, 4), QTime(0, 5)) << american << QDate(2026, 4, 3);
    // January 2027 fits neither reading, so here and in the next row the format decides.
    QTest::newRow("ambiguous, copied later: German order")
        << QStringLiteral("3.4.2026") << QDateTime(QDate(2027, 1, 2), QTime(9, 0)) << german << QDate(2026, 4, 3);
    QTest::newRow("ambiguous, copied later: American order")
        << QStringLiteral("3.4.2026") << QDateTime(QDate(2027, 1, 2), QTime(9, 0)) << american << QDate(2026, 3, 4);
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("٢١.١٢.٢٠٢٦") << none << german << QDate(2026, 12, 21);
    QTest::newRow("no date") << QStringLiteral("Notizen") << none << german << QDate();
    QTest::newRow("two-digit year") << QStringLiteral("21.12.26") << none << german << QDate();
    QTest::newRow("no such day") << QStringLiteral("31.02.2026") << none << german << QDate();
    QTest::newRow("copy with a number") << QStringLiteral("21.12.2026 (2)") << none << german << QDate();
}

void tst_HistoryDate::fromFileName()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, written);
    QFETCH(QString, format);
    QFETCH(QDate, day);
    QCOMPARE(HistoryDate::fromFileName(name, written, format), day);
}

QTEST_GUILESS_MAIN(tst_HistoryDate)
#include "tst_historydate.moc"
