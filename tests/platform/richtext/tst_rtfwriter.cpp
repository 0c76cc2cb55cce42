// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/documentjson.h"
#include "platform/richtext/linkdetector.h"
#include "platform/richtext/richtextproperties.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "rtftestutil.h"

#include <QTextDocumentFragment>
#include <QtTest>

#include <functional>

namespace {

// Checks the writer's RTF against exact bytes where the form matters, and through the reader where
// the content matters. Rows carry a function that fills a Composer, so each document is built only
// when its test runs. The exact tests compare whole output or search it for a group; the round
// trip writes, reads, compares text and JSON, and writes again. Header is the start expected when
// Arial is the sole font; the colour table comes after it.
const QByteArray Header = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n";

// Builds a document the way the composer does: text typed with a character format.
struct Composer
{
    QTextDocument document;
    // Declared after document because members are initialised in that order and the cursor needs a
    // finished document.
    QTextCursor cursor{&document};
    // Matches the format that type() sets. It also explains why Arial stands in the font table
    // expected for the empty document, where no text names a font.
    Composer() { document.setDefaultFont(QFont(QStringLiteral("Arial"), 10)); }
    // Starts from a complete Arial 10 format and lets style change it, so a run differs from its
    // neighbours just in what style sets. Nothing carries over from the previous call.
    Composer &type(const QString &text, const std::function<void(QTextCharFormat &)> &style = {})
    {
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Arial")});
        f.setFontPointSize(10);
        // Without this test an omitted style would throw, since calling an empty std::function
        // raises std::bad_function_call.
        if (style)
            style(f);
        cursor.insertText(text, f);
        return *this;
    }
    Composer &picture(const QImage &image, QSizeF shown, const QString &name)
    {
        // The resource URL and the name in the format must be the same string, as that is how the
        // document finds the image. The shown size is independent of the image's pixels.
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(shown.width());
        f.setHeight(shown.height());
        cursor.insertImage(f);
        return *this;
    }
};

using Build = std::function<void(Composer &)>;

}

// Makes Build usable as a test data column. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Build)

class tst_RtfWriter : public QObject
{
    Q_OBJECT
private slots:
    void richEditForm_data();
    void richEditForm();
    void outputIsSevenBit();
    void pictureGroup();
    void fragment();
    void detectedLinksWrittenAsBefore();
    void roundTrip_data();
    void roundTrip();
};

void tst_RtfWriter::richEditForm_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("one run") << Build([](Composer &c) { c.type(QStringLiteral("Hallo")); })
                             << Header + "{\\colortbl ;}\r\n\\uc1\\pard\\f0\\fs20 Hallo\\par\r\n}\r\n";
    // An empty document still has one paragraph, hence a single \par, but no run and so no \f or
    // \fs.
    QTest::newRow("empty document") << Build([](Composer &) {})
                                    << Header + "{\\colortbl ;}\r\n\\uc1\\pard\\par\r\n}\r\n";
    // Only differences between runs are written. Red is \cf1 because the empty first entry of the
    // colour table is number 0, to which " normal" returns with \cf0\b0. The double spaces are
    // intended: the first ends the control word, the second belongs to the text. 14 points become
    // \fs28, as \fs counts half points.
    QTest::newRow("changes only")
        << Build([](Composer &c) {
               c.type(QStringLiteral("rot fett"), [](QTextCharFormat &f) {
                   f.setForeground(QColor(255, 0, 0));
                   f.setFontWeight(QFont::Bold);
               });
               c.type(QStringLiteral(" normal"));
               c.type(QStringLiteral(" alles"), [](QTextCharFormat &f) {
                   f.setFontItalic(true);
                   f.setFontUnderline(true);
                   f.setFontStrikeOut(true);
                   f.setFontPointSize(14);
                   f.setFontFamilies({QStringLiteral("Verdana")});
               });
           })
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 "
               "Verdana;}}\r\n"
               "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
               "\\uc1\\pard\\cf1\\b\\f0\\fs20 rot fett\\cf0\\b0  normal\\i\\ul\\strike\\f1\\fs28  alles\\par\r\n}\r\n");
    // Character formatting carries over \par, so "drei" repeats neither font nor size, and the
    // empty paragraph between is a bare \par.
    QTest::newRow("paragraphs") << Build([](Composer &c) {
        c.type(QStringLiteral("eins"));
        c.cursor.insertBlock();
        c.cursor.insertBlock();
        c.type(QStringLiteral("drei"));
    }) << Header + "{\\colortbl ;}\r\n\\uc1\\pard\\f0\\fs20 eins\\par\r\n\\par\r\ndrei\\par\r\n}\r\n";
    // Alignment follows \pard directly and comes before the character controls. Left-aligned
    // paragraphs in the other rows write nothing for it.
    QTest::newRow("centred paragraph") << Build([](Composer &c) {
        QTextBlockFormat b;
        b.setAlignment(Qt::AlignHCenter);
        c.cursor.setBlockFormat(b);
        c.type(QStringLiteral("mitte"));
    }) << Header + "{\\colortbl ;}\r\n\\uc1\\pard\\qc \\f0\\fs20 mitte\\par\r\n}\r\n";
    QTest::newRow("escapes") << Build([](Composer &c) {
        c.type(QStringLiteral("{a\\b}\tc\u2028d"));
    }) << Header + "{\\colortbl ;}\r\n\\uc1\\pard\\f0\\fs20 \\{a\\\\b\\}\\tab c\\line d\\par\r\n}\r\n";
    // The text is inserted without a format, so font and size must come from the document default:
    // 9 points give \fs18, and Tahoma takes the place of Arial as \f0.
    QTest::newRow("default font when none is set")
        << Build([](Composer &c) {
               c.document.setDefaultFont(QFont(QStringLiteral("Tahoma"), 9));
               c.cursor.insertText(QStringLiteral("x"));
           })
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n{\\colortbl ;}\r\n"
               "\\uc1\\pard\\f0\\fs18 x\\par\r\n}\r\n");
}

void tst_RtfWriter::richEditForm()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, rtf);
    Composer c;
    build(c);
    QCOMPARE(RtfWriter::write(c.document), rtf);
}

void tst_RtfWriter::outputIsSevenBit()
{
    Composer c;
    c.type(QStringLiteral("Grüße € Ω 中 \U0001F600 \u00a0; \u0001x"));
    const QByteArray rtf = RtfWriter::write(c.document);
    for (char ch : rtf)
        QVERIFY2(uchar(ch) < 0x80, rtf.constData());
    QVERIFY2(rtf.contains("Gr\\'fc\\'dfe \\'80 \\u937? \\u20013? \\u-10179?\\u-8704? \\'a0; x\\par"), rtf.constData());
}

void tst_RtfWriter::pictureGroup()
{
    Composer c;
    const QImage image = RtfTest::filled(3, 2, Qt::blue);
    c.type(QStringLiteral("a")).picture(image, QSizeF(6, 4), QStringLiteral("bild")).type(QStringLiteral("b"));
    const QByteArray rtf = RtfWriter::write(c.document);
    // \picw and \pich are the image's own pixels, 3 by 2. The goals are the shown size in twips at
    // 15 per pixel: 6 gives 90 and 4 gives 60.
    const qsizetype start = rtf.indexOf("{\\pict\\pngblip\\picw3\\pich2\\picwgoal90\\pichgoal60\r\n");
    QVERIFY2(start > 0, rtf.constData());
    // Hex digits contain no brace, so the first one found after the start closes the picture
    // group.
    const qsizetype end = rtf.indexOf('}', start);
    // Drops the line of control words and joins the wrapped hex lines into one string.
    const QByteArray hex = rtf.mid(start, end - start).split('\n').mid(1).join().replace("\r", "");
    QImage decoded;
    QVERIFY(decoded.loadFromData(QByteArray::fromHex(hex), "PNG"));
    QCOMPARE(decoded.size(), QSize(3, 2));
    QCOMPARE(decoded.pixel(1, 1), QColor(Qt::blue).rgb());
    // The picture sits directly between the letters, and the font isn't repeated after it.
    QVERIFY2(rtf.contains("\\fs20 a{\\pict"), rtf.constData());
    QVERIFY2(rtf.contains("}b\\par"), rtf.constData());

    // A picture read from RTF goes out with its original bytes and its own size, also
    // when it was shown smaller or only as the placeholder.
    const QByteArray png = RtfTest::png(50, 40, Qt::green);
    const QByteArray jpeg = RtfTest::encoded(RtfTest::filled(12, 9, Qt::blue), "JPEG");
    const auto read = RtfTest::read(RtfTest::document(RtfTest::pict("\\pngblip\\picwgoal150\\pichgoal120", png)
                                                      + RtfTest::pict("\\jpegblip\\picwgoal180\\pichgoal135", jpeg)));
    // Line breaks are removed so that the wrapped hex can be found as one string. JPEG is lossy,
    // so matching bytes show that the data was kept and not encoded again.
    const QByteArray written = RtfWriter::write(*read).replace("\r\n", "");
    QVERIFY2(written.contains("{\\pict\\pngblip\\picw50\\pich40\\picwgoal150\\pichgoal120" + png.toHex() + '}'),
             written.constData());
    QVERIFY2(written.contains("{\\pict\\jpegblip\\picw12\\pich9\\picwgoal180\\pichgoal135" + jpeg.toHex() + '}'),
             written.constData());

    // Kinds shown as the placeholder, and bitmaps, go back in their own form.
    const QByteArray dib = RtfTest::encoded(RtfTest::filled(4, 3, Qt::green), "BMP").mid(14);
    // The dib bytes lack the 14-byte BMP file header cut off above, because \dibitmap data begins
    // at the info header.
    const auto other = RtfTest::read(RtfTest::document(
        RtfTest::pict("\\wmetafile8\\picw2540\\pich1270\\picwgoal600\\pichgoal300", QByteArray::fromHex("0100090000"))
        + RtfTest::pict("\\emfblip\\picwgoal450\\pichgoal450", QByteArray::fromHex("01000000"))
        + RtfTest::pict("\\dibitmap0\\picw4\\pich3\\picwgoal60\\pichgoal45", dib)));
    const QByteArray back = RtfWriter::write(*other).replace("\r\n", "");
    // With line breaks gone the data runs into the last number: \pichgoal300 followed by
    // 0100090000.
    QVERIFY2(back.contains("{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal600\\pichgoal3000100090000}"),
             back.constData());
    // The source group gave no \picw or \pich, and they are written as 0.
    QVERIFY2(back.contains("{\\pict\\emfblip\\picw0\\pich0\\picwgoal450\\pichgoal45001000000}"), back.constData());
    QVERIFY2(back.contains("{\\pict\\dibitmap0\\picw4\\pich3\\picwgoal60\\pichgoal45" + dib.toHex() + '}'),
             back.constData());
}

void tst_RtfWriter::fragment()
{
    Composer c;
    c.type(QStringLiteral("vor "));
    c.type(QStringLiteral("fett"), [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    c.type(QStringLiteral(" nach"));
    QTextCursor selection(&c.document);
    // "vor " fills positions 0 to 3, so 4 to 8 selects exactly "fett".
    selection.setPosition(4);
    selection.setPosition(8, QTextCursor::KeepAnchor);
    QCOMPARE(RtfWriter::write(selection.selection()),
             Header + "{\\colortbl ;}\r\n\\uc1\\pard\\b\\f0\\fs20 fett\\par\r\n}\r\n");
}

void tst_RtfWriter::detectedLinksWrittenAsBefore()
{
    Composer c;
    c.type(QStringLiteral("siehe www.example.de/x und"),
           [](QTextCharFormat &f) { f.setForeground(QColor(0, 128, 0)); });
    // Has to be taken before markLinks() changes the formats in the same document.
    const QByteArray before = RtfWriter::write(c.document);
    LinkDetector::markLinks(&c.document);
    const QTextCharFormat link = RtfTest::formatOf(c.document, QStringLiteral("example"));
    // Proves that the link really was marked and underlined; otherwise the comparison below would
    // pass without testing anything.
    QVERIFY(link.isAnchor());
    QVERIFY(link.fontUnderline());
    QCOMPARE(RtfWriter::write(c.document), before);
}

void tst_RtfWriter::roundTrip_data()
{
    QTest::addColumn<Build>("build");
    // Hands the function back unchanged. Rows using it capture by value, because they run in
    // roundTrip() when this function has already returned.
    auto style = [](std::function<void(QTextCharFormat &)> s) { return s; };
    QTest::newRow("plain") << Build([](Composer &c) { c.type(QStringLiteral("Hallo Welt")); });
    QTest::newRow("font and size") << Build([=](Composer &c) {
        c.type(QStringLiteral("Verdana 8.5"), style([](QTextCharFormat &f) {
                   f.setFontFamilies({QStringLiteral("Verdana")});
                   f.setFontPointSize(8.5);
               }))
            .type(QStringLiteral(" Comic 26"), style([](QTextCharFormat &f) {
                      f.setFontFamilies({QStringLiteral("Comic Sans MS")});
                      f.setFontPointSize(26);
                  }));
    });
    // Covers black set on purpose next to a run with no colour at all, and a red that returns
    // after other colours.
    QTest::newRow("colours") << Build([=](Composer &c) {
        c.type(QStringLiteral("rot"), style([](QTextCharFormat &f) { f.setForeground(QColor(255, 0, 0)); }))
            .type(QStringLiteral("schwarz"), style([](QTextCharFormat &f) { f.setForeground(QColor(0, 0, 0)); }))
            .type(QStringLiteral("ohne"))
            .type(QStringLiteral("grau"), style([](QTextCharFormat &f) { f.setForeground(QColor(84, 84, 84)); }))
            .type(QStringLiteral("rot"), style([](QTextCharFormat &f) { f.setForeground(QColor(255, 0, 0)); }));
    });
    // Neighbouring runs each have a different style, so the writer must switch the last one off as
    // well as the next one on.
    QTest::newRow("styles") << Build([=](Composer &c) {
        c.type(QStringLiteral("b"), style([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }))
            .type(QStringLiteral("i"), style([](QTextCharFormat &f) { f.setFontItalic(true); }))
            .type(QStringLiteral("u"), style([](QTextCharFormat &f) { f.setFontUnderline(true); }))
            .type(QStringLiteral("s"), style([](QTextCharFormat &f) { f.setFontStrikeOut(true); }))
            .type(QStringLiteral("alle"), style([](QTextCharFormat &f) {
                      f.setFontWeight(QFont::Bold);
                      f.setFontItalic(true);
                      f.setFontUnderline(true);
                      f.setFontStrikeOut(true);
                  }))
            .type(QStringLiteral("keiner"));
    });
    QTest::newRow("windows-1252 and unicode") << Build(
        [](Composer &c) { c.type(QStringLiteral("Grüße „zitat“ € ‰ Ω Привет 中文 \U0001F600 \u00a0\u00ad {\\}")); });
    QTest::newRow("paragraphs and lines") << Build([](Composer &c) {
        c.type(QStringLiteral("eins\u2028zwei\tdrei"));
        c.cursor.insertBlock();
        c.cursor.insertBlock();
        c.type(QStringLiteral("vier"));
    });
    QTest::newRow("alignment") << Build([](Composer &c) {
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.cursor.setBlockFormat(centred);
        c.type(QStringLiteral("mitte"));
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        c.cursor.insertBlock(right);
        c.type(QStringLiteral("rechts"));
        // The default format is passed explicitly because insertBlock() without one would keep the
        // right alignment of the block before.
        c.cursor.insertBlock(QTextBlockFormat());
        c.type(QStringLiteral("links"));
    });
    // Two pictures share one resource name, and the third is shown at half its size, 40 by 10
    // pixels as 20 by 5, so both sizes have to survive.
    QTest::newRow("pictures") << Build([](Composer &c) {
        c.type(QStringLiteral("a "))
            .picture(RtfTest::filled(25, 25, Qt::yellow), QSizeF(25, 25), QStringLiteral("s1"))
            .picture(RtfTest::filled(25, 25, Qt::yellow), QSizeF(25, 25), QStringLiteral("s1"))
            .type(QStringLiteral(" b "))
            .picture(RtfTest::filled(40, 10, Qt::red), QSizeF(20, 5), QStringLiteral("s2"))
            .type(QStringLiteral(" c"));
    });
    QTest::newRow("everything at once") << Build([=](Composer &c) {
        c.type(QStringLiteral("Hallo "), style([](QTextCharFormat &f) {
                   f.setFontFamilies({QStringLiteral("Tahoma")});
                   f.setFontPointSize(12);
                   f.setForeground(QColor(0, 0, 255));
                   f.setFontWeight(QFont::Bold);
               }))
            .picture(RtfTest::filled(8, 8, Qt::green), QSizeF(8, 8), QStringLiteral("p"))
            .type(QStringLiteral(" Grüße \u263a"), style([](QTextCharFormat &f) {
                      f.setFontItalic(true);
                      f.setFontStrikeOut(true);
                  }));
    });
}

void tst_RtfWriter::roundTrip()
{
    QFETCH(Build, build);
    Composer c;
    build(c);
    const QByteArray first = RtfWriter::write(c.document);
    const auto read = RtfTest::read(first);
    QCOMPARE(RtfTest::text(*read), RtfTest::text(c.document));
    QCOMPARE(DocumentJson::toJson(*read), DocumentJson::toJson(c.document)); // runs, formats, images
    // Equal bytes on the second write also catch changes that the JSON comparison may not show.
    QCOMPARE(RtfWriter::write(*read), first);
}

QTEST_MAIN(tst_RtfWriter)
#include "tst_rtfwriter.moc"
