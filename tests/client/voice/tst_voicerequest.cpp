// SPDX-License-Identifier: GPL-3.0-or-later
// "askvoice" from the menu, the server's answer and its notices.
#include "client/voice/voicerequest.h"

#include <QSignalSpy>
#include <QTest>

// Each slot builds a fresh VoiceRequest, so no ask and no window flag carries over between cases.
// The tests play both neighbours of the request: they set voiceWindowOpen in place of the window
// and call the handle methods in place of the server, then compare the emitted signals.
class tst_VoiceRequest : public QObject
{
    Q_OBJECT
private slots:
    void askOnlyWhileNoWindowIsOpen();
    void answers_data();
    void answers();
    void oneAnswerPerAsk();
    void notices_data();
    void notices();
};

void tst_VoiceRequest::askOnlyWhileNoWindowIsOpen()
{
    VoiceRequest r;
    QSignalSpy sent(&r, &VoiceRequest::sendData);
    r.askForVoice();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("askvoice"));
    r.flags().voiceWindowOpen = true;
    r.askForVoice();
    QCOMPARE(sent.count(), 1);
}

// A row holds the state before the answer, the answer itself and the expected signals. An empty
// list means that the signal must not be emitted. Only the two rows with asked set expect any
// output.
void tst_VoiceRequest::answers_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("windows");
    const QString t = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("granted") << true << false << true << t
                             << QStringList{QStringLiteral("Der Server hat der Anfrage für einen VoiceChat zugestimmt")}
                             << QStringList{t};
    QTest::newRow("refused") << true << false << false << QString()
                             << QStringList{QStringLiteral("Der Server hat die Anfrage für einen VoiceChat abgelehnt")}
                             << QStringList{};
    QTest::newRow("granted while open") << false << true << true << t << QStringList{} << QStringList{};
    QTest::newRow("refused while open") << false << true << false << QString() << QStringList{} << QStringList{};
    // An answer nobody asked for (it used to open the window all the same).
    QTest::newRow("granted unasked") << false << false << true << t << QStringList{} << QStringList{};
    QTest::newRow("refused unasked") << false << false << false << QString() << QStringList{} << QStringList{};
}

void tst_VoiceRequest::answers()
{
    QFETCH(bool, asked);
    QFETCH(bool, windowOpen);
    QFETCH(bool, granted);
    QFETCH(QString, token);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, windows);
    VoiceRequest r;
    // The ask has to come before the flag is set, because askForVoice() sends nothing while
    // voiceWindowOpen is true.
    if (asked)
        r.askForVoice();
    r.flags().voiceWindowOpen = windowOpen;
    // The lambdas run inside the emit, so both lists are complete when handleVoiceAnswer() returns
    // and no event loop is needed.
    QStringList seenNotices, seenWindows;
    connect(&r, &VoiceRequest::notice, this, [&](const QString &n) { seenNotices << n; });
    connect(&r, &VoiceRequest::windowRequested, this, [&](const QString &t) { seenWindows << t; });
    r.handleVoiceAnswer(granted, token);
    QCOMPARE(seenNotices, notices);
    QCOMPARE(seenWindows, windows);
}

// The first answer uses up the ask, whether it refuses or grants. Of the grants a, b and c only b
// directly follows an ask, so only b may request a window.
void tst_VoiceRequest::oneAnswerPerAsk()
{
    VoiceRequest r;
    QStringList windows;
    connect(&r, &VoiceRequest::windowRequested, this, [&](const QString &t) { windows << t; });
    r.askForVoice();
    r.handleVoiceAnswer(false, QString());
    r.handleVoiceAnswer(true, QStringLiteral("a")); // after the refusal: not asked again
    QCOMPARE(windows, QStringList{});
    r.askForVoice();
    r.handleVoiceAnswer(true, QStringLiteral("b"));
    r.handleVoiceAnswer(true, QStringLiteral("c")); // a second grant for one ask
    QCOMPARE(windows, QStringList{QStringLiteral("b")});
}

void tst_VoiceRequest::notices_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("notice");
    QTest::newRow("joined") << true << QStringLiteral("anna hat den VoiceChat betreten");
    QTest::newRow("left") << false << QStringLiteral("anna hat den VoiceChat verlassen");
}

void tst_VoiceRequest::notices()
{
    QFETCH(bool, enabled);
    QFETCH(QString, notice);
    VoiceRequest r;
    QSignalSpy spy(&r, &VoiceRequest::notice);
    // The bool picks the verb: with anna, true ends in "betreten" and false in "verlassen".
    r.handleVoiceNotice(QStringLiteral("anna"), enabled);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), notice);
}

QTEST_GUILESS_MAIN(tst_VoiceRequest)
#include "tst_voicerequest.moc"
