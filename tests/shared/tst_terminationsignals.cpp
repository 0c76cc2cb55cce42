// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/terminationsignals.h"

#include <QtTest>
#include <csignal>

// Raises a real signal in the test process and expects TerminationSignals to report its number
// through terminationRequested. Watcher and spy must both exist before the raise, because the
// default action of either signal would end the process.
class tst_TerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void signalsArriveOnTheEventLoop_data();
    void signalsArriveOnTheEventLoop();
};

void tst_TerminationSignals::signalsArriveOnTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_TerminationSignals::signalsArriveOnTheEventLoop()
{
    QFETCH(int, signalNumber);
    TerminationSignals watcher;
    QSignalSpy requested(&watcher, &TerminationSignals::terminationRequested);
    ::raise(signalNumber);
    // wait() counts emissions made while it runs, so one sent directly from inside raise() would
    // fail here.
    QVERIFY(requested.wait(5000));
    QCOMPARE(requested.first().first().toInt(), signalNumber);
}

QTEST_GUILESS_MAIN(tst_TerminationSignals)
#include "tst_terminationsignals.moc"
