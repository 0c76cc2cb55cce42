// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richtext/linkdetector.h"
#include "platform/richtext/richtextproperties.h"
#include "rtftestutil.h"

#include <QtTest>

namespace {

// Each link as "text=href", in document order.
QStringList links(const QTextDocument &document)
{
    // The result follows block order and, within a block, fragment order, so tests can compare it
    // with a fixed list.
    QStringList found;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // A fragment is a run of characters with one format, so a link that crosses a format
        // change gives one entry for each piece, every piece with the full href.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                found << it.fragment().text() + u'=' + f.anchorHref();
        }
    }
    return found;
}

}

// Each test fills a fresh QTextDocument, runs LinkDetector::markLinks over it and reads the
// outcome back through links() or RtfTest::formatOf(). Qt Test calls a slot ending in _data first
// and then runs its partner once per row, so the column names there have to match the QFETCH
// names.
class tst_LinkDetector : public QObject
{
    Q_OBJECT
private slots:
    void detects_data();
    void detects();
    void linkStyleAndWhatItHadBefore();
    void scansFromPosition();
    void markingTwiceChangesNothing();
    void isWebAddress_data();
    void isWebAddress();
};

void tst_LinkDetector::detects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The literals are UTF-8, which the umlaut row needs. An empty expected list means that
    // nothing in the text may become a link.
    auto row = [](const char *name, const char *text, QStringList expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << expected;
    };
    row("http", "siehe http://example.com/a?b=1&c=2#x dort",
        {"http://example.com/a?b=1&c=2#x=http://example.com/a?b=1&c=2#x"});
    row("https", "https://example.org", {"https://example.org=https://example.org"});
    row("ftp", "ftp://files.example.net/pub/", {"ftp://files.example.net/pub/=ftp://files.example.net/pub/"});
    row("mailto", "schreib an mailto:anna@example.de bitte", {"mailto:anna@example.de=mailto:anna@example.de"});
    row("www gets http", "www.zwatter.de/seite", {"www.zwatter.de/seite=http://www.zwatter.de/seite"});
    row("scheme case kept", "HTTP://EXAMPLE.COM", {"HTTP://EXAMPLE.COM=HTTP://EXAMPLE.COM"});
    row("upper case www", "WWW.EXAMPLE.DE", {"WWW.EXAMPLE.DE=http://WWW.EXAMPLE.DE"});
    row("sentence end not part", "Geh auf www.example.de.", {"www.example.de=http://www.example.de"});
    row("comma and bang", "http://a.de/x, http://b.de/y!",
        {"http://a.de/x=http://a.de/x", "http://b.de/y=http://b.de/y"});
    row("parentheses", "(siehe http://de.wiki.org/Foo_(Bar)) und (www.x.de)",
        {"http://de.wiki.org/Foo_(Bar)=http://de.wiki.org/Foo_(Bar)", "www.x.de=http://www.x.de"});
    row("ends at quote and angle", "\"http://q.de\" <http://r.de>",
        {"http://q.de=http://q.de", "http://r.de=http://r.de"});
    row("two in one line", "www.a.de und www.b.de", {"www.a.de=http://www.a.de", "www.b.de=http://www.b.de"});
    row("umlaut host", "http://müller.de/ä", {"http://müller.de/ä=http://müller.de/ä"});
    row("bare prefixes", "http:// und www. und mailto: sind nichts", {});
    // Once the trailing punctuation is taken off, nothing is left behind the prefix, so there is
    // no link.
    row("bare prefixes before punctuation", "siehe http://. und (www.) oder mailto:!", {});
    row("no other schemes", "file:///etc/passwd javascript:alert(1) news:x telnet://h", {});
    row("plain words", "example.com oder anna@example.de", {});
    // A prefix counts at the start of a word, not in the middle of one.
    row("www inside a word", "awww.example.de", {});
    row("scheme inside a word", "xhttp://example.de", {});
    row("stops at tab", "http://a.de\tweiter", {"http://a.de=http://a.de"});
}

void tst_LinkDetector::detects()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    QTextCursor(&doc).insertText(text);
    LinkDetector::markLinks(&doc);
    QCOMPARE(links(doc), expected);
    // Marking may change formats but not a single character of the text.
    QCOMPARE(doc.toPlainText(), text);
}

void tst_LinkDetector::linkStyleAndWhatItHadBefore()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat green;
    green.setForeground(QColor(0, 128, 0));
    green.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Link: www.ex"), green);
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    cursor.insertText(QStringLiteral("ample.de und"), underlined);
    LinkDetector::markLinks(&doc);
    QCOMPARE(links(doc), (QStringList{"www.ex=http://www.example.de", "ample.de=http://www.example.de"}));

    const QTextCharFormat first = RtfTest::formatOf(doc, QStringLiteral("www.ex"));
    // The link look, blue and underlined, is laid over the old format: the bold weight stays, and
    // the old underline and colour are kept in properties of their own.
    QVERIFY(first.fontUnderline());
    QCOMPARE(first.foreground().color(), QColor(0, 0, 255));
    QVERIFY(first.fontWeight() >= QFont::Bold);
    QVERIFY(first.boolProperty(RichTextProperty::DetectedLink));
    QVERIFY(!first.boolProperty(RichTextProperty::UnderlineBeforeLink));
    QCOMPARE(qvariant_cast<QBrush>(first.property(RichTextProperty::ForegroundBeforeLink)).color(), QColor(0, 128, 0));

    const QTextCharFormat second = RtfTest::formatOf(doc, QStringLiteral("ample"));
    QVERIFY(second.boolProperty(RichTextProperty::UnderlineBeforeLink));
    // This piece had no colour of its own, and that reads back as a brush without a style, not as
    // black.
    QCOMPARE(qvariant_cast<QBrush>(second.property(RichTextProperty::ForegroundBeforeLink)).style(), Qt::NoBrush);
    QVERIFY(!RtfTest::formatOf(doc, QStringLiteral("und")).isAnchor());
}

void tst_LinkDetector::scansFromPosition()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("alt www.alt.de"));
    cursor.insertBlock();
    const int start = cursor.position();
    cursor.insertText(QStringLiteral("neu www.neu.de"));
    cursor.insertBlock();
    cursor.insertImage(QStringLiteral("bild"));
    cursor.insertText(QStringLiteral("http://nach.bild.de"));
    LinkDetector::markLinks(&doc, start);
    QCOMPARE(links(doc), (QStringList{"www.neu.de=http://www.neu.de", "http://nach.bild.de=http://nach.bild.de"}));
    LinkDetector::markLinks(&doc, 1000000); // past the end: nothing, no crash
    // A null document is accepted, and the start position may be left out.
    LinkDetector::markLinks(nullptr);
}

void tst_LinkDetector::markingTwiceChangesNothing()
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("a www.a.de b http://b.de"));
    LinkDetector::markLinks(&doc);
    const QStringList once = links(doc);
    const QTextCharFormat before = RtfTest::formatOf(doc, QStringLiteral("www.a.de"));
    LinkDetector::markLinks(&doc);
    QCOMPARE(links(doc), once);
    // Whole formats are compared, with the properties for the look before the link. A second pass
    // that took the link's own blue and underline for the earlier look would show up here.
    QCOMPARE(RtfTest::formatOf(doc, QStringLiteral("www.a.de")), before);
}

void tst_LinkDetector::isWebAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("web");
    QTest::newRow("http") << QStringLiteral("http://a.de") << true;
    QTest::newRow("https upper") << QStringLiteral("HTTPS://A.DE") << true;
    QTest::newRow("ftp") << QStringLiteral("ftp://a.de") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@b.de") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("relative") << QStringLiteral("www.a.de") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_LinkDetector::isWebAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, web);
    QCOMPARE(LinkDetector::isWebAddress(url), web);
}

QTEST_MAIN(tst_LinkDetector)
#include "tst_linkdetector.moc"
