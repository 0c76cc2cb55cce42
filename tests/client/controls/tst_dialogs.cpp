// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/dialogs.h"
#include "tests/support/privatesettingsmain.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

/// The dialog wrappers on the offscreen platform: each call returns with its dialog
/// open, and the test drives it through the widget the user would see.
class tst_Dialogs : public QObject
{
    Q_OBJECT
private slots:
    void pointSizeRounding_data();
    void pointSizeRounding();
    void boldWeights();
    void colourDialogKeepsCustomColours();
    void colourDialogCentredOverOwner();
    void fontDialogReturnsTheChoice();
    void fontDialogKeepsBoldOnOk();
    void fontDialogCancelled();
    void openDialogOneFile();
    void openDialogSeveralFiles();
    void folderBrowser();
};

// Qt Test calls this before pointSizeRounding and runs that test once per row. Sizes are whole
// tenths of a point, so a half such as 105 is an exact tie and not a rounded fraction.
void tst_Dialogs::pointSizeRounding_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<int>("points");
    QTest::newRow("10.0") << 100 << 10;
    // Ties go to the even neighbour: 10.5 lies between 10 and 11 and gives 10, 11.5 gives 12.
    // Rounding halves up would fail here and at 12.5, and cutting off the fraction would fail at
    // 11.5, 9.5 and 10.6.
    QTest::newRow("10.5 to even 10") << 105 << 10;
    QTest::newRow("11.5 to even 12") << 115 << 12;
    QTest::newRow("12.5 to even 12") << 125 << 12;
    QTest::newRow("9.5 to even 10") << 95 << 10;
    QTest::newRow("10.6 up") << 106 << 11;
    QTest::newRow("10.4 down") << 104 << 10;
}

void tst_Dialogs::pointSizeRounding()
{
    QFETCH(int, tenths);
    QFETCH(int, points);
    QCOMPARE(Dialogs::pointSizeFromTenths(tenths), points);
    QFont font(QStringLiteral("Arial"));
    // The same sizes go through a real QFont, so both ways into the rounding must agree. Halves
    // survive the division exactly (105 / 10.0 is 10.5), so the ties stay ties.
    font.setPointSizeF(tenths / 10.0);
    QCOMPARE(int(Dialogs::choiceFromFont(font, 0).pointSize), points);
}

// Checks both directions: the bold flag to a QFont weight, and a QFont weight back to the flag.
void tst_Dialogs::boldWeights()
{
    Dialogs::FontChoice choice;
    choice.faceName = QStringLiteral("Verdana");
    choice.bold = true;
    QCOMPARE(Dialogs::fontForDialog(choice).weight(), QFont::Bold);
    choice.bold = false;
    QCOMPARE(Dialogs::fontForDialog(choice).weight(), QFont::Normal);

    QFont font(QStringLiteral("Verdana"));
    font.setWeight(QFont::Bold);
    QVERIFY(Dialogs::choiceFromFont(font, 0).bold);
    font.setWeight(QFont::Medium);
    // Medium counts as bold here, although QFont::bold() in Qt 6 is true only above Medium.
    // Replacing the wrapper's own rule with that call would break this line.
    QVERIFY(Dialogs::choiceFromFont(font, 0).bold);
    font.setWeight(QFont::Normal);
    QVERIFY(!Dialogs::choiceFromFont(font, 0).bold);

    choice.faceName = QString(40, u'x');
    // A face name is cut to 31 characters on its way into the font: 40 go in, 31 come out.
    QCOMPARE(Dialogs::fontForDialog(choice).family().size(), 31);
}

// One list collects the answers of three dialogs in a row, so its size tells who reported: 1 after
// accepting, 2 after cancelling, still 2 after the context was destroyed.
void tst_Dialogs::colourDialogKeepsCustomColours()
{
    QWidget owner;
    owner.show();
    QObject context;
    QList<Dialogs::ColourChoice> choices;
    auto record = [&choices](const Dialogs::ColourChoice &choice) { choices << choice; };

    // The call returns with the dialog open and modal: nothing waits inside it.
    // Red in the low byte: 0x332211 is red 0x11, green 0x22, blue 0x33.
    QPointer<QColorDialog> dialog = Dialogs::showColorDialog(&owner, 0x332211, &context, record);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->parentWidget(), &owner);
    QVERIFY(choices.isEmpty());
    QCOMPARE(dialog->currentColor(), QColor(0x11, 0x22, 0x33));
    // QColorDialog keeps its custom colours in static storage shared by all its dialogs. This loop
    // therefore needs a process in which no slot was changed before; a test that sets one belongs
    // after this one.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QCOMPARE(QColorDialog::customColor(i), QColor(254, 254, 254));
    // The user adds a custom colour and picks green.
    QColorDialog::setCustomColor(3, QColor(10, 200, 30));
    dialog->setCurrentColor(QColor(0, 128, 0));
    dialog->accept();
    // The answer is there as soon as accept() returns, without a turn of the event loop.
    QCOMPARE(choices.size(), 1);
    QVERIFY(!choices.first().cancelled);
    // Green is the middle byte, so 128 becomes 0x008000.
    QCOMPARE(choices.first().colour, quint32(0x008000));
    // The dialog is deleted later, from the event loop. QTRY_VERIFY keeps that loop running until
    // the QPointer turns null.
    QTRY_VERIFY(!dialog);

    // The next dialog finds the user's custom colour; cancelling gives nothing.
    dialog = Dialogs::showColorDialog(&owner, 0, &context, record);
    // Slot 3 keeps the user's colour and slot 4 still has the filler, so opening a second dialog
    // does not reset the slots.
    QCOMPARE(QColorDialog::customColor(3), QColor(10, 200, 30));
    QCOMPARE(QColorDialog::customColor(4), QColor(254, 254, 254));
    dialog->reject();
    QCOMPARE(choices.size(), 2);
    // Cancelling also calls back, with the flag set, so a caller hears of every dialog the user
    // ends.
    QVERIFY(choices.last().cancelled);
    QTRY_VERIFY(!dialog);

    // The context goes first: the dialog goes with it and nobody is called.
    {
        // The context dies at the closing brace while the dialog is still open, as when the object
        // waiting for the answer is deleted first.
        auto gone = std::make_unique<QObject>();
        dialog = Dialogs::showColorDialog(&owner, 0, gone.get(), record);
    }
    QTRY_VERIFY(!dialog);
    QCOMPARE(choices.size(), 2);
}

void tst_Dialogs::colourDialogCentredOverOwner()
{
    // Two places 660 and 470 pixels apart: a dialog at a fixed spot, or centred on the screen,
    // could match one owner but not both.
    for (const QPoint &place : {QPoint(40, 30), QPoint(700, 500)}) {
        QWidget owner;
        owner.setGeometry(QRect(place, QSize(611, 407)));
        owner.show();
        // The frame geometry compared below is only dependable once the window is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QPointer<QColorDialog> dialog =
            Dialogs::showColorDialog(&owner, 0, nullptr, [](const Dialogs::ColourChoice &) {});
        const QPoint dialogCentre = dialog->frameGeometry().center();
        const QPoint ownerCentre = owner.frameGeometry().center();
        // The horizontal and vertical offsets are added, so 2 allows one pixel on each axis,
        // enough for the halving of odd sizes.
        QVERIFY2((dialogCentre - ownerCentre).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2 against %3,%4")
                                                                                     .arg(dialogCentre.x())
                                                                                     .arg(dialogCentre.y())
                                                                                     .arg(ownerCentre.x())
                                                                                     .arg(ownerCentre.y())));
        dialog->reject();
        // The owner is destroyed at the end of each pass, so its dialog has to be gone before
        // that.
        QTRY_VERIFY(!dialog);
    }
}

void tst_Dialogs::fontDialogReturnsTheChoice()
{
    QWidget owner;
    owner.show();
    QObject context;
    QList<Dialogs::FontChoice> choices;
    // A family this machine has, so the dialog can show its styles.
    Dialogs::FontChoice initial;
    initial.faceName = QStringLiteral("DejaVu Sans");
    initial.pointSize = 10;
    initial.colour = 0x0000FF;
    initial.bold = true;

    // The call returns with the dialog open and modal: nothing waits inside it.
    QPointer<QFontDialog> dialog = Dialogs::showFontDialog(
        &owner, initial, &context, [&choices](const Dialogs::FontChoice &choice) { choices << choice; });
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->parentWidget(), &owner);
    QVERIFY(choices.isEmpty());
    QVERIFY(dialog->currentFont().bold());
    QCOMPARE(dialog->currentFont().family(), QStringLiteral("DejaVu Sans"));
    // Starting from the dialog's current font keeps the family; the size goes from 10 to 12 and
    // underline is added.
    QFont font = dialog->currentFont();
    font.setPointSize(12);
    font.setWeight(QFont::Bold);
    font.setUnderline(true);
    dialog->setCurrentFont(font);
    dialog->accept();
    QCOMPARE(choices.size(), 1);
    const Dialogs::FontChoice chosen = choices.first();
    QVERIFY(!chosen.cancelled);
    QCOMPARE(chosen.faceName, QStringLiteral("DejaVu Sans"));
    QCOMPARE(int(chosen.pointSize), 12);
    QVERIFY(chosen.bold);
    QVERIFY(!chosen.italic);
    QVERIFY(chosen.underline);
    QVERIFY(!chosen.strikeThru);
    // QFontDialog has no colour control, so the colour that went in must be carried past it
    // unchanged.
    QCOMPARE(chosen.colour, quint32(0x0000FF));
    QTRY_VERIFY(!dialog);
}

void tst_Dialogs::fontDialogKeepsBoldOnOk()
{
    // OK without a change gives back what came in, bold included.
    Dialogs::FontChoice initial;
    initial.faceName = QStringLiteral("DejaVu Sans");
    initial.pointSize = 14;
    initial.bold = true;
    initial.strikeThru = true;
    QList<Dialogs::FontChoice> choices;
    // With neither owner nor context, nothing but the user's answer ends this dialog. It must be
    // accepted here, because the callback refers to the local list.
    QFontDialog *dialog = Dialogs::showFontDialog(nullptr, initial, nullptr,
                                                  [&choices](const Dialogs::FontChoice &choice) { choices << choice; });
    dialog->accept();
    QCOMPARE(choices.size(), 1);
    QVERIFY(!choices.first().cancelled);
    QVERIFY(choices.first().bold);
    QVERIFY(choices.first().strikeThru);
    QCOMPARE(int(choices.first().pointSize), 14);
}

void tst_Dialogs::fontDialogCancelled()
{
    Dialogs::FontChoice initial;
    initial.faceName = QStringLiteral("Arial");
    initial.colour = 0x123456;
    QList<Dialogs::FontChoice> choices;
    auto record = [&choices](const Dialogs::FontChoice &choice) { choices << choice; };
    QObject context;
    QPointer<QFontDialog> dialog = Dialogs::showFontDialog(nullptr, initial, &context, record);
    dialog->reject();
    QCOMPARE(choices.size(), 1);
    QVERIFY(choices.first().cancelled);
    // A cancelled choice still carries the initial face and colour, unlike a cancelled file
    // dialog, whose result is empty.
    QCOMPARE(choices.first().faceName, QStringLiteral("Arial"));
    QCOMPARE(choices.first().colour, quint32(0x123456));
    QTRY_VERIFY(!dialog);

    // The context goes first: the dialog goes with it and nobody is called.
    {
        auto gone = std::make_unique<QObject>();
        dialog = Dialogs::showFontDialog(nullptr, initial, gone.get(), record);
    }
    QTRY_VERIFY(!dialog);
    QCOMPARE(choices.size(), 1);
}

void tst_Dialogs::openDialogOneFile()
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("bericht.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QObject context;
    QList<Dialogs::OpenFileResult> results;
    auto record = [&results](const Dialogs::OpenFileResult &result) { results << result; };

    // The call returns with the dialog open: nothing waits inside it.
    QPointer<QFileDialog> dialog = Dialogs::openFileDialog(nullptr, &context, record);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(results.isEmpty());
    // Typed into the name field, as a user would; the folder's listing loads in the
    // background and is not waited for.
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
        ->setText(folder.filePath(QStringLiteral("bericht.txt")));
    // QFileDialog declares accept() protected, so it is called through QDialog, where it is
    // public. The call is virtual and still runs the file dialog's own version, which reads the
    // name field.
    static_cast<QDialog *>(dialog.data())->accept();
    QCOMPARE(results.size(), 1);
    const Dialogs::OpenFileResult result = results.first();
    QVERIFY(!result.cancelled);
    QCOMPARE(result.fileCount, 1);
    QCOMPARE(result.fileNames, QStringList{QStringLiteral("bericht.txt")});
    // For a single file the folder ends in a slash, so folder plus name is the full path; with
    // several files it has no slash.
    QCOMPARE(result.folder, QDir(folder.path()).absolutePath() + u'/');
    // The buffer outlives the dialog and holds the full path after a single choice.
    QCOMPARE(Dialogs::selectionBuffer(), QDir(folder.path()).absoluteFilePath(QStringLiteral("bericht.txt")));
    QTRY_VERIFY(!dialog);

    // The file chosen last time is offered again; cancelling gives nothing.
    dialog = Dialogs::openFileDialog(nullptr, &context, record);
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("bericht.txt"));
    dialog->reject();
    QCOMPARE(results.size(), 2);
    QVERIFY(results.last().cancelled);
    QCOMPARE(results.last().fileCount, 0);
    QVERIFY(results.last().folder.isEmpty());
    QTRY_VERIFY(!dialog);

    // The context goes first: the dialog goes with it and nobody is called.
    {
        auto gone = std::make_unique<QObject>();
        dialog = Dialogs::openFileDialog(nullptr, gone.get(), record);
    }
    QTRY_VERIFY(!dialog);
    QCOMPARE(results.size(), 2);
}

void tst_Dialogs::openDialogSeveralFiles()
{
    QTemporaryDir folder;
    for (const char *name : {"a.txt", "b.txt"}) {
        // The files must exist to be chosen; being empty is enough. Each is closed when the QFile
        // leaves scope.
        QFile file(folder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QList<Dialogs::OpenFileResult> results;
    QFileDialog *dialog = Dialogs::openFileDialog(
        nullptr, nullptr, [&results](const Dialogs::OpenFileResult &result) { results << result; });
    dialog->setDirectory(folder.path());
    // Several names are typed each in quotes with a space between, and are looked up in the
    // directory set just above.
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(results.size(), 1);
    const Dialogs::OpenFileResult result = results.first();
    QVERIFY(!result.cancelled);
    QCOMPARE(result.fileCount, 2);
    QStringList names = result.fileNames;
    // Sorted first, so the test does not depend on the order in which the dialog returns the
    // names.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QCOMPARE(result.folder, QDir(folder.path()).absolutePath());
    // After a multiple choice the buffer holds only the folder, not a file path as after a single
    // one.
    QCOMPARE(Dialogs::selectionBuffer(), result.folder);
}

void tst_Dialogs::folderBrowser()
{
    QTemporaryDir folder;
    QObject context;
    QStringList answers;
    auto record = [&answers](const QString &chosen) { answers << chosen; };

    // The call returns at once, with the browser open: nothing waits inside it.
    QPointer<QFileDialog> browser = Dialogs::browseForFolder(nullptr, QString(), &context, record);
    QVERIFY(browser);
    QVERIFY(browser->isVisible());
    // An empty title selects this default caption; the second call below passes its own.
    QCOMPARE(browser->windowTitle(), QStringLiteral("Wählen Sie einen Ordner aus"));
    QVERIFY(answers.isEmpty());
    browser->reject();
    // The browser has no cancelled flag: an empty string is the sign that nothing was chosen, and
    // it is still delivered.
    QCOMPARE(answers, QStringList{QString()});
    QTRY_VERIFY(!browser);

    browser = Dialogs::browseForFolder(nullptr, QStringLiteral("Ziel"), &context, record);
    QCOMPARE(browser->windowTitle(), QStringLiteral("Ziel"));
    browser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(folder.path());
    static_cast<QDialog *>(browser.data())->accept();
    QCOMPARE(answers.size(), 2);
    // Both sides pass through QDir, so a trailing slash in the answer makes no difference.
    QCOMPARE(QDir(answers.last()).absolutePath(), QDir(folder.path()).absolutePath());
    QTRY_VERIFY(!browser);

    // The context goes first: the browser goes with it and nobody is called.
    {
        auto gone = std::make_unique<QObject>();
        browser = Dialogs::browseForFolder(nullptr, QString(), gone.get(), record);
    }
    QTRY_VERIFY(!browser);
    QCOMPARE(answers.size(), 2);
}

// Qt's colour and file dialogs keep state in the user's settings, custom colours among it. What an
// earlier run left there could upset the starting values these tests expect.
ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_Dialogs)

#include "tst_dialogs.moc"
