// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/smilies/ui/smiliepanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window with the panel over a transcript stand-in and an input box stand-in.
struct Host
{
    // Owns the widgets below as its children, so they are destroyed together with the Host at the
    // end of a test.
    QWidget window;
    QTextEdit *transcript;
    QLineEdit *input;
    SmiliePanel *panel;

    // The panel is created last and so lies above the transcript, which it partly covers. It has
    // to hide itself, since showing a window also shows the children that were not explicitly
    // hidden; placesOnTheGrid checks this.
    Host()
    {
        window.resize(611, 407);
        transcript = new QTextEdit(&window);
        transcript->setGeometry(5, 4, 455, 317);
        input = new QLineEdit(&window);
        input->setGeometry(5, 329, 455, 52);
        panel = new SmiliePanel(&window);
        window.show();
        window.activateWindow();
    }
};

// Hands the event straight to the widget without moving the real pointer. sendEvent() returns
// after the event is handled, so the border can be checked at once.
void moveTo(QWidget *widget, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

} // namespace

// Tests that need a window around the panel build a new Host, so visibility, focus and border
// never carry over from one test to the next.
class tst_SmiliePanel : public QObject
{
    Q_OBJECT
private slots:
    void placesOnTheGrid();
    void menuOpensAndCloses();
    void hoverBorderFollowsTheMouse();
    void clickGivesTheCode_data();
    void clickGivesTheCode();
    void pressAndReleaseOnDifferentPictures();
    void backButtonHides();
    void focusToAnotherControlHides();
    void windowLosingFocusKeepsThePanel();
    void picturesSharpAtScaleTwo();
};

void tst_SmiliePanel::placesOnTheGrid()
{
    Host host;
    QCOMPARE(host.panel->objectName(), QStringLiteral("picSmiliesContainer"));
    QCOMPARE(host.panel->geometry(), QRect(170, 0, 265, 172));
    QVERIFY(!host.panel->isVisible());
    QCOMPARE(SmiliePanel::pictureRect(0), QRect(8, 8, 25, 25));
    QCOMPARE(SmiliePanel::pictureRect(7), QRect(232, 8, 25, 25));
    QCOMPARE(SmiliePanel::pictureRect(8), QRect(8, 40, 25, 25));
    // Eight pictures to a row, 32 pixels apart both ways. Picture 38 is in column 6 of row 4,
    // which gives x = 8 + 6 * 32 = 200 and y = 8 + 4 * 32 = 136.
    QCOMPARE(SmiliePanel::pictureRect(38), QRect(200, 136, 25, 25));
    QCOMPARE(SmiliePanel::pictureAt(QPoint(20, 20)), 0);
    // Picture 0 covers x from 8 to 32 and picture 1 starts at 40, so 36 belongs to neither.
    QCOMPARE(SmiliePanel::pictureAt(QPoint(36, 20)), -1);   // the gap between two
    QCOMPARE(SmiliePanel::pictureAt(QPoint(240, 150)), -1); // the button's cell
    QVERIFY(host.panel->findChild<QPushButton *>(QStringLiteral("isButton1")));
    QCOMPARE(host.panel->findChild<QPushButton *>(QStringLiteral("isButton1"))->text(), QStringLiteral("<"));
    QCOMPARE(host.panel->findChild<QPushButton *>(QStringLiteral("isButton1"))->geometry(), QRect(232, 137, 25, 24));
    // Every picture is drawn: most of its square is no longer the panel's white.
    host.panel->toggle();
    const QImage shown = host.panel->grab().toImage();
    for (int i = 0; i < 39; ++i) {
        const QRect place = SmiliePanel::pictureRect(i);
        int coloured = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                coloured += shown.pixelColor(x, y) != QColor(Qt::white);
        // The limit is a quarter of the square: 25 * 25 / 4 is 156 in whole numbers, so at least
        // 157 pixels must differ from white.
        QVERIFY2(coloured > place.width() * place.height() / 4, qPrintable(QString::number(i)));
    }
}

void tst_SmiliePanel::menuOpensAndCloses()
{
    Host host;
    // A widget only gets the keyboard focus in the active window, so without this wait the focus
    // check below could fail.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.panel->toggle();
    QVERIFY(host.panel->isVisible());
    QTRY_VERIFY(host.panel->hasFocus());
    host.panel->toggle();
    QVERIFY(!host.panel->isVisible());
    // Opening again starts with no border, whatever was bordered before.
    host.panel->toggle();
    moveTo(host.panel, SmiliePanel::pictureRect(12).center());
    QCOMPARE(host.panel->borderedPicture(), 12);
    // Hides the panel and shows it again; -1 then means that no picture has a border.
    host.panel->toggle();
    host.panel->toggle();
    QCOMPARE(host.panel->borderedPicture(), -1);
}

void tst_SmiliePanel::hoverBorderFollowsTheMouse()
{
    Host host;
    host.panel->toggle();
    QCOMPARE(host.panel->borderedPicture(), -1);
    moveTo(host.panel, SmiliePanel::pictureRect(3).center());
    QCOMPARE(host.panel->borderedPicture(), 3);
    // The corner pixel already counts as part of the picture.
    moveTo(host.panel, SmiliePanel::pictureRect(30).topLeft());
    QCOMPARE(host.panel->borderedPicture(), 30);
    // Off the pictures the border stays where it was.
    moveTo(host.panel, QPoint(4, 4));
    QCOMPARE(host.panel->borderedPicture(), 30);
    const QImage shown = host.panel->grab().toImage();
    const QRect bordered = SmiliePanel::pictureRect(30);
    // The border is drawn on the outermost pixels of the picture's own square, so its corner has
    // the border colour. The corner of picture 3 is white again, which shows that the earlier
    // border was removed.
    QCOMPARE(shown.pixelColor(bordered.topLeft()), QColor(0x40, 0x40, 0x40));
    QCOMPARE(shown.pixelColor(SmiliePanel::pictureRect(3).topLeft()), QColor(Qt::white));
}

// The indexes follow the order of the smilie table, so these rows tie a place on the grid to the
// code of the same number.
void tst_SmiliePanel::clickGivesTheCode_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::newRow("first") << 0 << ":)";
    QTest::newRow("end of the first row") << 7 << ":@";
    QTest::newRow("heart") << 23 << "(L)";
    QTest::newRow("sheep") << 29 << "(SH)";
    QTest::newRow("last") << 38 << "(O)";
}

void tst_SmiliePanel::clickGivesTheCode()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    Host host;
    host.panel->toggle();
    // The spy must be connected before the click, since it records only signals sent after that.
    QSignalSpy chosen(host.panel, &SmiliePanel::codeChosen);
    QTest::mouseClick(host.panel, Qt::LeftButton, Qt::NoModifier, SmiliePanel::pictureRect(index).center());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), code);
    // Choosing a picture also closes the panel.
    QVERIFY(!host.panel->isVisible());
}

// Three actions that must choose nothing and leave the panel open: letting go on another picture
// than the one pressed, a right click on a picture, and a left click in the gap between two.
void tst_SmiliePanel::pressAndReleaseOnDifferentPictures()
{
    Host host;
    host.panel->toggle();
    QSignalSpy chosen(host.panel, &SmiliePanel::codeChosen);
    QTest::mousePress(host.panel, Qt::LeftButton, Qt::NoModifier, SmiliePanel::pictureRect(1).center());
    QTest::mouseRelease(host.panel, Qt::LeftButton, Qt::NoModifier, SmiliePanel::pictureRect(2).center());
    QTest::mouseClick(host.panel, Qt::RightButton, Qt::NoModifier, SmiliePanel::pictureRect(4).center());
    QTest::mouseClick(host.panel, Qt::LeftButton, Qt::NoModifier, QPoint(36, 20));
    QCOMPARE(chosen.size(), 0);
    QVERIFY(host.panel->isVisible());
}

void tst_SmiliePanel::backButtonHides()
{
    Host host;
    host.panel->toggle();
    QSignalSpy chosen(host.panel, &SmiliePanel::codeChosen);
    QTest::mouseClick(host.panel->findChild<QPushButton *>(QStringLiteral("isButton1")), Qt::LeftButton);
    QVERIFY(!host.panel->isVisible());
    // Going back closes the panel without sending a code.
    QCOMPARE(chosen.size(), 0);
}

void tst_SmiliePanel::focusToAnotherControlHides()
{
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.panel->toggle();
    // Focus has to arrive first, because the panel can only lose it, and hide on that, once it has
    // it.
    QTRY_VERIFY(host.panel->hasFocus());
    // A click in the transcript gives it the focus: the panel goes.
    QTest::mouseClick(host.transcript->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    QTRY_VERIFY(host.transcript->hasFocus());
    QVERIFY(!host.panel->isVisible());
    // The same through the keyboard.
    host.panel->toggle();
    QTRY_VERIFY(host.panel->hasFocus());
    // In an active window setFocus() moves the focus before it returns, so the panel can be
    // checked without waiting.
    host.input->setFocus(Qt::TabFocusReason);
    QVERIFY(!host.panel->isVisible());
}

// Sends the focus events by hand, so only their reason differs and no real change of window is
// needed. Switching to another window or opening a popup menu must not close the panel.
void tst_SmiliePanel::windowLosingFocusKeepsThePanel()
{
    Host host;
    host.panel->toggle();
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(host.panel, &out);
        QVERIFY(host.panel->isVisible());
    }
    // The counterpart: the same event with a mouse reason does hide the panel, so the checks above
    // did not pass merely because such events have no effect.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(host.panel, &out);
    QVERIFY(!host.panel->isVisible());
}

void tst_SmiliePanel::picturesSharpAtScaleTwo()
{
    // At a scale factor of 1 each picture is its 25-pixel file, unchanged; at 2
    // (tst_smiliepanel_scale2) it has 50 pixels a side of its own drawing, not the
    // 25 of the normal one doubled.
    SmiliePanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage shown = panel.grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    for (int i : {0, 12, 38}) {
        const QRect place = SmiliePanel::pictureRect(i);
        // The grab is in device pixels while pictureRect() is in logical ones, so place and size
        // are both scaled. At 2, picture 12 at (136, 40) is cut out at (272, 80) with 50 pixels a
        // side. Images are equal only if their formats match, so both sides are converted to
        // RGB32.
        const QImage picture =
            shown.copy(QRect(place.topLeft() * scale, place.size() * scale)).convertToFormat(QImage::Format_RGB32);
        const QImage file =
            QImage(QStringLiteral(":/smilies/smilie%1.png").arg(i)).convertToFormat(QImage::Format_RGB32);
        // The same test serves both runs, and the scale found in the grab decides which picture
        // file is expected.
        if (scale == 1) {
            QCOMPARE(picture, file);
        } else {
            QCOMPARE(scale, 2.0);
            QCOMPARE(picture.size(), QSize(50, 50));
            // scaled() repeats pixels by default, so this is exactly what the normal picture would
            // look like if it were merely doubled.
            QVERIFY2(picture != file.scaled(50, 50), qPrintable(QString::number(i)));
            QCOMPARE(picture,
                     QImage(QStringLiteral(":/smilies/smilie%1@2x.png").arg(i)).convertToFormat(QImage::Format_RGB32));
        }
    }
}

QTEST_MAIN(tst_SmiliePanel)
#include "tst_smiliepanel.moc"
