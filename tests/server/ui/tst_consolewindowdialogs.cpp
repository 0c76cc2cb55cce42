// SPDX-License-Identifier: GPL-3.0-or-later
// The console's real dialogs (DialogPrompt) on the offscreen platform: each
// question is answered by pressing the dialog's own buttons.
#include "server/ui/dialogprompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

namespace {

// Looks through the top-level widgets for a visible T and returns the first one, or null. The
// visibility test matters because a closed dialog can still exist as a widget until it is deleted;
// without it a test could pick up the dialog of an earlier data row.
template <typename T> T *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Polls openDialog for up to five seconds while qWaitFor keeps the event loop running, which lets
// the dialog appear. The caller's pointer is reassigned on every poll: it holds the dialog when
// this returns true and is null when it returns false.
template <typename T> bool waitForDialog(T *&dialog)
{
    return QTest::qWaitFor([&] { return (dialog = openDialog<T>()) != nullptr; }, 5000);
}

} // namespace

// Every test follows the same path: ask through DialogPrompt with a callback that counts its
// calls, wait for the dialog to appear, check its texts and buttons, answer it, then wait until
// the count reaches one. The count is also checked to be zero before answering, so an answer given
// too early fails the test.
class tst_ConsoleWindowDialogs : public QObject
{
    Q_OBJECT
private slots:
    void textInput_data();
    void textInput();
    void yesNo_data();
    void yesNo();
    void message_data();
    void message();
};

void tst_ConsoleWindowDialogs::textInput_data()
{
    QTest::addColumn<bool>("secret");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::newRow("name, OK") << false << true << QStringLiteral("Jörg");
    // Accepting an empty name must still give an answer that holds a value; an empty optional is
    // reserved for cancelling.
    QTest::newRow("empty name, OK") << false << true << QString();
    QTest::newRow("name, cancel") << false << false << QStringLiteral("Jörg");
    QTest::newRow("password hidden, OK") << true << true << QStringLiteral("geheim");
    QTest::newRow("password hidden, cancel") << true << false << QStringLiteral("geheim");
}

void tst_ConsoleWindowDialogs::textInput()
{
    QFETCH(bool, secret);
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    // Declared before the prompt, so the parent window is destroyed after it.
    QWidget window;
    window.show();
    DialogPrompt prompt;
    prompt.setParentWidget(&window);

    // The count is needed beside the answer because a cancelled dialog reports an empty optional,
    // which is also how the variable starts. Without it a callback that never ran would look like
    // a cancel.
    int answers = 0;
    std::optional<QString> answer;
    prompt.askText(QStringLiteral("Neuer Benutzer"), QStringLiteral("Geben Sie einen neuen Benutzernamen ein"), secret,
                   [&](std::optional<QString> text) {
                       ++answers;
                       answer = text;
                   });
    QInputDialog *dialog = nullptr;
    QVERIFY(waitForDialog(dialog));
    QCOMPARE(answers, 0); // no nested event loop: the answer comes when the dialog closes
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Neuer Benutzer"));
    QCOMPARE(dialog->labelText(), QStringLiteral("Geben Sie einen neuen Benutzernamen ein"));
    QLineEdit *edit = dialog->findChild<QLineEdit *>();
    QVERIFY(edit);
    QCOMPARE(edit->echoMode(), secret ? QLineEdit::Password : QLineEdit::Normal);
    QCOMPARE(dialog->okButtonText(), QStringLiteral("OK"));
    QCOMPARE(dialog->cancelButtonText(), QStringLiteral("Abbrechen"));
    edit->setText(typed); // keyClicks cannot type an umlaut
    // Both keys go to the line edit, and the dialog around it turns Return into accepting and
    // Escape into rejecting.
    if (accept)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        QTest::keyClick(edit, Qt::Key_Escape);

    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 5000);
    QCOMPARE(answer.has_value(), accept);
    if (accept)
        QCOMPARE(*answer, typed);
    // The dialog must also vanish from the screen, or the next data row could find this one
    // instead of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!openDialog<QInputDialog>(), 5000);
}

void tst_ConsoleWindowDialogs::yesNo_data()
{
    // Both enums travel through the table as int, and the test casts the first back to
    // UserPrompt::Icon. Stop is expected to show as QMessageBox::Critical, the same picture that
    // message_data expects for Icon::Critical.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("boxIcon");
    QTest::addColumn<bool>("pressYes");
    QTest::newRow("stop icon, Yes") << int(UserPrompt::Icon::Stop) << int(QMessageBox::Critical) << true;
    QTest::newRow("stop icon, No") << int(UserPrompt::Icon::Stop) << int(QMessageBox::Critical) << false;
    QTest::newRow("warning, Yes") << int(UserPrompt::Icon::Warning) << int(QMessageBox::Warning) << true;
    QTest::newRow("no icon, No") << int(UserPrompt::Icon::None) << int(QMessageBox::NoIcon) << false;
}

void tst_ConsoleWindowDialogs::yesNo()
{
    QFETCH(int, icon);
    QFETCH(int, boxIcon);
    QFETCH(bool, pressYes);
    // No parent widget is set here, unlike in textInput, so the question has to appear without one
    // too.
    DialogPrompt prompt;
    int answers = 0;
    // Starts as the opposite of the expected answer: with pressYes true it is false, so only the
    // callback can make the final comparison pass.
    bool answer = !pressYes;
    prompt.askYesNo(QStringLiteral("Server wirklich beenden?"), UserPrompt::Icon(icon), [&](bool yes) {
        ++answers;
        answer = yes;
    });
    QMessageBox *box = nullptr;
    QVERIFY(waitForDialog(box));
    QCOMPARE(box->text(), QStringLiteral("Server wirklich beenden?"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Zwatter 9 Server"));
    QCOMPARE(int(box->icon()), boxIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    QCOMPARE(answers, 0);
    box->button(pressYes ? QMessageBox::Yes : QMessageBox::No)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 5000);
    QCOMPARE(answer, pressYes);
}

void tst_ConsoleWindowDialogs::message_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("boxIcon");
    QTest::newRow("information") << int(UserPrompt::Icon::Information) << int(QMessageBox::Information);
    QTest::newRow("error") << int(UserPrompt::Icon::Critical) << int(QMessageBox::Critical);
}

void tst_ConsoleWindowDialogs::message()
{
    QFETCH(int, icon);
    QFETCH(int, boxIcon);
    DialogPrompt prompt;
    int done = 0;
    // The callback of tell takes no argument, so the count is all there is to observe: zero while
    // the box is open, one after OK.
    prompt.tell(QStringLiteral("Benutzer registriert! (Neustart erforderlich)"), UserPrompt::Icon(icon),
                [&] { ++done; });
    QMessageBox *box = nullptr;
    QVERIFY(waitForDialog(box));
    QCOMPARE(box->text(), QStringLiteral("Benutzer registriert! (Neustart erforderlich)"));
    QCOMPARE(int(box->icon()), boxIcon);
    // The single button is wrapped in the flags type because QCOMPARE needs the same type on both
    // sides; in yesNo the | operator already yields flags.
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(done, 0);
    box->button(QMessageBox::Ok)->click();
    QTRY_COMPARE_WITH_TIMEOUT(done, 1, 5000);
}

QTEST_MAIN(tst_ConsoleWindowDialogs)
#include "tst_consolewindowdialogs.moc"
