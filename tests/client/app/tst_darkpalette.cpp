// SPDX-License-Identifier: GPL-3.0-or-later
// The main window rendered (offscreen) under a light and a dark desktop palette: the
// pixels of a transcript line, the input box, the buddy list with its selection and
// the status strip reach a contrast of 4.5 : 1 between text and background, and
// under the light palette the window looks as designed.
#include "client/app/clientapp.h"
#include "client/controls/listboxex.h"
#include "client/core/transcript.h"
#include "client/core/ui/buddylistpresenter.h"
#include "client/core/ui/inputbox.h"
#include "client/core/ui/mainwindow.h"
#include "tests/client/app/offscreenclient.h"
#include "tests/support/privatesettingsmain.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QStyleFactory>
#include <QTest>
#include <QTextBrowser>

#include <QtMath>

#include <cmath>

namespace {

// WCAG 2 relative luminance and contrast ratio, written out here on purpose.
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double contrast(QRgb a, QRgb b)
{
    auto lum = [](QRgb c) { return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c)); };
    const double la = lum(a);
    const double lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Sample
{
    QRgb background = 0; // the most frequent colour in the area
    QRgb text = 0;       // the pixel that differs most from it: the core of a glyph
    double ratio = 1;
};

Sample sample(const QImage &image, const QRect &area)
{
    // Areas are in the widget's pixels; a grab at a scale factor has more of its own.
    const qreal scale = image.devicePixelRatio();
    const QRect scaled(QPoint(qFloor(area.left() * scale), qFloor(area.top() * scale)),
                       QSize(qCeil(area.width() * scale), qCeil(area.height() * scale)));
    QHash<QRgb, int> counts;
    const QRect inside = scaled.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    Sample s;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            s.background = it.key();
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = contrast(it.key(), s.background);
        if (r > s.ratio) {
            s.ratio = r;
            s.text = it.key();
        }
    }
    return s;
}

QPalette darkPalette()
{
    // As a dark desktop theme hands it to Qt: light text on dark grey everywhere.
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xEE, 0xEE, 0xEE);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace

class tst_DarkPalette : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void textIsReadable_data();
    void textIsReadable();

private:
    QPalette m_light;
};

void tst_DarkPalette::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    m_light = QApplication::palette();
}

void tst_DarkPalette::cleanup()
{
    QApplication::setPalette(m_light);
}

void tst_DarkPalette::textIsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void tst_DarkPalette::textIsReadable()
{
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? darkPalette() : m_light);

    OffscreenClient client;
    QVERIFY(client.show());
    ClientApp &app = client.app;
    MainWindow &window = client.window;

    app.transcript().showChatMessage(QStringLiteral("anna"),
                                     QStringLiteral("{\\rtf1\\ansi WWWWWWWWWW MMMMMMMMMM\\par}"), false, false);
    window.buddyList().updateRoster(QStringLiteral("anna"), true);
    window.buddyList().updateRoster(QStringLiteral("bernd"), true);
    window.buddyList().updateTypingStatus(QStringLiteral("anna"), true); // the status strip's text
    window.insertIntoMessage(QStringLiteral("WWWWWWWWWW"));
    auto *buddies = window.findChild<ListBoxEX *>(QStringLiteral("lstBuddys"));
    QVERIFY(buddies);
    buddies->setSelectedItem(2); // bernd, the second row
    QCoreApplication::processEvents();

    auto *chat = window.findChild<QTextBrowser *>(QStringLiteral("RTBChat"));
    auto *input = window.findChild<InputBox *>(QStringLiteral("RTBMessage"));
    auto *status = window.findChild<QLabel *>(QStringLiteral("StatusBarText"));
    QVERIFY(chat && input && status);
    QVERIFY(!status->text().isEmpty());

    // The body is the transcript's second line: its top half holds the header.
    const QImage transcript = chat->viewport()->grab().toImage();
    const int lineHeight = QFontMetrics(chat->document()->defaultFont()).height();
    const Sample header = sample(transcript, QRect(0, 0, transcript.width(), lineHeight + 4));
    const Sample body = sample(transcript, QRect(0, lineHeight + 2, transcript.width(), 2 * lineHeight));
    const Sample typed = sample(input->viewport()->grab().toImage(), input->viewport()->rect());
    const QImage list = buddies->grab().toImage();
    const int row = int(buddies->rowHeight());
    const Sample unselected = sample(list, QRect(0, 0, list.width(), row));
    const QImage strip = status->grab().toImage();
    const Sample statusText = sample(strip, strip.rect());

    for (const auto &[name, s] :
         {std::pair{"transcript header", header}, std::pair{"transcript line", body}, std::pair{"input box", typed},
          std::pair{"buddy", unselected}, std::pair{"status strip", statusText}}) {
        QVERIFY2(s.ratio >= 4.5,
                 qPrintable(QStringLiteral("%1: %2 on %3, %4 : 1")
                                .arg(QLatin1String(name), QColor(s.text).name(), QColor(s.background).name())
                                .arg(s.ratio, 0, 'f', 2)));
    }
    // The design's colours, under either palette: white pages, the beige strip.
    QCOMPARE(QColor(body.background), QColor(Qt::white));
    QCOMPARE(QColor(typed.background), QColor(Qt::white));
    QCOMPARE(QColor(unselected.background), QColor(Qt::white));
    QCOMPARE(QColor(statusText.background), QColor(244, 245, 235));
    QCOMPARE(QColor(body.text), QColor(Qt::black));

    // The selected buddy: white on the window's blue, distinct from the others.
    const QRect selectedRow(0, row, list.width(), row);
    const Sample selected = sample(list, selectedRow.adjusted(row + 4, 2, -2, -2));
    QVERIFY2(selected.ratio >= 4.5, qPrintable(QString::number(selected.ratio)));
    QCOMPARE(QColor(selected.background), QColor(0x33, 0x5E, 0xA8));
    // To look at by eye: ZW_SCREENSHOTS=<folder> keeps the rendered window.
    if (const QString folder = qEnvironmentVariable("ZW_SCREENSHOTS"); !folder.isEmpty())
        QVERIFY(window.grab().save(QStringLiteral("%1/mainwindow-%2-x%3.png")
                                       .arg(folder, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                       .arg(window.devicePixelRatio())));
    window.close();
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_DarkPalette)
#include "tst_darkpalette.moc"
