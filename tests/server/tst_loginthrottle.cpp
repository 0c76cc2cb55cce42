// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/loginthrottle.h"

#include <QtTest>

// The delays failed logins earn their source address, on a clock of the test's own.
class tst_LoginThrottle : public QObject
{
    Q_OBJECT
private slots:
    void delaysDoubleUpToTheLongest();
    void oneAddressDoesNotSlowAnother();
    void aQuietMinuteEndsThePeriod();
    void onlyFailuresCount_data();
    void onlyFailuresCount();
    void attemptsAtOnceWaitOneAfterTheOther();
};

namespace {

const QString Attacker = QStringLiteral("10.0.0.66");
const QString Neighbour = QStringLiteral("10.0.0.7");

// One attempt that fails when its turn comes; returns its delay.
qint64 failOnce(LoginThrottle &throttle, const QString &address, qint64 &now, bool *periodStarted = nullptr)
{
    const LoginThrottle::Decision decision = throttle.attempt(address, now);
    if (periodStarted)
        *periodStarted = decision.periodStarted;
    now += decision.delayMs;
    throttle.answered(address, true, now);
    now += 10; // the next guess follows the answer at once
    return decision.delayMs;
}

} // namespace

void tst_LoginThrottle::delaysDoubleUpToTheLongest()
{
    LoginThrottle throttle;
    qint64 now = 1000;
    QList<qint64> delays;
    int periodsStarted = 0;
    for (int i = 0; i < 14; ++i) {
        bool started = false;
        delays << failOnce(throttle, Attacker, now, &started);
        periodsStarted += started ? 1 : 0;
    }
    QCOMPARE(delays, (QList<qint64>{0, 0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    QCOMPARE(periodsStarted, 1); // one log line per period
}

void tst_LoginThrottle::oneAddressDoesNotSlowAnother()
{
    LoginThrottle throttle;
    qint64 now = 0;
    for (int i = 0; i < 8; ++i)
        failOnce(throttle, Attacker, now);
    QCOMPARE(throttle.attempt(Neighbour, now).delayMs, 0);
    throttle.answered(Neighbour, false, now);
    QVERIFY(throttle.attempt(Attacker, now).delayMs > 0);
}

void tst_LoginThrottle::aQuietMinuteEndsThePeriod()
{
    LoginThrottle throttle;
    qint64 now = 0;
    for (int i = 0; i < 7; ++i)
        failOnce(throttle, Attacker, now);
    // Within the minute after the last failure the period goes on ...
    now += LoginThrottle::WindowMs - 100;
    bool started = true;
    QCOMPARE(failOnce(throttle, Attacker, now, &started), 4000);
    QVERIFY(!started);
    // ... a whole quiet minute ends it, and the address is forgotten.
    now += LoginThrottle::WindowMs + 1;
    throttle.prune(now);
    QCOMPARE(throttle.trackedAddresses(), 0);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(failOnce(throttle, Attacker, now), 0);
    QCOMPARE(failOnce(throttle, Attacker, now, &started), 1000);
    QVERIFY(started);
}

void tst_LoginThrottle::onlyFailuresCount_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<qint64>("sixthDelay");
    QTest::newRow("five failures") << true << qint64(1000);
    QTest::newRow("five successes or other refusals") << false << qint64(0);
}

void tst_LoginThrottle::onlyFailuresCount()
{
    QFETCH(bool, failed);
    QFETCH(qint64, sixthDelay);
    LoginThrottle throttle;
    const qint64 now = 5000;
    for (int i = 0; i < LoginThrottle::MaxFailures; ++i) {
        QCOMPARE(throttle.attempt(Attacker, now).delayMs, 0);
        throttle.answered(Attacker, failed, now);
    }
    QCOMPARE(throttle.attempt(Attacker, now).delayMs, sixthDelay);
}

void tst_LoginThrottle::attemptsAtOnceWaitOneAfterTheOther()
{
    // Many users behind one address logging in at the same moment are not held up.
    LoginThrottle throttle;
    for (int i = 0; i < 50; ++i)
        QCOMPARE(throttle.attempt(Neighbour, 0).delayMs, 0);
    // Guesses from many connections of one address at once, once the failures are
    // there: the delayed ones are spaced by their delays, not run side by side.
    qint64 now = 0;
    for (int i = 0; i < LoginThrottle::MaxFailures; ++i)
        failOnce(throttle, Attacker, now);
    QList<qint64> delays;
    for (int i = 0; i < 4; ++i)
        delays << throttle.attempt(Attacker, now).delayMs;
    QCOMPARE(delays, (QList<qint64>{1000, 3000, 7000, 15000}));
}

QTEST_GUILESS_MAIN(tst_LoginThrottle)
#include "tst_loginthrottle.moc"
