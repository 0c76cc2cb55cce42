// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/smilies/smilietable.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QtTest>

namespace {

// The codes as a user types them, written out here on their own so a change to the
// program's table shows up as a failure.
const QStringList ExpectedCodes{":)",  ":D",  ":-O", ";)",  "(H)",  ":P",   ":S",   ":@",  ":(",   ":$",
                                ":I",  ":'(", "8oI", "(A)", "+o(",  "8-I",  "<:o)", "I-)", "*-)",  ":-#",
                                ":-*", "^o)", "8-)", "(L)", "(U)",  "(M)",  "(@)",  "(&)", "(SN)", "(SH)",
                                "(S)", "(*)", "(#)", "(R)", "(h-)", "(-h)", "(K)",  "(F)", "(O)"};

// A stand-in picture document that names its row; "{" is in no code, so a spliced
// stand-in is never matched by a later code.
QString marker(int index)
{
    // For example, marker(5) gives "{P5}", so a replaced text shows which row was used for each
    // code.
    return QStringLiteral("{P%1}").arg(index);
}

// Creates the parent folder if needed and replaces a file that already exists, which
// fileIsKeptUnchanged relies on to overwrite one marker. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A program folder whose Smilies/ holds the markers, except the rows left out.
bool writeMarkers(const TestProgramFolder &folder, const QList<int> &missing = {})
{
    // Rows in missing get no file at all, not an empty one.
    for (int i = 0; i < SmilieTable::Count; ++i) {
        if (!missing.contains(i) && !writeFile(SmilieTable::picturePath(folder.path(), i), marker(i).toLatin1()))
            return false;
    }
    return true;
}

// What a reader of a message would see, reduced to values that QCOMPARE can check.
struct ShownMessage
{
    QString text; // the plain text, each picture as "#"
    // One size for each "#" in text, in the same order, rounded to whole pixels.
    QList<QSize> pictures;
};

// Reads the RTF into a scratch document, then walks its blocks and their fragments, turning images
// into "#" and copying other text as it is.
ShownMessage show(const QString &rtf)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    RtfReader::insert(cursor, rtf);
    ShownMessage shown;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The line break goes between blocks and not before the first, so a message of one
        // paragraph holds none.
        if (b != doc.begin())
            shown.text += u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat()) {
                const QTextImageFormat image = f.charFormat().toImageFormat();
                // Neighbouring images with the same format share one fragment with one character
                // for each, so the length gives the number of pictures: two equal smilies in a row
                // make a fragment of length 2.
                for (int i = 0; i < f.length(); ++i) {
                    shown.text += u'#';
                    shown.pictures << QSize(qRound(image.width()), qRound(image.height()));
                }
            } else {
                shown.text += f.text();
            }
        }
    }
    return shown;
}

} // namespace

// The replacement rules are tested with marker files, which make the chosen row readable. The
// tests on shipped pictures and on a whole message use the program's real data instead.
class tst_SmilieTable : public QObject
{
    Q_OBJECT
private slots:
    void codesInTableOrder();
    void picturePathNamesTheFile();
    void replacement_data();
    void replacement();
    void eachCodeGivesItsOwnPicture();
    void missingFolderMakesCodesVanish();
    void missingFileMakesOnlyItsCodeVanish();
    void fileIsKeptUnchanged();
    void shippedPicturesAreOnePngEach();
    void shippedPicturesHoldNoCode();
    void messageShowsItsPictures();
};

void tst_SmilieTable::codesInTableOrder()
{
    // The codes are there without a picture folder: neither codes() nor entry() needs
    // loadSmilieTable() for them.
    QStringList codes;
    for (const QStringView code : SmilieTable::codes())
        codes << code.toString();
    // Comparing whole lists also checks their length, so the loop below can index ExpectedCodes up
    // to Count.
    QCOMPARE(codes, ExpectedCodes);
    SmilieTable table;
    for (int i = 0; i < SmilieTable::Count; ++i)
        QCOMPARE(table.entry(i).code, ExpectedCodes.at(i));
}

void tst_SmilieTable::picturePathNamesTheFile()
{
    QCOMPARE(SmilieTable::picturePath(QStringLiteral("/opt/zw"), 0), QStringLiteral("/opt/zw/Smilies/Smilie0.rtf"));
    // The last row: 39 codes are numbered 0 to 38, and the number goes into the file name without
    // padding.
    QCOMPARE(SmilieTable::picturePath(QStringLiteral("/opt/zw"), 38), QStringLiteral("/opt/zw/Smilies/Smilie38.rtf"));
}

void tst_SmilieTable::replacement_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no code") << "Hallo zusammen"
                             << "Hallo zusammen";
    QTest::newRow("empty body") << ""
                                << "";
    QTest::newRow("glued to words") << "Hallo:)du;)ja"
                                    << "Hallo{P0}du{P3}ja";
    // Codes are replaced in the raw RTF source, so one that touches a control word or a closing
    // brace must still be found and the markup around it kept.
    QTest::newRow("inside rtf") << "{\\rtf1 {\\b Na:D}\\par}"
                                << "{\\rtf1 {\\b Na{P1}}\\par}";
    QTest::newRow("upper case codes") << ":P :D :S :I"
                                      << "{P5} {P1} {P6} {P10}";
    // Matching is case-sensitive: ":P" is a code, ":p" is plain text.
    QTest::newRow("lower case stays text") << ":p :d :s :i"
                                           << ":p :d :s :i";
    QTest::newRow("(h-) (-h) (H) but not (h)") << "(h-)(-h)(H)(h)"
                                               << "{P34}{P35}{P4}(h)";
    // Both ":-*" (row 20) and "*-)" (row 18) fit here and share the star. The lower row is
    // replaced first, which leaves ":-" with nothing to match.
    QTest::newRow(":-*-) thinking wins the star") << ":-*-)"
                                                  << ":-{P18}";
    QTest::newRow(":-* alone") << "pst:-*"
                               << "pst{P20}";
    QTest::newRow("(SN) (SH) are not (S)") << "(SN)(SH)(S)"
                                           << "{P28}{P29}{P30}";
    QTest::newRow("five times the same") << "(L)(L) (L)(L)(L)"
                                         << "{P23}{P23} {P23}{P23}{P23}";
    // "8-I" is row 15 and "I-)" is row 17, so the first takes the shared "I" and "-)" stays as
    // text.
    QTest::newRow("lower index wins an overlap") << "8-I-)"
                                                 << "{P15}-)";
    // The first ":)" uses up the only colon, so the other brackets remain.
    QTest::newRow("no overlap within one code") << ":)))"
                                                << "{P0}))";
    // Position in the text does not matter: rows 8, 0 and 1 are each replaced where they stand.
    QTest::newRow("touching codes") << ":(:):D"
                                    << "{P8}{P0}{P1}";
    QTest::newRow("party hat") << "<:o) und ^o)"
                               << "{P16} und {P21}";
    QTest::newRow("broken codes stay") << ": ) ( L) (sn) 8o"
                                       << ": ) ( L) (sn) 8o";
}

// Runs once for each row of replacement_data(), with a new folder and table each time so that no
// row depends on another.
void tst_SmilieTable::replacement()
{
    QFETCH(QString, body);
    QFETCH(QString, shown);
    TestProgramFolder folder;
    QVERIFY(writeMarkers(folder));
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    QCOMPARE(table.replaceSmilieCodes(body), shown);
}

// Tries each code by itself, so a lower row that matched part of a longer code would show up here.
// The "x" on both sides proves that the neighbouring characters survive.
void tst_SmilieTable::eachCodeGivesItsOwnPicture()
{
    TestProgramFolder folder;
    QVERIFY(writeMarkers(folder));
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    for (int i = 0; i < ExpectedCodes.size(); ++i)
        QCOMPARE(table.replaceSmilieCodes(u'x' + ExpectedCodes.at(i) + u'x'), u'x' + marker(i) + u'x');
}

void tst_SmilieTable::missingFolderMakesCodesVanish()
{
    TestProgramFolder folder; // no Smilies/ inside
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    for (int i = 0; i < SmilieTable::Count; ++i)
        QVERIFY(table.entry(i).pictureRtf.isEmpty());
    // A code without a picture is replaced by nothing, while the spaces around it stay: the three
    // spaces are those before ":)", before "(L)" and before "du".
    QCOMPARE(table.replaceSmilieCodes(QStringLiteral("Hallo :) (L) du(SH)!")), QStringLiteral("Hallo   du!"));
    QCOMPARE(table.replaceSmilieCodes(QStringLiteral("{\\rtf1 nichts}")), QStringLiteral("{\\rtf1 nichts}"));
}

void tst_SmilieTable::missingFileMakesOnlyItsCodeVanish()
{
    TestProgramFolder folder;
    // Row 23 is "(L)", so only the middle code of the text below loses its picture.
    QVERIFY(writeMarkers(folder, {23}));
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    QCOMPARE(table.replaceSmilieCodes(QStringLiteral(":)(L)(U)")), QStringLiteral("{P0}{P24}"));
}

void tst_SmilieTable::fileIsKeptUnchanged()
{
    // Read as Windows-1252 and spliced in as it is, valid RTF or not.
    TestProgramFolder folder;
    QVERIFY(writeMarkers(folder));
    // Overwrites the marker of row 0. The byte 0xE4 is "ä" in Windows-1252, the line end must stay
    // CR LF, and the lone "}" would be unbalanced as RTF.
    QVERIFY(writeFile(SmilieTable::picturePath(folder.path(), 0), QByteArray("kein RTF \xe4\r\n}")));
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    QCOMPARE(table.entry(0).pictureRtf, QStringLiteral(u"kein RTF \u00e4\r\n}"));
    QCOMPARE(table.replaceSmilieCodes(QStringLiteral("a:)b")), QStringLiteral(u"akein RTF \u00e4\r\n}b"));
}

void tst_SmilieTable::shippedPicturesAreOnePngEach()
{
    TestProgramFolder folder;
    QVERIFY(folder.copyData());
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    for (int i = 0; i < SmilieTable::Count; ++i) {
        const QString &rtf = table.entry(i).pictureRtf;
        QVERIFY2(rtf.startsWith(QStringLiteral("{\\rtf1")), qPrintable(QString::number(i)));
        QVERIFY2(rtf.contains(QStringLiteral("\\pngblip")), qPrintable(QString::number(i)));
        const ShownMessage shown = show(rtf);
        // Exactly one "#" means one picture with no stray text and no extra paragraph, which would
        // show as a line break in the middle of a message.
        QCOMPARE(shown.text, QStringLiteral("#"));
        QCOMPARE(shown.pictures, QList<QSize>{QSize(25, 25)});
    }
}

void tst_SmilieTable::shippedPicturesHoldNoCode()
{
    // A later code found inside an earlier spliced picture would break that picture.
    TestProgramFolder folder;
    QVERIFY(folder.copyData());
    SmilieTable table;
    table.loadSmilieTable(folder.path());
    // Compares every picture with every code, lower rows included, so the result does not depend
    // on the order of replacement.
    for (int i = 0; i < SmilieTable::Count; ++i) {
        for (const QString &code : ExpectedCodes)
            QVERIFY2(!table.entry(i).pictureRtf.contains(code), qPrintable(QString::number(i) + u' ' + code));
    }
}

// Follows a message the whole way: typed text, RTF from the writer, codes replaced in that RTF,
// then read back for display.
void tst_SmilieTable::messageShowsItsPictures()
{
    TestProgramFolder folder;
    QVERIFY(folder.copyData());
    SmilieTable table;
    table.loadSmilieTable(folder.path());

    QTextDocument composed;
    QTextCursor(&composed).insertText(QStringLiteral("Hallo :) (L) (SH) ja:P"));
    // Latin-1 maps each byte to the character of the same value, so the writer's output reaches
    // the replacement unaltered.
    const QString body = QString::fromLatin1(RtfWriter::write(composed));
    const ShownMessage shown = show(table.replaceSmilieCodes(body));
    // Each spliced picture is a complete RTF document inside the message, so the reader has to
    // carry on with the text after it. The spaces between the pictures must survive too.
    QCOMPARE(shown.text, QStringLiteral("Hallo # # # ja#"));
    QCOMPARE(shown.pictures.size(), 4);
}

QTEST_MAIN(tst_SmilieTable)
#include "tst_smilietable.moc"
