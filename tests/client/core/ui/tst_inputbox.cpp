// SPDX-License-Identifier: GPL-3.0-or-later
// The input box on the offscreen platform: keys, suggestions, the typing format,
// and the real message box that must not block.
#include "client/core/composer.h"
#include "client/core/ui/inputbox.h"
#include "client/core/ui/messageboxprompt.h"
#include "client/core/settings.h"
#include "tests/support/recordingprompt.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// Compared character by character with what the prompt was told, so a change of wording in the
// program has to be made here as well.
const QString TooLarge = QStringLiteral("Die Nachricht darf maximal 200kb groß sein!");
const QString ToSelf = QStringLiteral("Sie können keine privaten Nachrichten an sich selbst senden!");
const QString FakeRtf = QStringLiteral("{\\rtf1 x}");

// Returns the first argument of each recorded signal, in the order sent. It leaves the spy
// untouched, so a test can call it again and get the whole history, and as_const keeps the loop
// from detaching the list.
QStringList sentBy(QSignalSpy &spy)
{
    QStringList messages;
    for (const QList<QVariant> &args : std::as_const(spy))
        messages << args.at(0).toString();
    return messages;
}

}

// Makes the enum usable as a column type in the table of messageBoxDoesNotBlock_data(). It has to
// stand at global scope, ahead of that use.
Q_DECLARE_METATYPE(MessagePrompt::Icon)

class tst_InputBox : public QObject
{
    Q_OBJECT
private slots:
    // The input box.
    void enterSendsWithoutLineBreak_data();
    void enterSendsWithoutLineBreak();
    void enterInEmptyBoxSendsNothing();
    void bodyIsWholeRtfWithoutBars();
    void keysThatTypeNothingSendNoNotice();
    void suggestionListUnderCaret();
    void suggestionListFitsTheWindow();
    void enterCompletesAndSendsAtOnce();
    void spaceCompletesWithoutSending();
    void doubleClickCompletesWithoutSending();
    void sendButtonFollowsText();
    void emptyBoxTakesDefaultFormat();
    void fontMenuSetsDefaults();
    void colourMenuSetsDefaultColour();
    void oversizedTextStaysInBox();
    void privateToSelfKeepsText();
    // The real message box.
    void messageBoxDoesNotBlock_data();
    void messageBoxDoesNotBlock();
};

void tst_InputBox::enterSendsWithoutLineBreak_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("enter") << int(Qt::NoModifier);
    // Shift with Return makes a plain QTextEdit insert a line break, so this row proves that the
    // box takes the key for itself.
    QTest::newRow("shift enter") << int(Qt::ShiftModifier);
    QTest::newRow("keypad enter") << int(Qt::KeypadModifier);
}

void tst_InputBox::enterSendsWithoutLineBreak()
{
    QFETCH(int, modifiers);
    InputBox box;
    QSignalSpy spy(&box, &InputBox::sendData);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("hallo"));
    // Taken before the key press, since sending empties the box. It is what the sent body is
    // compared with at the end.
    const QString before = box.rtf();
    // The Enter key of the number pad has its own key code, so that row changes the key as well as
    // the modifier.
    const Qt::Key key = modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
    QTest::keyClick(&box, key, Qt::KeyboardModifiers(modifiers));
    const QStringList sent = sentBy(spy);
    // Five letters make one typing notice, not five. Return then sends the end of typing first and
    // the message after it.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0), QStringLiteral("typing|true"));
    QCOMPARE(sent.at(1), QStringLiteral("typing|false"));
    QVERIFY(sent.at(2).startsWith(QStringLiteral("message|{\\rtf")));
    QVERIFY(sent.at(2).contains(QStringLiteral("hallo")));
    // Exactly what the box held before the key: no line break reached it.
    QCOMPARE(sent.at(2), QStringLiteral("message|") + before);
    QCOMPARE(box.toPlainText(), QString());
}

void tst_InputBox::enterInEmptyBoxSendsNothing()
{
    InputBox box;
    QSignalSpy spy(&box, &InputBox::sendData);
    box.show();
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.toPlainText(), QString());
    // Even an empty document has one block. A second one would mean that Return had put a line
    // break into the box.
    QCOMPARE(box.document()->blockCount(), 1);
    // Only bars: nothing goes out and the box is emptied.
    QTest::keyClicks(&box, QStringLiteral("||"));
    QTest::keyClick(&box, Qt::Key_Return);
    // The one entry comes from typing the bars. Stripped of them the text is empty, so Return adds
    // neither a message nor an end of typing.
    QCOMPARE(sentBy(spy), QStringList{"typing|true"});
    QCOMPARE(box.toPlainText(), QString());
}

void tst_InputBox::bodyIsWholeRtfWithoutBars()
{
    InputBox box;
    QSignalSpy spy(&box, &InputBox::sendData);
    box.setPlainText(QStringLiteral("a|b|c"));
    QTextCursor cursor(box.document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontFamilies({QStringLiteral("Courier New")});
    // Merging sets just the colour and the font on the selected text and keeps its other
    // properties.
    cursor.mergeCharFormat(red);
    const QString rtf = box.rtf();
    QVERIFY(rtf.startsWith(QStringLiteral("{\\rtf")));
    QVERIFY(rtf.contains(QStringLiteral("a|b|c")));
    box.sendPublic();
    const QStringList sent = sentBy(spy);
    QCOMPARE(sent.size(), 2);
    // The bar separates the parts of an outgoing string, so it must not occur in the body: a|b|c
    // goes out as abc. remove() changes the string it is called on, hence the copy of rtf.
    QCOMPARE(sent.at(1), QStringLiteral("message|") + QString(rtf).remove(u'|'));
    QVERIFY(sent.at(1).contains(QStringLiteral("\\red255\\green0\\blue0")));
    QVERIFY(sent.at(1).contains(QStringLiteral("Courier New")));
    QVERIFY(sent.at(1).contains(QStringLiteral("abc")));
}

// The notice hangs on the key that was pressed, not on whether the text changed. Delete is in the
// silent group although it can remove a character.
void tst_InputBox::keysThatTypeNothingSendNoNotice()
{
    InputBox box;
    QSignalSpy spy(&box, &InputBox::sendData);
    box.show();
    box.setPlainText(QStringLiteral("abc"));
    for (Qt::Key key :
         {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Home, Qt::Key_Shift, Qt::Key_F5, Qt::Key_Delete})
        QTest::keyClick(&box, key);
    QCOMPARE(spy.count(), 0);
    // Home has left the caret at the start, so Backspace finds nothing to delete here and still
    // sends the notice.
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(sentBy(spy), QStringList{"typing|true"});
    QVERIFY(box.composer().typeTimerActive());
}

void tst_InputBox::suggestionListUnderCaret()
{
    QWidget window;
    window.resize(400, 300);
    auto *box = new InputBox(&window);
    // The offset within the window is not zero on purpose: a list placed in the coordinates of the
    // box instead of the window would fail the position check below.
    box->setGeometry(20, 150, 300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // In the source each backslash is doubled, so two are typed. They open the list with all words
    // in it and the first one selected.
    QTest::keyClicks(box, QStringLiteral("\\\\"));
    QListWidget *list = box->suggestionList();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    // The list belongs to the window and not to the box, so it may reach beyond the lower edge of
    // the box without being cut off.
    QCOMPARE(list->parentWidget(), &window);
    QCOMPARE(list->font().family(), QStringLiteral("Arial"));
    QCOMPARE(list->font().pointSizeF(), 8.25);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("ban"));
    QCOMPARE(list->count(), 8);
    QCOMPARE(list->item(0)->text(), QStringLiteral("ban"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("bans"));
    QCOMPARE(list->item(7)->text(), QStringLiteral("unban"));
    // The box's place in the window, plus the caret inside the box, plus 4 and 2.
    const QPoint caretInBox = box->viewport()->mapTo(box, box->cursorRect().topLeft());
    QVERIFY(caretInBox.x() > 0);
    QCOMPARE(list->pos(), QPoint(20, 150) + caretInBox + QPoint(4, 2));
    // Room for all eight rows below the caret.
    QVERIFY(list->geometry().bottom() < window.height());
    // Whole rows that fit: the integer division drops a remainder smaller than one row.
    QCOMPARE(list->viewport()->height() / list->sizeHintForRow(0), 8);
    // Typing moves the selection to the first match. Once kick is typed in full nothing is left to
    // complete, and the list closes by itself.
    QTest::keyClicks(box, QStringLiteral("ki"));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("kick"));
    QTest::keyClicks(box, QStringLiteral("ck"));
    QVERIFY(!list->isVisible());
    QVERIFY(!box->suggestions().active());
}

void tst_InputBox::suggestionListFitsTheWindow()
{
    // The box sits at the bottom of its window: the list shrinks to what fits and
    // shows the selected word.
    QWidget window;
    window.resize(400, 300);
    auto *box = new InputBox(&window);
    // The box covers 240 to 290 of a window 300 high, so fewer than 60 pixels remain below the
    // caret, too few for all eight rows.
    box->setGeometry(10, 240, 300, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClicks(box, QStringLiteral("\\\\m"));
    QListWidget *list = box->suggestionList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->currentItem()->text(), QStringLiteral("makeadmin"));
    QVERIFY(list->geometry().bottom() < window.height());
    QVERIFY(list->viewport()->height() >= 2 * list->sizeHintForRow(0));
    // Two rows at least keep the list usable, and fewer than six prove that it really shrank.
    QVERIFY(list->viewport()->height() < 6 * list->sizeHintForRow(0));
    // visualItemRect() is in viewport coordinates and lies outside the viewport for a row that is
    // scrolled away. With its centre inside, the selected word can be seen.
    QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->currentItem()).center()));
}

// One Return does both steps: it completes ki to kick, then sends the command with the name from
// the source as its target. It goes out as kick|bob and not as a message with RTF.
void tst_InputBox::enterCompletesAndSendsAtOnce()
{
    InputBox box;
    box.setSelectedNameSource([] { return QStringLiteral("bob"); });
    QSignalSpy spy(&box, &InputBox::sendData);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("\\\\ki"));
    QVERIFY(box.suggestions().active());
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(sentBy(spy), (QStringList{"typing|true", "typing|false", "kick|bob"}));
    QCOMPARE(box.toPlainText(), QString());
    QVERIFY(!box.suggestionList()->isVisible());
}

void tst_InputBox::spaceCompletesWithoutSending()
{
    InputBox box;
    QSignalSpy spy(&box, &InputBox::sendData);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("\\\\ma"));
    QTest::keyClick(&box, Qt::Key_Space);
    QCOMPARE(box.toPlainText(), QStringLiteral("\\\\makeadmin"));
    // Two backslashes and the nine letters of makeadmin put the caret at 11, right behind the
    // word. The Space that completed it was swallowed.
    QCOMPARE(box.textCursor().position(), 11);
    QVERIFY(!box.suggestionList()->isVisible());
    QCOMPARE(sentBy(spy), QStringList{"typing|true"});
    // Not active any more: the next Space is an ordinary character.
    QTest::keyClick(&box, Qt::Key_Space);
    QCOMPARE(box.toPlainText(), QStringLiteral("\\\\makeadmin "));
}

void tst_InputBox::doubleClickCompletesWithoutSending()
{
    QWidget window;
    window.resize(400, 300);
    auto *box = new InputBox(&window);
    box->setGeometry(10, 10, 300, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(box, &InputBox::sendData);
    QTest::keyClicks(box, QStringLiteral("\\\\"));
    QListWidget *list = box->suggestionList();
    QTRY_VERIFY(list->isVisible());
    // value(0) gives null for an empty result, so a missing word fails the check below instead of
    // reading past the end of the list.
    QListWidgetItem *item = list->findItems(QStringLiteral("loginadmin"), Qt::MatchExactly).value(0);
    QVERIFY(item);
    const QPoint at = list->visualItemRect(item).center();
    // The clicks go to the viewport, which is where an item view receives its mouse events and
    // whose coordinates visualItemRect() uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(box->toPlainText(), QStringLiteral("\\\\loginadmin"));
    QVERIFY(!list->isVisible());
    QCOMPARE(sentBy(spy), QStringList{"typing|true"});
}

void tst_InputBox::sendButtonFollowsText()
{
    InputBox box;
    QSignalSpy spy(&box, &InputBox::sendEnabledChanged);
    box.show();
    QVERIFY(!box.canSend());
    QTest::keyClicks(&box, QStringLiteral("ab"));
    QVERIFY(box.canSend());
    QTest::keyClick(&box, Qt::Key_Backspace);
    QVERIFY(box.canSend());
    QTest::keyClick(&box, Qt::Key_Backspace);
    QVERIFY(!box.canSend());
    // The signal marks changes, not keys: typing a reports true, b and the first Backspace report
    // nothing, and emptying the box reports false.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void tst_InputBox::emptyBoxTakesDefaultFormat()
{
    InputBox box;
    box.show();
    TypingFormat defaults;
    defaults.fontName = QStringLiteral("Courier New");
    defaults.fontSize = 14;
    // The lowest byte is red and the third is blue, the reverse of the usual RGB notation, so
    // 0x0000FF turns into QColor(255, 0, 0).
    defaults.colour = 0x0000FFu; // red
    defaults.bold = true;
    defaults.underline = true;
    box.setDefaultFormat(defaults);
    // Looks at the format that the next typed character would take. An empty box has no characters
    // whose format could be read instead.
    const auto check = [&] {
        const QTextCharFormat format = box.currentCharFormat();
        QCOMPARE(format.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
        QCOMPARE(format.fontPointSize(), 14.0);
        QCOMPARE(format.foreground().color(), QColor(255, 0, 0));
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QCOMPARE(format.fontItalic(), false);
        QCOMPARE(format.fontUnderline(), true);
        QCOMPARE(format.fontStrikeOut(), false);
    };
    check();
    QTest::keyClicks(&box, QStringLiteral("ab"));
    QTextCharFormat other;
    other.setFontFamilies({QStringLiteral("Times")});
    other.setFontItalic(true);
    other.setForeground(Qt::green);
    other.setFontPointSize(30);
    // Overrides the format for further typing only. The letters ab keep theirs and the defaults of
    // the box stay as set.
    box.mergeCurrentCharFormat(other);
    QTest::keyClicks(&box, QStringLiteral("cd"));
    QVERIFY(box.currentCharFormat().fontItalic());
    // The user deletes everything: the defaults come back.
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.toPlainText(), QString());
    check();
    // After a send as well.
    box.mergeCurrentCharFormat(other);
    QTest::keyClicks(&box, QStringLiteral("x"));
    box.sendPublic();
    QCOMPARE(box.toPlainText(), QString());
    check();
}

void tst_InputBox::fontMenuSetsDefaults()
{
    InputBox box;
    box.show();
    QSignalSpy changed(&box, &InputBox::defaultFormatChanged);
    // The chooser answers later, as a dialog would once the user is done.
    QFont preset;
    std::function<void(const std::optional<QFont> &)> answer;
    // Keeps the callback instead of calling it, so the test decides when the dialog is answered
    // and can look at the box in between.
    box.setFontChooser([&](QWidget *, const QFont &font, auto done) {
        preset = font;
        answer = std::move(done);
    });
    TypingFormat defaults;
    defaults.fontName = QStringLiteral("Courier New");
    defaults.fontSize = 12;
    defaults.colour = 0x00FF00u;
    box.setDefaultFormat(defaults);
    box.chooseFont();
    QVERIFY(answer);
    QCOMPARE(preset.family(), QStringLiteral("Courier New"));
    QCOMPARE(preset.pointSize(), 12);
    // An empty optional means that the dialog was cancelled. The count of 0 after it also shows
    // that setDefaultFormat() by itself does not emit the signal.
    answer(std::nullopt);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(box.defaultFormat(), defaults);

    box.chooseFont();
    QCOMPARE(changed.count(), 0); // nothing changes while the dialog is open
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(16);
    font.setBold(true);
    font.setItalic(true);
    font.setStrikeOut(true);
    answer(font);
    QCOMPARE(changed.count(), 1);
    const TypingFormat now = box.defaultFormat();
    QCOMPARE(now.fontName, QStringLiteral("DejaVu Serif"));
    QCOMPARE(now.fontSize, 16);
    QVERIFY(now.bold);
    QVERIFY(now.italic);
    QVERIFY(!now.underline);
    QVERIFY(now.strikeThru);
    QCOMPARE(now.colour, 0x00FF00u); // the font dialog leaves the colour alone
    // The signal carries the complete new format, so a listener need not ask the box for it.
    QCOMPARE(changed.at(0).at(0).value<TypingFormat>(), now);
    // The box was empty, so this first character already takes the new defaults.
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.currentCharFormat().fontPointSize(), 16.0);
    QVERIFY(box.rtf().contains(QStringLiteral("DejaVu Serif")));
}

void tst_InputBox::colourMenuSetsDefaultColour()
{
    InputBox box;
    box.show();
    QSignalSpy changed(&box, &InputBox::defaultFormatChanged);
    QColor preset;
    std::function<void(const std::optional<QColor> &)> answer;
    box.setColourChooser([&](QWidget *, const QColor &colour, auto done) {
        preset = colour;
        answer = std::move(done);
    });
    box.chooseColour();
    QVERIFY(answer);
    // Nothing set a format here, so the chooser opens with the initial colour, black.
    QCOMPARE(preset, QColor(0, 0, 0));
    answer(std::nullopt);
    QCOMPARE(changed.count(), 0);
    box.chooseColour();
    QCOMPARE(changed.count(), 0); // nothing changes while the dialog is open
    answer(QColor(0x12, 0x34, 0x56));
    QCOMPARE(changed.count(), 1);
    // Red 0x12 goes into the lowest byte, green 0x34 into the middle and blue 0x56 into the
    // highest. RTF lists the same colour in decimal as 18, 52 and 86.
    QCOMPARE(box.defaultFormat().colour, 0x563412u);
    QTest::keyClicks(&box, QStringLiteral("farbig"));
    QVERIFY(box.rtf().contains(QStringLiteral("\\red18\\green52\\blue86")));
}

void tst_InputBox::oversizedTextStaysInBox()
{
    InputBox box;
    RecordingPrompt prompt;
    box.setPrompt(&prompt);
    QSignalSpy spy(&box, &InputBox::sendData);
    // The letters alone fill the limit and the RTF around them comes on top, so the body is too
    // long.
    box.setPlainText(QString(Composer::MaxBodyLength, u'x'));
    box.sendPublic();
    QCOMPARE(prompt.texts(), QStringList{TooLarge});
    // A refused text sends nothing at all, not even an end of typing, and stays in the box so that
    // the user can shorten it.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.toPlainText().size(), Composer::MaxBodyLength);
}

void tst_InputBox::privateToSelfKeepsText()
{
    InputBox box;
    RecordingPrompt prompt;
    box.setPrompt(&prompt);
    box.setOwnNameSource([] { return QStringLiteral("anna"); });
    QString selected = QStringLiteral("anna");
    // Captures selected by reference, so the later change to bob counts for the next send without
    // setting the source again.
    box.setSelectedNameSource([&] { return selected; });
    QSignalSpy spy(&box, &InputBox::sendData);
    // Looks like a command on purpose: sent privately, it goes out as ordinary message text and is
    // not run as kick.
    box.setPlainText(QStringLiteral("\\\\kick"));
    box.sendPrivately();
    QCOMPARE(prompt.texts(), QStringList{ToSelf});
    QCOMPARE(prompt.told.at(0).icon, MessagePrompt::Icon::Information);
    QCOMPARE(box.toPlainText(), QStringLiteral("\\\\kick"));
    selected = QStringLiteral("bob");
    box.sendPrivately();
    // Just one string this time. sendPublic() in bodyIsWholeRtfWithoutBars() puts another one
    // ahead of the message.
    QCOMPARE(spy.count(), 1);
    QVERIFY(sentBy(spy).at(0).startsWith(QStringLiteral("privatemessage|bob|{\\rtf")));
    QCOMPARE(box.toPlainText(), QString());
}

void tst_InputBox::messageBoxDoesNotBlock_data()
{
    QTest::addColumn<MessagePrompt::Icon>("icon");
    QTest::addColumn<QMessageBox::Icon>("shown");
    QTest::newRow("information") << MessagePrompt::Icon::Information << QMessageBox::Information;
    QTest::newRow("none") << MessagePrompt::Icon::None << QMessageBox::NoIcon;
}

void tst_InputBox::messageBoxDoesNotBlock()
{
    QFETCH(MessagePrompt::Icon, icon);
    QFETCH(QMessageBox::Icon, shown);
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    MessageBoxPrompt prompt(&owner);
    // tell() returns while the box is still open: nothing waits for the user.
    prompt.tell(ToSelf, icon);
    // The QPointer turns null when the box is deleted, which is how the test can watch it go
    // without holding a dangling pointer.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // Modal and yet not blocking: input to the other windows is held back, while the code that
    // called tell() runs on.
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->parentWidget(), &owner);
    QCOMPARE(box->windowTitle(), QStringLiteral("Zwatter"));
    QCOMPARE(box->text(), ToSelf);
    QCOMPARE(box->icon(), shown);
    box->button(QMessageBox::Ok)->click();
    // The box has to be deleted after the click, not just hidden, or each message would leave one
    // behind under the owner. The deletion may need a turn of the event loop, hence the waiting
    // check.
    QTRY_VERIFY(box.isNull());
}

QTEST_MAIN(tst_InputBox)
#include "tst_inputbox.moc"
