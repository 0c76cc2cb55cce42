// SPDX-License-Identifier: GPL-3.0-or-later
// Readable colours: the contrast measure, the options dialog's blue heading on light
// and dark windows, and a light page's pairs under a dark palette.
#include "client/controls/readablecolours.h"

#include <QPalette>
#include <QtTest>

// Measures colours by number instead of by eye. contrastRatio() is first held against known ratios
// and then serves as the yardstick for the two other tests, so when it fails their results mean
// little. The functions ending in _data fill the rows which the test of the same name fetches one
// at a time. The palette test needs no rows, since it walks the colour groups itself.
class tst_ReadableColours : public QObject
{
    Q_OBJECT
private slots:
    void contrastRatio_data();
    void contrastRatio();
    void headingOnItsWindow_data();
    void headingOnItsWindow();
    void lightPagePairsEveryBackground();
};

void tst_ReadableColours::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The WCAG ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on
    // black gives 1.05 / 0.05 = 21, the largest possible value.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("equal") << QColor(0x33, 0x5E, 0xA8) << QColor(0x33, 0x5E, 0xA8) << 1.0;
    QTest::newRow("grey 767676 on white, the WCAG edge") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
}

void tst_ReadableColours::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The tolerance is needed because 4.54 is a rounded figure. Both argument orders are tried, as
    // the ratio must not depend on which colour is the text.
    QVERIFY(qAbs(ReadableColours::contrastRatio(a, b) - ratio) < 0.01);
    QVERIFY(qAbs(ReadableColours::contrastRatio(b, a) - ratio) < 0.01);
}

void tst_ReadableColours::headingOnItsWindow_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("light window: the design's blue") << QColor(0xEF, 0xEF, 0xEF) << true;
    QTest::newRow("dark grey window") << QColor(0x35, 0x35, 0x35) << false;
    QTest::newRow("black window") << QColor(Qt::black) << false;
}

void tst_ReadableColours::headingOnItsWindow()
{
    QFETCH(QColor, window);
    QFETCH(bool, unchanged);
    const QColor blue(0x33, 0x5E, 0xA8);
    const QColor shown = ReadableColours::readableOn(blue, window);
    // 4.5 is the WCAG minimum for normal text. The blue itself reaches about 5.5 on the light
    // window, but only about 1.9 on the dark grey and 3.3 on black.
    QVERIFY2(ReadableColours::contrastRatio(shown, window) >= 4.5, qPrintable(shown.name()));
    // Works both ways: a blue that is readable already must come back untouched, and an unreadable
    // one must really change.
    QCOMPARE(shown == blue, unchanged);
    if (!unchanged)
        QVERIFY(shown.blue() > shown.red()); // still a blue
}

void tst_ReadableColours::lightPagePairsEveryBackground()
{
    // setColor() without a group sets the active, inactive and disabled colours alike. If the
    // light EEEEEE text stayed on the white base, its contrast would be only about 1.2.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    ReadableColours::setLightPage(dark, QColor(244, 245, 235));
    // Each group stores its own colours, so a page corrected for the active one alone would turn
    // unreadable when its window loses focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(dark.color(group, QPalette::Window), QColor(244, 245, 235));
        QCOMPARE(dark.color(group, QPalette::Base), QColor(Qt::white));
        QVERIFY(
            ReadableColours::contrastRatio(dark.color(group, QPalette::WindowText), dark.color(group, QPalette::Window))
            >= 4.5);
        QVERIFY(ReadableColours::contrastRatio(dark.color(group, QPalette::Text), dark.color(group, QPalette::Base))
                >= 4.5);
    }
}

QTEST_MAIN(tst_ReadableColours)
#include "tst_readablecolours.moc"
