// SPDX-License-Identifier: GPL-3.0-or-later
// Real-world RTF (samples/, see samples/SOURCES.txt) and the fuzzer's findings
// (corpus/): each must read, and what the writer makes of it must read back the same.
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "rtftestutil.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Runs stored RTF files through the reader and writer in two data-driven tests. One compares the
// text, selected character formats and picture sizes of named samples with expectations typed in
// here. The other takes its rows from the two folders on disk and needs no expected values,
// because it compares the writer's output with itself after another read. Both load their files
// through contents(), and the first checks formats through mismatch(), which turns a short check
// list into property tests and reports the first that fails.
const QString Folder = QStringLiteral(ZW_SOURCE_DIR "/tests/platform/richtext/");

// A file that can't be opened and an empty file both give an empty array, so samples() checks for
// that before it reads anything.
QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// "bold", "italic", "underline", "strike", "plain" (none of those four),
// "font=…", "size=…", "colour=#rrggbb", "background=#rrggbb", comma-separated.
QString mismatch(const QTextCharFormat &f, const QString &expected)
{
    // Checks run in the order written, and the first failure ends the loop. An empty list passes.
    // A comma always separates checks, so a value such as a font name can't contain one.
    for (const QString &check : expected.split(u',', Qt::SkipEmptyParts)) {
        // "size=8.5" splits into the key "size" and the value "8.5"; "bold" has no '=' and leaves
        // the value empty.
        const QString key = check.section(u'=', 0, 0);
        const QString value = check.section(u'=', 1);
        bool ok = true;
        if (key == QLatin1String("bold"))
            ok = f.fontWeight() >= QFont::Bold;
        else if (key == QLatin1String("italic"))
            ok = f.fontItalic();
        else if (key == QLatin1String("underline"))
            ok = f.fontUnderline();
        else if (key == QLatin1String("strike"))
            ok = f.fontStrikeOut();
        else if (key == QLatin1String("plain"))
            ok = f.fontWeight() < QFont::Bold && !f.fontItalic() && !f.fontUnderline() && !f.fontStrikeOut();
        else if (key == QLatin1String("font"))
            ok = f.fontFamilies().toStringList().value(0) == value;
        else if (key == QLatin1String("size"))
            ok = f.fontPointSize() == value.toDouble();
        else if (key == QLatin1String("colour"))
            ok = f.foreground().style() != Qt::NoBrush && f.foreground().color().name() == value;
        else if (key == QLatin1String("background"))
            ok = f.background().style() != Qt::NoBrush && f.background().color().name() == value;
        else if (key == QLatin1String("super"))
            ok = f.verticalAlignment() == QTextCharFormat::AlignSuperScript;
        else
            return QStringLiteral("unknown check ") + key;
        // The check's own text is returned, so the failure message shows which expectation broke;
        // an empty result means that all held.
        if (!ok)
            return check;
    }
    return {};
}

}

class tst_RtfSamples : public QObject
{
    Q_OBJECT
private slots:
    void samples_data();
    void samples();
    void writesBackStable_data();
    void writesBackStable();
};

void tst_RtfSamples::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // For example "B2|bold": the text to look up, then the checks that mismatch() applies to the
    // format found there.
    QTest::addColumn<QStringList>("formats"); // "needle|checks"
    QTest::addColumn<QList<QSize>>("images"); // shown sizes, in order

    QTest::newRow("libreoffice formatting")
        << "libreoffice-formatting.rtf"
        << QStringLiteral(
               "Hallo fett und kursiv, unterstrichen, durch.\nRot in Courier: Grüße, € und Ω\nBild: \ufffc Ende")
        << QStringList{"Hallo|plain,font=Arial,size=12", "fett|bold",    "kursiv|italic",
                       "unterstrichen|underline",        "durch|strike", "Rot in|font=Courier New,colour=#ff0000"}
        << QList<QSize>{QSize(16, 12)};
    QTest::newRow("libreoffice table and jpeg")
        << "libreoffice-table-jpeg.rtf"
        << QStringLiteral("Zentriert: Привет, Καλημέρα\nA1\tB1\nA2\tB2\nFoto: \ufffc markiert x2")
        << QStringList{"B2|bold", "markiert|background=#ffff00", "x2|super"} << QList<QSize>{QSize(20, 16)};
    // List bullets and numbers are expected as ordinary characters with tabs around them, and the
    // closing \n stands for an empty last paragraph.
    QTest::newRow("libreoffice lists and table")
        << "libreoffice-lists-table.rtf"
        << QStringLiteral("\tÜberschrift\n•\terster Punkt\n•\tzweiter Punkt\n 1.\teins\n 2.\tzwei\n"
                          "Text mit Fußnote und code.\nName\tWert\na\t1\n")
        << QStringList{"Überschrift|bold,font=Arial,size=16", "erster|plain,font=Times New Roman",
                       "code|font=Courier New,size=10", "Name|bold", "a\t1|plain"}
        << QList<QSize>{};
    QTest::newRow("pandoc markdown")
        << "pandoc-markdown.rtf"
        << QStringLiteral(
               "Hallo fett und kursiv, durch und Grüße € Ω 中.\nEin Link: Seite und ein Bild \ufffc\nZweiter Absatz.")
        << QStringList{"Hallo|plain,font=Helvetica", "fett|bold", "kursiv|italic", "durch|strike", "Seite|underline"}
        << QList<QSize>{QSize(11, 8)};
    // Size 8.5 can be compared exactly: RTF counts in half points, and halves have an exact
    // floating-point value.
    QTest::newRow("rich-edit input box") << "richedit-composer.rtf"
                                         << QStringLiteral("Hallo Leute, wie geht’s? Grüße € €\nZweite Zeile mit durch")
                                         << QStringList{"Hallo|bold,colour=#ff0000,font=Verdana,size=8.5",
                                                        "wie|plain,font=Verdana",
                                                        "Zweite|italic,underline,colour=#000080",
                                                        "mit|plain,colour=#000080", "durch|strike"}
                                         << QList<QSize>{};
    QTest::newRow("rich-edit message with emoticons")
        << "richedit-smilie-message.rtf" << QStringLiteral("Na \ufffc alles klar \ufffc und \ufffc")
        << QStringList{"Na|colour=#008000,font=Tahoma", "alles|colour=#008000,font=Tahoma",
                       "und|colour=#008000,font=Tahoma"}
        << QList<QSize>{QSize(25, 25), QSize(25, 25), QSize(25, 25)};
    QTest::newRow("rich-edit history")
        << "richedit-history.rtf"
        << QStringLiteral("Anna sagt:\nSchau mal auf www.example.de\nBernd (Administrator) sagt:\nJa! Привет\n"
                          "Bernd hat Carla gekicked!\n")
        << QStringList{"Anna|colour=#545454,font=Arial,size=9,plain", "Schau|colour=#000000,font=Verdana,size=10",
                       "Ja|bold,colour=#0000ff,size=12", "Привет|font=Arial CYR", "gekicked|bold,italic,colour=#545454"}
        << QList<QSize>{};
}

void tst_RtfSamples::samples()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QStringList, formats);
    QFETCH(QList<QSize>, images);
    const QByteArray rtf = contents(Folder + QStringLiteral("samples/") + file);
    QVERIFY(!rtf.isEmpty());
    const auto doc = RtfTest::read(rtf);
    QCOMPARE(RtfTest::text(*doc), text);
    for (const QString &entry : formats) {
        const QString needle = entry.section(u'|', 0, 0);
        const QTextCharFormat f = RtfTest::formatOf(*doc, needle);
        // A format that isn't valid fails here under its needle, before its properties are
        // compared.
        QVERIFY2(f.isValid(), qPrintable(needle));
        const QString wrong = mismatch(f, entry.section(u'|', 1));
        QVERIFY2(wrong.isEmpty(), qPrintable(needle + QStringLiteral(": ") + wrong));
    }
    QList<QSize> shown;
    for (const QTextImageFormat &f : RtfTest::images(*doc)) {
        // Picture formats hold floating-point sizes, so they are rounded to whole numbers to
        // compare with the QSize values of the row.
        shown << QSize(qRound(f.width()), qRound(f.height()));
        // A format can carry a size without any image behind it, so the resource is checked
        // separately.
        QVERIFY(!RtfTest::resourceImage(*doc, f).isNull());
    }
    // Comparing whole lists covers count, order and size together. A row with an empty list also
    // proves that no picture appeared.
    QCOMPARE(shown, images);
}

void tst_RtfSamples::writesBackStable_data()
{
    QTest::addColumn<QString>("path");
    // Rows come from the directory listing, so a file added to either folder is tested without a
    // change here.
    for (const char *folder : {"samples", "corpus"}) {
        const QDir dir(Folder + QLatin1String(folder));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &name : files) {
            // Text and Markdown files in these folders are notes, not input.
            if (name.endsWith(QLatin1String(".txt")) || name.endsWith(QLatin1String(".md")))
                continue;
            // The row name holds folder and file, such as "samples/pandoc-markdown.rtf", so a
            // failure points to its input.
            QTest::addRow("%s/%s", folder, qPrintable(name)) << dir.filePath(name);
        }
    }
}

void tst_RtfSamples::writesBackStable()
{
    // As the fuzzer checks it: inserted between other text, written, read and written
    // again, the two RTF texts are the same, and both are 7-bit.
    QFETCH(QString, path);
    const QByteArray input = contents(path);
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("vorher "));
    // The view doesn't own its bytes, so input has to stay alive during the call.
    RtfReader::insert(cursor, QByteArrayView(input));
    cursor.insertText(QStringLiteral(" nachher"));
    // Whatever the input holds, the text on both sides must survive: reading may neither replace
    // what came before nor stop later typing from landing at the end.
    QVERIFY(doc.toPlainText().startsWith(QLatin1String("vorher ")));
    QVERIFY(doc.toPlainText().endsWith(QLatin1String(" nachher")));
    const QByteArray first = RtfWriter::write(doc);
    // The cast matters where char is signed: byte 0xFC would be -4 there and pass the comparison.
    for (char c : first)
        QVERIFY(uchar(c) < 0x80);
    const auto again = RtfTest::read(first);
    QCOMPARE(RtfTest::text(*again), RtfTest::text(doc));
    // The reference is the first output, not the input file, so differences in how the source
    // program wrote its RTF don't count.
    QCOMPARE(RtfWriter::write(*again), first);
}

QTEST_MAIN(tst_RtfSamples)
#include "tst_rtfsamples.moc"
