// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/listboxex.h"
#include "client/core/ui/buddylistpresenter.h"
#include "client/core/ui/shakewindow.h"
#include "client/core/windowshaker.h"
#include "tests/support/recordingprompt.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Notices, sounds and shakes in the order they happen.
struct HookRecorder
{
    // Replaces the presenter's three hooks with lambdas that write to one list. They capture this,
    // so the recorder must stay where it is and outlive every call that can fire a hook.
    explicit HookRecorder(BuddyListPresenter &people)
    {
        people.setNoticeHook([this](const QString &text) { events << "notice:" + text; });
        people.setSoundHook([this](int sound) { events << "sound:" + QString::number(sound); });
        people.setShakeHook([this] { events << QStringLiteral("shake"); });
    }
    QStringList events;
};

// ListBoxEX counts its rows from 1, so the last index is listCount() itself.
QStringList rowsOf(const ListBoxEX &list)
{
    QStringList rows;
    for (int i = 1; i <= list.listCount(); ++i)
        rows << list.listItems(i);
    return rows;
}

}

// Drives the presenter directly, without a server. It works on a real ListBoxEX, and its hooks,
// signals and prompt show what it would have done.
class tst_BuddyListPresenter : public QObject
{
    Q_OBJECT
private slots:
    void rosterDrivesTheBuddyList();
    void typingLineReachesTheStatusBar();
    void nudgeChecksTheSelection();
    void nudgeReceived_data();
    void nudgeReceived();
    void nudgeSentShowsAndShakes();
    void shakeWindowMovesARealWindow();
};

void tst_BuddyListPresenter::rosterDrivesTheBuddyList()
{
    ListBoxEX list;
    BuddyListPresenter people(&list, nullptr);
    QList<int> played;
    people.setSoundHook([&](int sound) { played << sound; });
    people.updateRoster(QStringLiteral("anna"), true);
    people.updateRoster(QStringLiteral("bernd"), true);
    // Reporting anna online a second time must not add a second row.
    people.updateRoster(QStringLiteral("anna"), true);
    QCOMPARE(rowsOf(list), (QStringList{"anna", "bernd"}));
    people.updateRoster(QStringLiteral("anna"), false);
    QCOMPARE(rowsOf(list), QStringList{"bernd"});
    // Four updates but three sounds, all number 2.
    QCOMPARE(played, (QList<int>{2, 2, 2}));
}

// Each update sends out the whole line anew. One name takes "macht"; several are joined by commas
// in the order they began and take "machen".
void tst_BuddyListPresenter::typingLineReachesTheStatusBar()
{
    ListBoxEX list;
    BuddyListPresenter people(&list, nullptr);
    QSignalSpy spy(&people, &BuddyListPresenter::typingLineChanged);
    people.updateTypingStatus(QStringLiteral("me"), true);
    people.updateTypingStatus(QStringLiteral("anna"), true);
    people.updateTypingStatus(QStringLiteral("me"), false);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("me macht eine Eingabe"));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("me,anna machen eine Eingabe"));
    QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("anna macht eine Eingabe"));
    // Going offline empties the buddy list but not the typing list.
    list.clear();
    // bernd was not typing, so removing him changes nothing, but the line is still sent out and
    // shows that anna is in it.
    people.updateTypingStatus(QStringLiteral("bernd"), false);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("anna macht eine Eingabe"));
}

void tst_BuddyListPresenter::nudgeChecksTheSelection()
{
    ListBoxEX list;
    BuddyListPresenter people(&list, nullptr);
    RecordingPrompt prompt;
    people.setPrompt(&prompt);
    people.setOwnNameSource([] { return QStringLiteral("anna"); });
    QSignalSpy sent(&people, &BuddyListPresenter::sendData);

    people.sendNudge(); // empty list: nothing selected
    QCOMPARE(sent.count(), 0);
    QVERIFY(prompt.told.isEmpty());

    // Two rows that differ only in case, to tell an exact comparison with the own name "anna" from
    // a loose one.
    list.addItem(QStringLiteral("Anna"));
    list.addItem(QStringLiteral("anna"));
    list.addItem(QStringLiteral("bernd"));
    // Rows count from 1, so this is "anna", the user's own name.
    list.setSelectedItem(2);
    people.sendNudge();
    QCOMPARE(sent.count(), 0);
    QCOMPARE(prompt.texts(), QStringList{"Sie können keinen 'Nudge' an sich selbst senden"});
    QCOMPARE(prompt.told.at(0).icon, MessagePrompt::Icon::Information);

    list.setSelectedItem(1); // compared exactly: "Anna" is somebody else
    people.sendNudge();
    list.setSelectedItem(3);
    people.sendNudge();
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("nudge|Anna"));
    QCOMPARE(sent.at(1).at(0).toString(), QStringLiteral("nudge|bernd"));
    // Still only the one message from before: neither successful nudge told the user anything.
    QCOMPARE(prompt.told.size(), 1);
}

void tst_BuddyListPresenter::nudgeReceived_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("notice");
    QTest::newRow("user") << false << "bernd hat Ihnen einen 'Nudge' gesendet";
    QTest::newRow("administrator") << true << "bernd (Administrator) hat Ihnen einen 'Nudge' gesendet";
}

// The receiver gets the notice first, then sound 1, then the shake. The administrator mark appears
// only in the notice.
void tst_BuddyListPresenter::nudgeReceived()
{
    QFETCH(bool, admin);
    QFETCH(QString, notice);
    ListBoxEX list;
    BuddyListPresenter people(&list, nullptr);
    HookRecorder hooks(people);
    people.nudgeReceived(QStringLiteral("bernd"), admin);
    QCOMPARE(hooks.events, (QStringList{"notice:" + notice, "sound:1", "shake"}));
}

// For the sender the sound comes before the notice, the other way round from a received nudge.
void tst_BuddyListPresenter::nudgeSentShowsAndShakes()
{
    ListBoxEX list;
    BuddyListPresenter people(&list, nullptr);
    HookRecorder hooks(people);
    people.nudgeSent(QStringLiteral("anna"));
    QCOMPARE(hooks.events, (QStringList{"sound:1", "notice:Sie haben einen 'Nudge' an anna gesendet", "shake"}));
}

void tst_BuddyListPresenter::shakeWindowMovesARealWindow()
{
    QWidget window;
    window.resize(200, 150);
    window.move(300, 250);
    window.show();
    // Moves only mean something once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken after showing, because a window manager may have put the window somewhere other than
    // 300, 250.
    const QPoint start = window.pos();
    WindowShaker *shaker = shakeWindow(&window);
    QVERIFY(shaker);
    QSignalSpy moved(shaker, &WindowShaker::moved);
    QSignalSpy finished(shaker, &WindowShaker::finished);
    QSet<QPoint> places;
    // Notes where the window really is at each step, not just that the shaker signalled. The set
    // keeps only distinct places.
    connect(shaker, &WindowShaker::moved, &window, [&] { places.insert(window.pos()); });
    QVERIFY(finished.wait(10000));
    QCOMPARE(moved.count(), 100);
    QVERIFY(places.size() > 4); // random directions, large first offsets
    // manhattanLength() adds the distances in x and y, so an offset of 7 and 7 is just allowed,
    // while 8 and 7 is not.
    for (const QPoint &p : std::as_const(places))
        QVERIFY((p - start).manhattanLength() <= 14);
    // The shake has to bring the window back, give or take one pixel.
    QVERIFY((window.pos() - start).manhattanLength() <= 1);
    // The same shaker serves the next nudge.
    QCOMPARE(shakeWindow(&window), shaker);
}

// Widgets and their fonts need a full application object.
QTEST_MAIN(tst_BuddyListPresenter)
#include "tst_buddylistpresenter.moc"
