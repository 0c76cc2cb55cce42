#include "client/controls/dialogs.h"
#include "tests/support/whenopen.h"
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
#include <QTimer>

#include <functional>
#include <memory>

/// The dialog wrappers on the offscreen platform: each dialog is driven while it is
/// open, through the widget the user would see.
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

void tst_Dialogs::pointSizeRounding_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<int>("points");
    QTest::newRow("10.0") << 100 << 10;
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
    font.setPointSizeF(tenths / 10.0);
    QCOMPARE(int(Dialogs::choiceFromFont(font, 0).pointSize), points);
}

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
    QVERIFY(Dialogs::choiceFromFont(font, 0).bold);
    font.setWeight(QFont::Normal);
    QVERIFY(!Dialogs::choiceFromFont(font, 0).bold);

    choice.faceName = QString(40, u'x');
    QCOMPARE(Dialogs::fontForDialog(choice).family().size(), 31);
}

void tst_Dialogs::colourDialogKeepsCustomColours()
{
    QWidget owner;
    owner.show();
    QList<QColor> firstCustom;
    whenOpen([&firstCustom](QDialog *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        QVERIFY(colours);
        QCOMPARE(colours->currentColor(), QColor(0x11, 0x22, 0x33));
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            firstCustom << QColorDialog::customColor(i);
        // The user adds a custom colour and picks green.
        QColorDialog::setCustomColor(3, QColor(10, 200, 30));
        colours->setCurrentColor(QColor(0, 128, 0));
        colours->accept();
    });
    // Red in the low byte: 0x332211 is red 0x11, green 0x22, blue 0x33.
    const Dialogs::ColourChoice first = Dialogs::showColorDialog(&owner, 0x332211);
    QVERIFY(!first.cancelled);
    QCOMPARE(first.colour, quint32(0x008000));
    QCOMPARE(firstCustom.size(), QColorDialog::customCount());
    for (const QColor &colour : firstCustom)
        QCOMPARE(colour, QColor(254, 254, 254));

    QColor kept;
    whenOpen([&kept](QDialog *dialog) {
        kept = QColorDialog::customColor(3);
        dialog->reject();
    });
    const Dialogs::ColourChoice second = Dialogs::showColorDialog(&owner, 0);
    QVERIFY(second.cancelled);
    QCOMPARE(kept, QColor(10, 200, 30));
}

void tst_Dialogs::colourDialogCentredOverOwner()
{
    for (const QPoint &place : {QPoint(40, 30), QPoint(700, 500)}) {
        QWidget owner;
        owner.setGeometry(QRect(place, QSize(611, 407)));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QPoint dialogCentre;
        whenOpen([&dialogCentre](QDialog *dialog) {
            dialogCentre = dialog->frameGeometry().center();
            dialog->reject();
        });
        Dialogs::showColorDialog(&owner, 0);
        const QPoint ownerCentre = owner.frameGeometry().center();
        QVERIFY2((dialogCentre - ownerCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 against %3,%4")
                                .arg(dialogCentre.x()).arg(dialogCentre.y()).arg(ownerCentre.x()).arg(ownerCentre.y())));
    }
}

void tst_Dialogs::fontDialogReturnsTheChoice()
{
    QWidget owner;
    owner.show();
    // A family this machine has, so the dialog can show its styles.
    Dialogs::FontChoice initial;
    initial.faceName = QStringLiteral("DejaVu Sans");
    initial.pointSize = 10;
    initial.colour = 0x0000FF;
    initial.bold = true;
    QFont shown;
    whenOpen([&shown](QDialog *dialog) {
        auto *fonts = qobject_cast<QFontDialog *>(dialog);
        QVERIFY(fonts);
        shown = fonts->currentFont();
        QFont chosen = fonts->currentFont();
        chosen.setPointSize(12);
        chosen.setWeight(QFont::Bold);
        chosen.setUnderline(true);
        fonts->setCurrentFont(chosen);
        fonts->accept();
    });
    const Dialogs::FontChoice chosen = Dialogs::showFontDialog(&owner, initial);
    QVERIFY(shown.bold());
    QVERIFY(!chosen.cancelled);
    QCOMPARE(int(chosen.pointSize), 12);
    QVERIFY(chosen.bold);
    QVERIFY(!chosen.italic);
    QVERIFY(chosen.underline);
    QVERIFY(!chosen.strikeThru);
    QCOMPARE(chosen.colour, quint32(0x0000FF));
}

void tst_Dialogs::fontDialogKeepsBoldOnOk()
{
    // OK without a change gives back what came in, bold included.
    whenOpen([](QDialog *dialog) { dialog->accept(); });
    Dialogs::FontChoice initial;
    initial.faceName = QStringLiteral("DejaVu Sans");
    initial.pointSize = 14;
    initial.bold = true;
    initial.strikeThru = true;
    const Dialogs::FontChoice chosen = Dialogs::showFontDialog(nullptr, initial);
    QVERIFY(!chosen.cancelled);
    QVERIFY(chosen.bold);
    QVERIFY(chosen.strikeThru);
    QCOMPARE(int(chosen.pointSize), 14);
}

void tst_Dialogs::fontDialogCancelled()
{
    whenOpen([](QDialog *dialog) { dialog->reject(); });
    Dialogs::FontChoice initial;
    initial.faceName = QStringLiteral("Arial");
    QVERIFY(Dialogs::showFontDialog(nullptr, initial).cancelled);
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
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(folder.filePath(QStringLiteral("bericht.txt")));
    static_cast<QDialog *>(dialog.data())->accept();
    QCOMPARE(results.size(), 1);
    const Dialogs::OpenFileResult result = results.first();
    QVERIFY(!result.cancelled);
    QCOMPARE(result.fileCount, 1);
    QCOMPARE(result.fileNames, QStringList{QStringLiteral("bericht.txt")});
    QCOMPARE(result.folder, QDir(folder.path()).absolutePath() + u'/');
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
        QFile file(folder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QList<Dialogs::OpenFileResult> results;
    QFileDialog *dialog = Dialogs::openFileDialog(
        nullptr, nullptr, [&results](const Dialogs::OpenFileResult &result) { results << result; });
    dialog->setDirectory(folder.path());
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(results.size(), 1);
    const Dialogs::OpenFileResult result = results.first();
    QVERIFY(!result.cancelled);
    QCOMPARE(result.fileCount, 2);
    QStringList names = result.fileNames;
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QCOMPARE(result.folder, QDir(folder.path()).absolutePath());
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
    QCOMPARE(browser->windowTitle(), QStringLiteral("Wählen Sie einen Ordner aus"));
    QVERIFY(answers.isEmpty());
    browser->reject();
    QCOMPARE(answers, QStringList{QString()});
    QTRY_VERIFY(!browser);

    browser = Dialogs::browseForFolder(nullptr, QStringLiteral("Ziel"), &context, record);
    QCOMPARE(browser->windowTitle(), QStringLiteral("Ziel"));
    browser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(folder.path());
    static_cast<QDialog *>(browser.data())->accept();
    QCOMPARE(answers.size(), 2);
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

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_Dialogs)

#include "tst_dialogs.moc"
