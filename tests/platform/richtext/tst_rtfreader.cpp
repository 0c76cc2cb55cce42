// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/documentjson.h"
#include "platform/richtext/richtextproperties.h"
#include "platform/richtext/rtfpicture.h"
#include "platform/richtext/rtfreader.h"
#include "rtftestutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using RtfTest::document;
using RtfTest::read;

// Nearly every test takes the same path: a byte string, often wrapped by document() in the usual
// header, goes through RtfReader::insert() into a new QTextDocument, and the text, formats or
// images are read back with the RtfTest helpers. The tests share no state, so their order does not
// matter. Rows for new RTF words belong in readsText_data() or readsFormatting_data(), damaged or
// excessive input in the hostile and truncated tables.
class tst_RtfReader : public QObject
{
    Q_OBJECT
private slots:
    void isRtf_data();
    void isRtf();
    void readsText_data();
    void readsText();
    void readsFormatting_data();
    void readsFormatting();
    void paragraphAlignment();
    void defaultFontAndCodePage();
    void unspecifiedFormattingIsTheCursors();
    void insertsAtTheCursor();
    void plainTextFallback();
    void wireTextIsWindows1252();
    void pictures_data();
    void pictures();
    void pictureDecodedOnceForManyCopies();
    void largePictureKeptAtShownSize();
    void oversizedPictureDataShowsThePlaceholder();
    void nestedDocumentRendersInline();
    void hostileInput_data();
    void hostileInput();
    void truncatedInputKeepsWhatCameBefore_data();
    void truncatedInputKeepsWhatCameBefore();
    void jsonView();
};

void tst_RtfReader::isRtf_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("header") << QByteArray("{\\rtf1\\ansi x}") << true;
    // White space may come before the opening brace, but other text may not, as the "plain" row
    // shows.
    QTest::newRow("blanks before") << QByteArray(" \r\n\t{\\rtf1 x}") << true;
    QTest::newRow("no version") << QByteArray("{\\rtf x}") << true;
    QTest::newRow("plain") << QByteArray("Hallo {\\rtf1}") << false;
    QTest::newRow("brace only") << QByteArray("{\\rt") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_RtfReader::isRtf()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, rtf);
    QCOMPARE(RtfReader::isRtf(text), rtf);
}

void tst_RtfReader::readsText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    // The expected text is in the form of RtfTest::text(): "\n" between paragraphs and "\v" for
    // \line. That helper reads the blocks directly, because toPlainText() would turn the no-break
    // space of the "symbols" row into a plain blank.
    auto row = [](const char *name, const QByteArray &rtf, const QString &expected) {
        QTest::newRow(name) << rtf << expected;
    };
    row("rich-edit message", document("Hallo Welt"), QStringLiteral("Hallo Welt"));
    // document() adds a final \par of its own. A \par ends a paragraph, so the last one must not
    // leave an empty paragraph behind.
    row("paragraphs, last one adds no line", document("eins\\par zwei\\par\r\ndrei"),
        QStringLiteral("eins\nzwei\ndrei"));
    row("empty paragraph kept", document("eins\\par\\par zwei"), QStringLiteral("eins\n\nzwei"));
    row("line and tab", document("a\\line b\\tab c"), QStringLiteral("a\vb\tc"));
    row("raw line ends ignored", document("zu\r\nsam\nmen"), QStringLiteral("zusammen"));
    row("hex in 1252", document("Gr\\'fc\\'dfe \\'80 \\'84x\\'93"), QStringLiteral("Grüße € „x“"));
    row("hex upper case", document("\\'C4\\'D6"), QStringLiteral("ÄÖ"));
    row("symbols", document("a\\~b\\-c\\_d \\{x\\} \\\\"), QStringLiteral("a\u00a0b\u00adc\u2011d {x} \\"));
    row("character words", document("\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote"),
        QStringLiteral("—–•‘’“”"));
    row("unicode skips one fallback", document("\\u8364?x \\u-4064?y"), QStringLiteral("€x \uf020y"));
    row("unicode skips \\uc2 fallbacks", document("\\uc2\\u20013\\'a1\\'a1z"), QStringLiteral("中z"));
    row("unicode \\uc0 keeps following text", document("\\uc0\\u937 x"), QStringLiteral("Ωx"));
    // The \par is the one skipped fallback, so it starts no new paragraph.
    row("fallback counts a control word", document("\\u8364\\par x"), QStringLiteral("€x"));
    // Three characters are still to be skipped when the group closes; that count must not reach
    // into "abc".
    row("fallback ends with its group", document("{\\uc3\\u8364}abc"), QStringLiteral("€abc"));
    // -10179 and -8704 are the surrogates D83D and DE00, which together make U+1F600.
    row("astral as surrogates", document("\\u-10179?\\u-8704?!"), QStringLiteral("\U0001F600!"));
    // The character is dropped, but its fallback is skipped all the same.
    row("unicode zero ignored", document("a\\u0?b"), QStringLiteral("ab"));
    row("info and stylesheet skipped",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\title Titel}{\\author A}}"
        "\\f0 Text\\par}",
        QStringLiteral("Text"));
    // \* marks a group that a reader may skip if it does not know the word after it. The nested
    // group goes with it, while \shppict in the next row is known and its content shown.
    row("ignorable destination skipped", document("a{\\*\\unbekannt geheim {x}}b"), QStringLiteral("ab"));
    row("known ignorable shown", document("a{\\*\\shppict b}c"), QStringLiteral("abc"));
    row("field shows its result",
        document("{\\field{\\*\\fldinst{HYPERLINK \"http://x.de/\"}}{\\fldrslt{\\ul Seite}}}!"),
        QStringLiteral("Seite!"));
    row("unknown words ignored", document("a\\foo12 b\\zwatter\\x-3 c d"), QStringLiteral("abc d"));
    row("hidden text", document("a{\\v versteckt}b\\v c\\v0 d"), QStringLiteral("abd"));
    // The five bytes after the blank are {, }, } and two backslashes. Read as RTF, they would
    // close the document's group too early and lose the "b".
    row("bin skipped with braces inside", document("a\\bin5 {}}\\\\b"), QStringLiteral("ab"));
    row("bin without length", document("a\\bin b"), QStringLiteral("ab"));
    // A tab goes between two cells and a line end after a row. The last \cell of a row adds no
    // tab, so "A2" and an empty cell give a single one.
    row("table cells and rows", document("\\trowd A1\\cell B1\\cell\\row A2\\cell\\cell\\row Ende"),
        QStringLiteral("A1\tB1\nA2\t\nEnde"));
    row("text after the document ignored", "{\\rtf1 innen\\par}au\\par ssen", QStringLiteral("innen"));
    // A control word takes at most 32 letters. This one has 34, so "gh" is left over as text.
    row("long control word stops", document("\\abcdefghijklmnopqrstuvwxyzabcdefgh x"), QStringLiteral("gh x"));
    // The same byte c0 is À or А, depending on the font in use. For the Japanese font two escapes
    // in a row form one character, so bytes have to be collected before they are decoded.
    row("font table charset decides code page",
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}"
        "{\\f2\\fcharset161 Greek;}{\\f3\\fcharset128 MS Gothic;}}"
        "\\f0\\'c0 \\f1\\'c0\\'e1 \\f2\\'c1 \\f3\\'82\\'a0\\par}",
        QStringLiteral("À Аб Α あ"));
    row("ansicpg sets the document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\par}", QStringLiteral("А"));
    // In the old PC code page 81 and e1 are ü and ß; in Windows-1252 they would be something else.
    row("pc code page", "{\\rtf1\\pc \\'81\\'e1\\par}", QStringLiteral("üß"));
    row("mac code page", "{\\rtf1\\mac \\'8a\\par}", QStringLiteral("ä"));
    row("font code page by cpg", "{\\rtf1\\ansi{\\fonttbl{\\f0\\cpg1251 X;}}\\f0\\'c0\\par}", QStringLiteral("А"));
    // Carriage return and line feed after the backslash count as one paragraph end, not two.
    row("backslash before a line end is a paragraph", document("a\\\r\nb\\\nc"), QStringLiteral("a\nb\nc"));
    row("backslash before a tab is a tab", document("a\\\tb"), QStringLiteral("a\tb"));
    row("unknown code page falls back to 1252", "{\\rtf1\\ansi\\ansicpg4711 \\'c4\\par}", QStringLiteral("Ä"));
    // The names in the font table must not leak into the text, not even through their escapes.
    row("font name in hex and unicode", "{\\rtf1{\\fonttbl{\\f0 Caf\\'e9;}{\\f1\\u1052?S;}}\\f0 x\\par}",
        QStringLiteral("x"));
    // The literal is split because "\x1fb" would be read as one hex escape.
    row("control characters dropped",
        document(QByteArray("a\x01\x1f"
                            "b",
                            4)),
        QStringLiteral("ab"));
    row("no font table", "{\\rtf1 nackt\\par}", QStringLiteral("nackt"));
}

void tst_RtfReader::readsText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto doc = read(rtf);
    QCOMPARE(RtfTest::text(*doc), expected);
}

namespace {

// The character format a piece of text should have. Sizes are in points, not in the half points of
// \fs, and an invalid colour asks for no brush at all, which is different from black.
struct Expected
{
    QString family;
    double points = 0;
    QColor colour; // invalid: no colour of its own
    bool bold = false, italic = false, underline = false, strike = false;
    QColor background; // invalid: none
    int vertical = QTextCharFormat::AlignNormal;
};

}

// Test columns travel through QVariant, so the type is declared to the meta-type system. The macro
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Expected)

void tst_RtfReader::readsFormatting_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<Expected>("expected");
    auto row = [](const char *name, const QByteArray &body, const char *needle, Expected e) {
        QTest::newRow(name) << document(body) << QString::fromUtf8(needle) << e;
    };
    // document() sets \f0\fs20 ahead of the body, which is Arial at 20 half points, so 10 points.
    Expected base;
    base.family = QStringLiteral("Arial");
    base.points = 10;
    Expected e = base;
    row("defaults of the header", "plain", "plain", base);
    // Each variant starts again from base, so that settings of the row before don't carry over.
    e = base;
    e.bold = true;
    e.colour = QColor(255, 0, 0);
    // The colour table begins with an empty entry, so \cf1 is red and \cf2 green. \cf0 means no
    // colour of its own.
    row("rich-edit run", "\\cf1\\b rot fett\\cf0\\b0  normal", "rot fett", e);
    row("turned off again", "\\cf1\\b rot fett\\cf0\\b0  normal", "normal", base);
    e = base;
    e.italic = true;
    e.underline = true;
    e.strike = true;
    row("italic underline strike", "\\i\\ul\\strike alles\\i0\\ulnone\\strike0  nichts", "alles", e);
    row("all off", "\\i\\ul\\strike alles\\i0\\ulnone\\strike0  nichts", "nichts", base);
    e = base;
    e.underline = true;
    row("other underline kinds", "\\uldb doppelt", "doppelt", e);
    row("ul0 ends underline", "\\ul a\\ul0 b", "b", base);
    e = base;
    e.family = QStringLiteral("Tahoma");
    e.points = 14;
    row("font and size", "\\f1\\fs28 gross", "gross", e);
    e = base;
    e.points = 12;
    // The default is 24 half points.
    row("fs without number is 12 points", "\\fs b", "b", e);
    e = base;
    e.bold = true;
    // Closing the group takes back bold and colour together; the later \b brings back bold alone.
    row("group restores", "{\\b\\cf1 in} aus \\b fett", "fett", e);
    row("group end restores", "{\\b\\cf1 in} aus", "aus", base);
    e = base;
    e.colour = QColor(0, 128, 0);
    row("colour 2", "\\cf2 gruen", "gruen", e);
    // The table has entries 0 to 2. An index beyond them gives no colour, just like \cf0.
    row("colour past the table", "\\cf9 keine", "keine", base);
    e = base;
    e.background = QColor(255, 0, 0);
    row("highlight", "\\highlight1 markiert\\highlight0  nicht", "markiert", e);
    row("highlight off", "\\highlight1 markiert\\highlight0  nicht", "nicht", base);
    e = base;
    e.background = QColor(0, 128, 0);
    row("cb", "\\cb2 hinten", "hinten", e);
    e = base;
    e.vertical = QTextCharFormat::AlignSuperScript;
    row("super", "x\\super 2\\nosupersub y", "2", e);
    row("up", "x{\\up6 3} y", "3", e);
    e = base;
    e.vertical = QTextCharFormat::AlignSubScript;
    row("sub", "H\\sub 2\\nosupersub O", "2", e);
    // \f0\fs20 follow \plain, so this row does not depend on the font and size that \plain itself
    // leaves.
    row("plain resets characters", "\\b\\i\\cf1\\f1\\fs40 x\\plain\\f0\\fs20 schlicht", "schlicht", base);
    // formatOf() looks at the character at half the needle's length. For "A\t" that is index 1,
    // the tab, which must not take the bold of the cell after it.
    row("tab between cells has the ending cell's format", "A\\cell\\b B\\cell\\row", "A\t", base);
    e = base;
    e.bold = true;
    row("b1 and b0", "\\b1 an\\b0 aus", "an", e);
    row("b0", "\\b1 an\\b0 aus", "aus", base);
}

void tst_RtfReader::readsFormatting()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, needle);
    QFETCH(Expected, expected);
    const auto doc = read(rtf);
    const QTextCharFormat f = RtfTest::formatOf(*doc, needle);
    QVERIFY2(f.isValid(), qPrintable(RtfTest::text(*doc)));
    QCOMPARE(f.fontFamilies().toStringList().value(0), expected.family);
    QCOMPARE(f.fontPointSize(), expected.points);
    if (expected.colour.isValid())
        QCOMPARE(f.foreground().color(), expected.colour);
    else
        QCOMPARE(f.foreground().style(), Qt::NoBrush);
    // Heavier weights than Bold pass as bold too, since RTF knows just on and off.
    QCOMPARE(f.fontWeight() >= QFont::Bold, expected.bold);
    QCOMPARE(f.fontItalic(), expected.italic);
    QCOMPARE(f.fontUnderline(), expected.underline);
    QCOMPARE(f.fontStrikeOut(), expected.strike);
    if (expected.background.isValid())
        QCOMPARE(f.background().color(), expected.background);
    else
        QCOMPARE(f.background().style(), Qt::NoBrush);
    QCOMPARE(int(f.verticalAlignment()), expected.vertical);
}

void tst_RtfReader::defaultFontAndCodePage()
{
    // \deff names the font of text that names none; that font's \fcharset decides \'xx.
    const auto doc = read("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Garamond CE;}}"
                          "ohne \\'b9 {\\f0 mit \\'b9}\\par}");
    // Charset 238 stands for code page 1250, where b9 is ą. \f0 names no charset, so the
    // document's own code page applies, where b9 is ¹.
    QCOMPARE(RtfTest::text(*doc), QStringLiteral("ohne ą mit ¹"));
    QCOMPARE(RtfTest::formatOf(*doc, QStringLiteral("ohne")).fontFamilies().toStringList(), QStringList{"Garamond CE"});
    QCOMPARE(RtfTest::formatOf(*doc, QStringLiteral("mit")).fontFamilies().toStringList(), QStringList{"Arial"});
}

void tst_RtfReader::paragraphAlignment()
{
    // The alignment in force at the end of the paragraph counts. In the last one \ql ends with its
    // group, so \qj holds for the whole line. "links" has just \pard before it, which takes back
    // the \qr.
    const auto doc = read(document("\\qc mitte\\par\\pard\\qr rechts\\par\\pard links\\par\\qj{\\ql x} block"));
    QStringList found;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        found << b.text() + u'=' + QString::number(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
    QCOMPARE(found,
             (QStringList{"mitte=" + QString::number(Qt::AlignHCenter), "rechts=" + QString::number(Qt::AlignRight),
                          "links=" + QString::number(Qt::AlignLeft), "x block=" + QString::number(Qt::AlignJustify)}));
}

void tst_RtfReader::unspecifiedFormattingIsTheCursors()
{
    // A private message's body: the transcript sets italic and black, the RTF says
    // nothing about italic, so it stays italic.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat f;
    f.setFontItalic(true);
    f.setForeground(Qt::black);
    // The cursor stands in a link. Font and colour are inherited from its format, but the link is
    // not, or the inserted text would become part of it.
    f.setAnchor(true);
    f.setAnchorHref(QStringLiteral("http://alt.example/"));
    cursor.setCharFormat(f);
    RtfReader::insert(cursor, QByteArrayView(document("\\cf1 rot\\cf0  schwarz")));
    const QTextCharFormat red = RtfTest::formatOf(doc, QStringLiteral("rot"));
    QVERIFY(red.fontItalic());
    QCOMPARE(red.foreground().color(), QColor(255, 0, 0));
    QVERIFY(!red.isAnchor());
    const QTextCharFormat black = RtfTest::formatOf(doc, QStringLiteral("schwarz"));
    QVERIFY(black.fontItalic());
    // \cf0 leads back to the cursor's colour, not to text without any colour.
    QCOMPARE(black.foreground().color(), QColor(Qt::black));
}

void tst_RtfReader::insertsAtTheCursor()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("vorher nachher"));
    // Position 7 is behind "vorher ".
    cursor.setPosition(7);
    RtfReader::insert(cursor, QByteArrayView(document("\\b eins\\par zwei ")));
    // "eins" has 4 characters, the paragraph end counts as 1 and "zwei " has 5, which makes 10.
    // The cursor ends behind the inserted text.
    QCOMPARE(cursor.position(), 7 + 10);
    // As the final \par opens no paragraph, "nachher" goes on in the same line as "zwei".
    QCOMPARE(RtfTest::text(doc), QStringLiteral("vorher eins\nzwei nachher"));
    QVERIFY(RtfTest::formatOf(doc, QStringLiteral("zwei")).fontWeight() >= QFont::Bold);
    // The format of the inserted text must not spill over to what follows it.
    QVERIFY(RtfTest::formatOf(doc, QStringLiteral("nachher")).fontWeight() < QFont::Bold);
}

void tst_RtfReader::plainTextFallback()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setForeground(QColor(84, 84, 84));
    cursor.setCharFormat(f);
    // The text does not begin with {\rtf, so braces and \b are shown as they are. The length of 25
    // is given because the data holds a zero byte, and the literal is split so that "e" is not
    // read as part of \xdf.
    RtfReader::insert(cursor, QByteArrayView("kein {\\b RTF}\r\nGr\xfc\xdf"
                                             "e\0\x01\r\tx",
                                             25));
    // \r\n is one line end and a lone \r is one as well. The tab stays, while the zero byte and
    // \x01 are dropped.
    QCOMPARE(RtfTest::text(doc), QStringLiteral("kein {\\b RTF}\nGrüße\n\tx"));
    const QTextCharFormat shown = RtfTest::formatOf(doc, QStringLiteral("RTF"));
    QVERIFY(shown.fontWeight() >= QFont::Bold);
    QCOMPARE(shown.foreground().color(), QColor(84, 84, 84));
}

void tst_RtfReader::wireTextIsWindows1252()
{
    // The wire decodes bytes to characters one to one; the reader gets the bytes back.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    // ß and € stand here as characters, ü as an escape. In Windows-1252 they are the bytes df, 80
    // and fc, and all three have to come out right.
    RtfReader::insert(cursor, QStringLiteral("{\\rtf1\\ansi Gr\\'fc\u00dfe \u20ac\\par}"));
    QCOMPARE(RtfTest::text(doc), QStringLiteral("Grüße €"));
}

void tst_RtfReader::pictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("pixels");       // of the decoded picture; empty for the placeholder
    QTest::addColumn<bool>("keepsOriginal"); // the picture's bytes go along for the writer

    const QByteArray png = RtfTest::png(8, 6);
    const QByteArray jpeg = RtfTest::encoded(RtfTest::filled(10, 8, Qt::blue), "JPEG");
    // The BMP file header of 14 bytes is cut off, because \dibitmap carries the data without it.
    const QByteArray dib = RtfTest::encoded(RtfTest::filled(4, 3, Qt::green), "BMP").mid(14);
    // The lost file header also held the offset of the pixels. With a palette in between, that
    // offset has to be worked out from the rest, so this picture covers a case the plain one does
    // not.
    QImage indexed(5, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 255), qRgb(255, 255, 0)});
    indexed.fill(1);
    const QByteArray paletteDib = RtfTest::encoded(indexed, "BMP").mid(14);
    // A default QSize is empty, which pictures() takes as a sign to expect the placeholder.
    const QSize none;
    auto row = [](const char *name, const QByteArray &pict, QSize shown, QSize pixels, bool keepsOriginal) {
        QTest::newRow(name) << document("vor " + pict + " nach") << shown << pixels << keepsOriginal;
    };
    // Goal sizes are in twips, 15 to a pixel: 240 / 15 = 16 and 180 / 15 = 12. The decoded picture
    // keeps its own 8 x 6 pixels.
    row("png at its goal size", RtfTest::pict("\\pngblip\\picw8\\pich6\\picwgoal240\\pichgoal180", png), QSize(16, 12),
        QSize(8, 6), true);
    row("png without goal", RtfTest::pict("\\pngblip\\picw8\\pich6", png), QSize(8, 6), QSize(8, 6), true);
    row("png without any size", RtfTest::pict("\\pngblip", png), QSize(8, 6), QSize(8, 6), true);
    // Scaling is in percent and applies after the goal size: 120 / 15 = 8, half of it is 4; 90 /
    // 15 = 6, doubled is 12.
    row("png scaled", RtfTest::pict("\\pngblip\\picscalex50\\picscaley200\\picwgoal120\\pichgoal90", png), QSize(4, 12),
        QSize(8, 6), true);
    row("jpeg at its goal size", RtfTest::pict("\\jpegblip\\picw10\\pich8\\picwgoal300\\pichgoal240", jpeg),
        QSize(20, 16), QSize(10, 8), true);
    // After \bin come the number of bytes, one blank and then the raw data without any hex.
    row("png in binary",
        "{\\pict\\pngblip\\picwgoal120\\pichgoal90\\bin" + QByteArray::number(png.size()) + ' ' + png + '}',
        QSize(8, 6), QSize(8, 6), true);
    row("hex split over lines", "{\\pict\\pngblip\\picwgoal120\\pichgoal90\r\n" + png.toHex().insert(10, "\r\n") + "}",
        QSize(8, 6), QSize(8, 6), true);
    row("dibitmap", RtfTest::pict("\\dibitmap0\\picw4\\pich3\\picwgoal60\\pichgoal45", dib), QSize(4, 3), QSize(4, 3),
        true);
    row("dibitmap with a palette", RtfTest::pict("\\dibitmap0\\picw5\\pich2", paletteDib), QSize(5, 2), QSize(5, 2),
        true);
    // Data that can't be decoded still takes the room it asked for: 75 / 15 = 5 by 30 / 15 = 2.
    row("dibitmap broken", RtfTest::pict("\\dibitmap0\\picwgoal75\\pichgoal30", "\x28\0\0\0\xff\xff"), QSize(5, 2),
        none, true);
    row("wmetafile placeholder at goal size",
        RtfTest::pict("\\wmetafile8\\picw2540\\pich1270\\picwgoal600\\pichgoal300", "0100090000"), QSize(40, 20), none,
        true);
    // Without a goal size, \picw and \pich of a metafile are hundredths of a millimetre, not
    // pixels: 2540 is one inch, so 96 pixels, and 1270 is half of that.
    row("wmetafile placeholder from hundredths of a millimetre",
        RtfTest::pict("\\wmetafile8\\picw2540\\pich1270", "0100"), QSize(96, 48), none, true);
    row("emf placeholder", RtfTest::pict("\\emfblip\\picwgoal450\\pichgoal450", "01000000"), QSize(30, 30), none, true);
    row("unknown kind placeholder", RtfTest::pict("\\macpict\\picwgoal150\\pichgoal150", "00ff"), QSize(10, 10), none,
        true);
    // No word says what the data is, so it is not kept. An unknown kind, as in the row before,
    // does keep its bytes.
    row("no kind at all", RtfTest::pict("\\picwgoal150\\pichgoal150", "00ff"), QSize(10, 10), none, false);
    row("broken png placeholder keeps bytes", RtfTest::pict("\\pngblip\\picwgoal150\\pichgoal150", "89504e47"),
        QSize(10, 10), none, true);
    // With no size to go by, the placeholder is 32 x 32.
    row("placeholder without size", RtfTest::pict("\\wmetafile8", "00"), QSize(32, 32), none, true);
    // Each side is limited by itself, so the height stays at 90 / 15 = 6 and the proportions are
    // not kept.
    row("goal size limited", RtfTest::pict("\\pngblip\\picwgoal999999999\\pichgoal90", png),
        QSize(RtfPicture::MaxShownSide, 6), QSize(8, 6), true);
    // The width falls back to \picw8, while the height still comes from its valid goal, 90 / 15 =
    // 6.
    row("negative goal ignored", RtfTest::pict("\\pngblip\\picw8\\pich6\\picwgoal-50\\pichgoal90", png), QSize(8, 6),
        QSize(8, 6), true);
    // The same picture comes twice, in a newer and an older form. \nonshppict has to be skipped,
    // or pictures() would find two images.
    row("in an ignorable shppict",
        "{\\*\\shppict" + RtfTest::pict("\\pngblip\\picwgoal120\\pichgoal90", png) + "}{\\nonshppict"
            + RtfTest::pict("\\wmetafile8\\picwgoal120\\pichgoal90", "00") + "}",
        QSize(8, 6), QSize(8, 6), true);
}

void tst_RtfReader::pictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QSize, shown);
    QFETCH(QSize, pixels);
    QFETCH(bool, keepsOriginal);
    const auto doc = read(rtf);
    // U+FFFC is the character Qt puts in the text for an inline object, so this also shows that no
    // hex digits ended up in the text.
    QCOMPARE(doc->toPlainText(), QStringLiteral("vor \ufffc nach"));
    const auto found = RtfTest::images(*doc);
    QCOMPARE(found.size(), size_t(1));
    const QTextImageFormat image = found.front();
    QCOMPARE(QSize(qRound(image.width()), qRound(image.height())), shown);
    const QImage resource = RtfTest::resourceImage(*doc, image);
    // The placeholder needs an image resource in the document as well, so this holds for every
    // row.
    QVERIFY(!resource.isNull());
    if (pixels.isEmpty()) {
        QCOMPARE(image.name(), RtfPicture::placeholderName());
    } else {
        QVERIFY(image.name() != RtfPicture::placeholderName());
        QCOMPARE(resource.size(), pixels);
    }
    // Which property holds the bytes depends on the kind of picture. Joining them lets one check
    // serve every kind.
    const QByteArray original = image.property(RichTextProperty::OriginalPng).toByteArray()
                                + image.property(RichTextProperty::OriginalJpeg).toByteArray()
                                + image.property(RichTextProperty::OriginalPictureData).toByteArray();
    QCOMPARE(!original.isEmpty(), keepsOriginal);
    // Hex data is searched with the line ends taken out, for the row that splits it. Binary data
    // is searched in the untouched input, because a PNG signature itself contains \r\n.
    if (keepsOriginal)
        QVERIFY(QByteArray(rtf).replace("\r\n", "").contains(original.toHex()) || rtf.contains(original));
    QVERIFY(RtfTest::formatOf(*doc, QStringLiteral("nach")).isValid());
}

void tst_RtfReader::pictureDecodedOnceForManyCopies()
{
    // 375 twips are 25 pixels, the picture's own size, so no scaling comes into play.
    const QByteArray one = RtfTest::pict("\\pngblip\\picwgoal375\\pichgoal375", RtfTest::png(25, 25, Qt::yellow));
    const auto doc = read(document(one.repeated(50)));
    const auto found = RtfTest::images(*doc);
    QCOMPARE(found.size(), size_t(50));
    // The name is the key of the image resource, so equal names mean that the 50 copies share one
    // decoded image.
    for (const QTextImageFormat &f : found)
        QCOMPARE(f.name(), found.front().name());
    QCOMPARE(RtfTest::resourceImage(*doc, found.front()).pixel(3, 3), QColor(Qt::yellow).rgb());
}

void tst_RtfReader::largePictureKeptAtShownSize()
{
    const QByteArray big = RtfTest::png(400, 300, Qt::cyan);
    const auto doc = read(document(RtfTest::pict("\\pngblip\\picw400\\pich300\\picwgoal300\\pichgoal225", big)
                                   + RtfTest::pict("\\pngblip\\picw400\\pich300", big)));
    const auto found = RtfTest::images(*doc);
    QCOMPARE(found.size(), size_t(2));
    // 300 / 15 = 20 and 225 / 15 = 15. The resource is scaled down to that size, whereas the small
    // picture of the "png scaled" row keeps its pixels.
    QCOMPARE(RtfTest::resourceImage(*doc, found[0]).size(), QSize(20, 15));
    QCOMPARE(RtfTest::resourceImage(*doc, found[0]).pixel(10, 7), QColor(Qt::cyan).rgb());
    // The writer gets the full data, so scaling for display loses nothing.
    QCOMPARE(found[0].property(RichTextProperty::OriginalPng).toByteArray(), big);
    // The same data shown at its own size is a picture of its own.
    QVERIFY(found[1].name() != found[0].name());
    QCOMPARE(RtfTest::resourceImage(*doc, found[1]).size(), QSize(400, 300));
}

void tst_RtfReader::oversizedPictureDataShowsThePlaceholder()
{
    // Past 16 MB a picture's data is dropped as it arrives, in hex or binary form.
    const QByteArray big(16 * 1024 * 1024 + 1, '\x01');
    // One byte past the limit, once as \bin and once as hex. The letters around the pictures show
    // that reading goes on at the right place after the dropped data.
    const auto doc = read(document("a{\\pict\\pngblip\\picwgoal150\\pichgoal150\\bin" + QByteArray::number(big.size())
                                   + ' ' + big + "}b{\\pict\\pngblip\\picwgoal150\\pichgoal150 " + big.toHex() + "}c"));
    QCOMPARE(doc->toPlainText(), QStringLiteral("a\ufffcb\ufffcc"));
    for (const QTextImageFormat &f : RtfTest::images(*doc)) {
        QCOMPARE(f.name(), RtfPicture::placeholderName());
        // Broken data below the limit does keep its bytes, as a row in pictures_data() shows.
        // Their absence here is what tells that they were dropped.
        QVERIFY(!f.hasProperty(RichTextProperty::OriginalPng));
        QCOMPARE(qRound(f.width()), 10);
    }
}

void tst_RtfReader::nestedDocumentRendersInline()
{
    // An emoticon: a complete document of its own, spliced into the message's text.
    const QByteArray smilie =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Courier New;}}"
        "{\\colortbl ;\\red0\\green0\\blue255;}\\uc1\\pard\\cf1\\f0\\fs40 "
        + RtfTest::pict("\\pngblip\\picw25\\pich25\\picwgoal375\\pichgoal375", RtfTest::png(25, 25)) + "\\par\r\n}\r\n";
    // The inner document has its own \f0, a colour table with a single colour and \fs40. The outer
    // text uses \cf2 and \f1, so it would lose its colour or font if the inner tables replaced the
    // outer ones.
    const auto doc = read(document("\\cf2\\b\\f1 Hallo " + smilie + " du\\b0  da"));
    // The inner final \par must not break the line.
    QCOMPARE(RtfTest::text(*doc), QStringLiteral("Hallo \ufffc du da"));
    const auto found = RtfTest::images(*doc);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(qRound(found.front().width()), 25);
    // After the inner group everything is as before it: Tahoma, green, bold and 10 points.
    const QTextCharFormat after = RtfTest::formatOf(*doc, QStringLiteral(" du"));
    QCOMPARE(after.fontFamilies().toStringList().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(after.foreground().color(), QColor(0, 128, 0));
    QVERIFY(after.fontWeight() >= QFont::Bold);
    QCOMPARE(after.fontPointSize(), 10.0);
    QVERIFY(RtfTest::formatOf(*doc, QStringLiteral("da")).fontWeight() < QFont::Bold);
}

// Each row should finish in reasonable time and memory. mustShow is text that has to survive, and
// maxCharacters limits how much the input may blow up the document.
void tst_RtfReader::hostileInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("mustShow");
    QTest::addColumn<int>("maxCharacters");

    // Reading with one recursive call per brace could run out of stack here. Whether "tief"
    // appears is left open; the text before it has to.
    QTest::newRow("deep nesting") << document("vor" + QByteArray(200000, '{') + "tief" + QByteArray(200000, '}')
                                              + "nach")
                                  << QStringLiteral("vor") << 100;
    // Even if groups beyond some depth are not stored, their closing braces have to be counted, or
    // the text after them would be lost.
    QTest::newRow("deep nesting shows what follows")
        << document(QByteArray(100000, '{') + QByteArray(100000, '}') + "nach") << QStringLiteral("nach") << 100;
    // One x for each of the 5000 documents plus "vor" and "nach" makes 5007 characters, so 6000
    // leaves some room.
    QTest::newRow("nested documents") << document("vor" + QByteArray("{\\rtf1 x").repeated(5000) + QByteArray(5000, '}')
                                                  + "nach")
                                      << QStringLiteral("nach") << 6000;
    // The count is the largest signed 32-bit number, so adding it to a position held in an int
    // would overflow.
    QTest::newRow("bin longer than the input") << document("vor\\bin2147483647 abc") << QStringLiteral("vor") << 10;
    // A negative count must not move the reading position backwards.
    QTest::newRow("bin negative") << document("vor\\bin-5 nach") << QStringLiteral("nach") << 20;
    // The three numbers lie outside the range of a 32-bit int, above it and below it.
    QTest::newRow("huge numbers") << document("\\fs99999999999999999999\\cf4294967297\\f-2147483649 zahl")
                                  << QStringLiteral("zahl") << 20;
    // The skip count has to be limited: "q" is the 17th letter, so at most 16 characters may go
    // missing.
    QTest::newRow("huge unicode skip") << document("\\uc2147483647\\u8364 abcdefghijklmnopqrstuvwxyz")
                                       << QStringLiteral("qrstuvwxyz") << 40;
    QByteArray fonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 20000; ++i)
        fonts += "{\\f" + QByteArray::number(i) + " Font" + QByteArray::number(i) + ";}";
    QTest::newRow("huge font table") << fonts + "}\\f19999 text\\par}" << QStringLiteral("text") << 10;
    // The entries count from 0, so \cf49999 is the last of the 50000.
    QTest::newRow("huge colour table") << "{\\rtf1{\\colortbl" + QByteArray("\\red1\\green2\\blue3;").repeated(50000)
                                              + "}\\cf49999 bunt\\par}"
                                       << QStringLiteral("bunt") << 10;
    QTest::newRow("long font name") << "{\\rtf1{\\fonttbl{\\f0 " + QByteArray(100000, 'x') + ";}}\\f0 lang\\par}"
                                    << QStringLiteral("lang") << 10;
    QTest::newRow("picture claims a huge size") << document(
        "vor" + RtfTest::pict("\\pngblip\\picw100000000\\pich100000000\\picwgoal-1", RtfTest::png(2, 2)) + "nach")
                                                << QStringLiteral("nach") << 20;
    // A PNG whose header says 30000 x 30000: never decoded, shown as the placeholder.
    QByteArray bomb = RtfTest::png(1, 1);
    // Width and height are the 8 bytes from offset 16 on, after the signature of 8 bytes, the
    // chunk length of 4 and the chunk name of 4.
    bomb.replace(16, 8, QByteArray::fromHex("0000753000007530"));
    QTest::newRow("png header claims huge dimensions")
        << document("vor" + RtfTest::pict("\\pngblip", bomb) + "nach") << QStringLiteral("nach") << 20;
    // Each \cell may give a tab, so the limit is their number plus a little room for "ende".
    QTest::newRow("many cells") << document(QByteArray("\\cell").repeated(100000) + " ende") << QStringLiteral("ende")
                                << 100010;
    QTest::newRow("only braces") << QByteArray("{\\rtf1") + QByteArray(50000, '}') << QString() << 0;
    // The first closing brace ends the document. The others and the "x" come after it and are
    // ignored.
    QTest::newRow("stray closing brace first") << QByteArray("{\\rtf1}}}x") << QString() << 0;
    // Zero bytes are dropped both raw and as \'00. The length of 9 is needed because the literal
    // would otherwise end at the first one.
    QTest::newRow("nul bytes") << document(QByteArray("a\0b\0\\'00c", 9)) << QStringLiteral("abc") << 10;
}

void tst_RtfReader::hostileInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, mustShow);
    QFETCH(int, maxCharacters);
    const auto doc = read(rtf);
    const QString text = doc->toPlainText();
    // The message is cut to 200 characters, since some rows can produce very long text.
    QVERIFY2(text.contains(mustShow), qPrintable(text.left(200)));
    QVERIFY2(text.size() <= maxCharacters, qPrintable(QString::number(text.size())));
}

void tst_RtfReader::truncatedInputKeepsWhatCameBefore_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    const QByteArray whole = document(
        "\\b Hallo\\b0  {\\i du} " + RtfTest::pict("\\pngblip\\picwgoal30\\pichgoal30", RtfTest::png(2, 2)) + " Welt");
    // \pngblip and \picwgoal30 take 19 bytes, so the cut falls just behind the next backslash,
    // before the picture's data has begun. The unfinished picture still gets its place in the
    // text.
    const qsizetype inPicture = whole.indexOf("\\pngblip") + 20;
    QTest::newRow("inside a picture") << whole.left(inPicture) << QStringLiteral("Hallo du \ufffc");
    // What is left is \b without its 0. As no text follows, it makes no difference that this means
    // bold on.
    QTest::newRow("inside a control word") << whole.left(whole.indexOf("\\b0") + 2) << QStringLiteral("Hallo");
    QTest::newRow("after a backslash") << whole.left(whole.indexOf("\\b0") + 1) << QStringLiteral("Hallo");
    // One hex digit is not enough for a byte, so nothing is shown for it.
    QTest::newRow("inside a hex escape") << document("Gr\\'f").left(document("Gr\\'f").indexOf("\\'f") + 3)
                                         << QStringLiteral("Gr");
    // The cut comes before the first text, so the document stays empty, without the font name read
    // so far.
    QTest::newRow("inside the font table") << whole.left(whole.indexOf("Tahoma")) << QString();
    QTest::newRow("before the closing brace")
        << whole.left(whole.lastIndexOf('}')) << QStringLiteral("Hallo du \ufffc Welt");
}

void tst_RtfReader::truncatedInputKeepsWhatCameBefore()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto doc = read(rtf);
    QCOMPARE(doc->toPlainText(), expected);
}

void tst_RtfReader::jsonView()
{
    // \plain ends the formats of "A", so the paragraph splits into two runs. The picture stands in
    // a second paragraph, closed by the \par from document().
    const auto doc = read(document("\\cf1\\b\\i\\ul\\strike\\f1\\fs28 A\\plain\\f0\\fs20  B\\par "
                                   + RtfTest::pict("\\pngblip\\picwgoal240\\pichgoal180", RtfTest::png(8, 6))));
    const QJsonObject json = QJsonDocument::fromJson(DocumentJson::toJson(*doc)).object();
    const QJsonArray paragraphs = json.value(QStringLiteral("paragraphs")).toArray();
    QCOMPARE(paragraphs.size(), 2);
    const QJsonArray first = paragraphs.at(0).toObject().value(QStringLiteral("runs")).toArray();
    QCOMPARE(first.size(), 2);
    const QJsonObject a = first.at(0).toObject();
    QCOMPARE(a.value(QStringLiteral("text")).toString(), QStringLiteral("A"));
    QCOMPARE(a.value(QStringLiteral("font")).toString(), QStringLiteral("Tahoma"));
    QCOMPARE(a.value(QStringLiteral("size")).toDouble(), 14.0);
    QCOMPARE(a.value(QStringLiteral("colour")).toString(), QStringLiteral("#ff0000"));
    for (const char *flag : {"bold", "italic", "underline", "strike"})
        QVERIFY2(a.value(QLatin1String(flag)).toBool(), flag);
    const QJsonObject b = first.at(1).toObject();
    // One blank ends \fs20 and the second belongs to the text.
    QCOMPARE(b.value(QStringLiteral("text")).toString(), QStringLiteral(" B"));
    // Text without a colour of its own is given as black.
    QCOMPARE(b.value(QStringLiteral("colour")).toString(), QStringLiteral("#000000"));
    QVERIFY(!b.value(QStringLiteral("bold")).toBool());
    const QJsonArray second = paragraphs.at(1).toObject().value(QStringLiteral("runs")).toArray();
    QCOMPARE(second.size(), 1);
    const QJsonObject image = second.at(0).toObject().value(QStringLiteral("image")).toObject();
    // Width and height are the shown size, 240 / 15 = 16 by 180 / 15 = 12, not the 8 x 6 pixels of
    // the PNG.
    QCOMPARE(image.value(QStringLiteral("width")).toInt(), 16);
    QCOMPARE(image.value(QStringLiteral("height")).toInt(), 12);
}

QTEST_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
