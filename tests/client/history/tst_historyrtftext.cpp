// SPDX-License-Identifier: GPL-3.0-or-later
// The text pass over history files against the RTF reader's document: the paragraphs
// it reads from a data table of RTF, what makes it give up, and that it reads the same
// as the document on the sample files, on days the transcript wrote and on random RTF.
#include "client/history/historyreader.h"
#include "client/history/historyrtftext.h"
#include "client/smilies/smilietable.h"
#include "platform/richtext/rtfreader.h"
#include "tests/client/history/historydays.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

// Holds the text pass to two measures: fixed rows of expected paragraphs, and what HistoryReader
// finds in the document RtfReader builds from the same bytes. Both sides go through shown(), so a
// mismatch prints as readable rows. Where the pass returns false, readFile has to take the way
// through the document and still deliver lines. initTestCase must come first, because the data
// tables and the random pieces are built from the codes and picture bytes it stores. Head opens a
// Windows-1252 text whose colour 1 is the grey of headers and notices and whose colour 2 is a dark
// blue.
const QByteArray Head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
                        "{\\colortbl ;\\red84\\green84\\blue84;\\red0\\green0\\blue128;}\r\n\\uc1\\pard ";

/// "block:flags:text", flags g (grey), b (bold), i (italic) or "-".
QStringList shown(const QList<HistoryParagraph> &paragraphs)
{
    QStringList rows;
    for (const HistoryParagraph &p : paragraphs) {
        // A grey bold paragraph gives "gb"; one without flags gives an empty string here and "-"
        // in the row.
        QString flags = QString(p.grey ? "g" : "") + (p.bold ? "b" : "") + (p.italic ? "i" : "");
        // Flags and text go into one arg call, so a "%3" or similar inside the text is not taken
        // for a placeholder.
        rows << QStringLiteral("%1:%2:%3").arg(p.block).arg(flags.isEmpty() ? QStringLiteral("-") : flags, p.text);
    }
    return rows;
}

} // namespace

class tst_HistoryRtfText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsParagraphs_data();
    void readsParagraphs();
    void givesUp_data();
    void givesUp();
    void agreesOnSampleFiles();
    void agreesOnDaysTheTranscriptWrote();
    void agreesOnRandomRtf();

private:
    // The reference side of the comparisons; it needs m_codes, so it is a member and not a free
    // function like shown().
    QList<HistoryParagraph> documentParagraphs(const QByteArray &rtf) const;

    SmilieTable m_smilies;
    EmoticonCodes m_codes;
    QByteArray m_smiliePicture; // the {\pict} group of ":)"
    QByteArray m_otherPng;      // hex of pictures that are no emoticon
    QByteArray m_otherJpeg;
};

void tst_HistoryRtfText::initTestCase()
{
    m_smilies.loadSmilieTable(QStringLiteral(ZW_SOURCE_DIR "/data"));
    for (int i = 0; i < SmilieTable::Count; ++i) {
        m_codes.add(m_smilies.entry(i).code, m_smilies.entry(i).pictureRtf);
        if (m_smilies.entry(i).code == QLatin1String(":)")) {
            // Matches from "{\pict" to the first closing brace, which takes the whole picture only
            // as long as no group is nested in it.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("\\{\\\\pict[^}]*\\}")).match(m_smilies.entry(i).pictureRtf);
            QVERIFY(m.hasMatch());
            m_smiliePicture = m.captured().toLatin1();
        }
    }
    QVERIFY(!m_codes.isEmpty());
    // Also fails when no entry has the code ":)", since the picture then stays empty and the rows
    // built from it would test nothing.
    QVERIFY(m_smiliePicture.contains("pngblip"));
    // 3 by 2 pixels, the size that \picw3\pich2 states in the table of paragraphs.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The hex is made at run time by Qt's image writers; a format they cannot write fails here and
    // not later as an odd mismatch.
    for (auto [format, hexOut] : {std::pair{"PNG", &m_otherPng}, std::pair{"JPEG", &m_otherJpeg}}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, format));
        *hexOut = buffer.data().toHex();
    }
}

QList<HistoryParagraph> tst_HistoryRtfText::documentParagraphs(const QByteArray &rtf) const
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The same bytes go through the full reader into a fresh document. Using the same m_codes for
    // the paragraphs makes emoticon pictures turn into the same codes on both sides.
    RtfReader::insert(cursor, QByteArrayView(rtf));
    return HistoryReader(m_codes).paragraphs(document);
}

void tst_HistoryRtfText::readsParagraphs_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain text, the last \\par opens nothing")
        << Head + "Hallo Welt\\par\r\n}" << QStringList{"0:-:Hallo Welt"};
    // Byte 80 is the euro sign in Windows-1252, and the hex digits may be upper or lower case.
    QTest::newRow("\\'xx in Windows-1252") << Head + "Gr\\'fc\\'dfe \\'80 \\'E4\\par}" << QStringList{"0:-:Grüße € ä"};
    QTest::newRow("\\uN with its fallback")
        << Head + "A\\u8364?B\\uc2\\u1055xyC\\uc0\\u1088 D\\uc1\\u1055\\'e4Z\\u-3913?\\u0?!\\par}"
        << QStringList{QStringLiteral("0:-:A€BПCрDПZ\uF0B7!")};
    // The flags tell how a paragraph begins: bold is shown though it ends after "fett", and the
    // italic at the end is not.
    QTest::newRow("groups end their formatting")
        << Head + "{\\b fett}normal {\\i kursiv}\\par}" << QStringList{"0:b:fettnormal kursiv"};
    // Only colour 1 sets the grey flag. The dark blue body gets "-", which is how a body is told
    // from its header.
    QTest::newRow("header and body") << Head + "\\cf1\\fs18 Anna sagt:\\par\r\n\\cf2\\fs20 Hallo\\par\r\n}"
                                     << QStringList{"0:g:Anna sagt:", "1:-:Hallo"};
    QTest::newRow("notice") << Head + "\\cf1\\b\\i Bernd hat Carla gekicked!\\b0\\i0\\par}"
                            << QStringList{"0:gbi:Bernd hat Carla gekicked!"};
    // \cf0 goes back to the automatic colour, and \plain drops the \cf1 set just before it.
    QTest::newRow("colour 0 and \\plain are no colour")
        << Head + "\\cf1 grau\\par\\cf0 auto\\par\\cf1\\plain schlicht\\par}"
        << QStringList{"0:g:grau", "1:-:auto", "2:-:schlicht"};
    // Block 1 has no character to take flags from. The \cf1\b\i between the \par that opens it and
    // the \par that ends it still count.
    QTest::newRow("an empty paragraph shows the format it was opened with")
        << Head + "eins\\par\\cf1\\b\\i\\par zwei\\par}" << QStringList{"0:-:eins", "1:gbi:", "2:gbi:zwei"};
    // An unknown word after \* hides its whole group, nested groups included. An unknown word
    // without \* is passed over and the text of its group stays.
    QTest::newRow("skipped and unknown destinations")
        << Head
               + "{\\*\\generator Writer 1.0;}{\\stylesheet{\\s0 Normal;}}{\\info{\\author Anna}}vorher"
                 "{\\*\\unbekannt geheim {\\b auch}}{\\foo sichtbar}nachher\\par}"
        << QStringList{"0:-:vorhersichtbarnachher"};
    QTest::newRow("an emoticon as its code")
        << Head + "Hallo " + m_smiliePicture + "!\\par}" << QStringList{"0:-:Hallo :)!"};
    // The smilie picture stands here twice but gives one ":)": \shppict is read, and \nonshppict,
    // the copy for readers that do not know \shppict, is skipped.
    QTest::newRow("other pictures as nothing")
        << Head + "a{\\pict\\pngblip\\picw3\\pich2 " + m_otherPng + "}b{\\pict\\wmetafile8\\picw1\\pich1 "
               + QByteArray("0100090000").toHex() + "}c{\\*\\shppict" + m_smiliePicture + "}{\\nonshppict"
               + m_smiliePicture + "}d\\par}"
        << QStringList{"0:-:abc:)d"};
    {
        // The same hex text makes another picture when it is only part of one.
        const qsizetype data = m_smiliePicture.indexOf('\n') + 1;
        // The hex starts after the first line feed of the group; this is the middle of it, so each
        // part holds about half the picture.
        const qsizetype half = data + (m_smiliePicture.size() - data) / 2;
        const QByteArray words = m_smiliePicture.left(data);
        const QByteArray first = m_smiliePicture.mid(data, half - data);
        const QByteArray rest = m_smiliePicture.mid(half);
        // First the whole hex, its first half wrapped in a group of its own: still ":)". Then only
        // the first half as a complete picture, which is no emoticon and leaves nothing between
        // "a" and "b". Last the plain picture, ":)" again. A lookup that goes by the start of the
        // hex would get the second one wrong.
        QTest::newRow("a picture split by a group")
            << Head + words + "{" + first + "}" + rest + "a" + words + first + "}b" + m_smiliePicture + "\\par}"
            << QStringList{"0:-::)ab:)"};
    }
    // The grey flag needs a grey character at the start, and here a picture comes first, so the
    // paragraph is not grey despite \cf1.
    QTest::newRow("a picture first is no grey character")
        << Head + "\\cf1 " + m_smiliePicture + " sagt:\\par}" << QStringList{"0:-::) sagt:"};
    // Hidden text takes everything with it: the \par inside opens no paragraph and the picture
    // gives no code.
    QTest::newRow("hidden text") << Head + "sicht{\\v versteckt\\par " + m_smiliePicture + "}bar\\par}"
                                 << QStringList{"0:-:sichtbar"};
    // \line becomes U+2028 and stays inside its paragraph, so the block number does not move on.
    QTest::newRow("breaks, tabs and special characters")
        << Head + "a\\line b\\tab c\\~d\\-e\\_f\\emdash g\\{\\}\\\\\\par}"
        << QStringList{QStringLiteral("0:-:a\u2028b\tc\u00A0d\u00ADe\u2011f\u2014g{}\\")};
    QTest::newRow("control characters are dropped") << Head + "a\\'01b\\u7?c\x01\\par}" << QStringList{"0:-:abc"};
    // A bare line end only wraps the RTF source, while a backslash before it means the same as
    // \par.
    QTest::newRow("line ends are no text, an escaped one is a paragraph")
        << Head + "a\r\nb\\\r\nc\\par}" << QStringList{"0:-:ab", "1:-:c"};
    // Missing closing braces are no reason to give up; the text read so far counts, as in a file
    // whose writing was interrupted.
    QTest::newRow("cut off") << Head + "abgeschnitten {\\b fett" << QStringList{"0:-:abgeschnitten fett"};
    QTest::newRow("what follows the document is not read")
        << QByteArray("  {\\rtf1 Text}{\\rtf1 mehr}") << QStringList{"0:-:Text"};
}

void tst_HistoryRtfText::readsParagraphs()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, expected);
    QList<HistoryParagraph> paragraphs;
    // The pass has to manage each of these rows by itself; giving up is tested in a table of its
    // own.
    QVERIFY(HistoryRtfText::paragraphs(QByteArrayView(rtf), m_codes, &paragraphs));
    QCOMPARE(shown(paragraphs), expected);
    // Twice with a cache of pictures: filling it, then reading from it.
    HistoryRtfText::PictureCache cache;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(HistoryRtfText::paragraphs(QByteArrayView(rtf), m_codes, &paragraphs, &cache));
        QCOMPARE(shown(paragraphs), expected);
    }
    // The RTF reader's document says the same.
    QCOMPARE(shown(documentParagraphs(rtf)), expected);
}

void tst_HistoryRtfText::givesUp_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // The same byte is another letter in another code page: \'cf is "П" in Windows-1251 but "Ï" in
    // Windows-1252. The next rows set the character set in other places.
    QTest::newRow("another code page") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\par}");
    QTest::newRow("a font's character set") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'cf}");
    QTest::newRow("a font's code page") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\cpg1251 Arial;}}\\f0 \\'cf}");
    QTest::newRow("Mac text") << QByteArray("{\\rtf1\\mac \\'8a}");
    QTest::newRow("a document inside") << QByteArray("{\\rtf1 a{\\rtf1 b\\par}c}");
    // After \bin4 come four raw bytes that may be anything, braces included, so they cannot be
    // scanned as RTF.
    QTest::newRow("binary data") << QByteArray("{\\rtf1 a{\\pict\\pngblip\\bin4 abcd}b}");
    QTest::newRow("a table") << QByteArray("{\\rtf1\\trowd a\\cell b\\cell\\row c}");
    // 8233 is U+2029, which Qt's text documents use as a paragraph break, so it would shift the
    // block numbers after it.
    QTest::newRow("a paragraph separator character") << QByteArray("{\\rtf1 a\\u8233?b}");
    // 251 groups are open around "tief", and as many braces close them, so the depth is the only
    // thing unusual here.
    QTest::newRow("groups too deep") << "{\\rtf1 oben" + QByteArray(250, '{') + "tief" + QByteArray(251, '}');
}

void tst_HistoryRtfText::givesUp()
{
    QFETCH(QByteArray, rtf);
    // One paragraph is in the list beforehand, to show that giving up leaves it empty and not half
    // filled.
    QList<HistoryParagraph> paragraphs{HistoryParagraph{}};
    QVERIFY(!HistoryRtfText::paragraphs(QByteArrayView(rtf), m_codes, &paragraphs));
    QVERIFY(paragraphs.isEmpty());
    // readFile then reads the file through the document.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rtf);
    // Closed so that the bytes are on disk before the reader opens the same path.
    file.close();
    HistoryReader reader(m_codes);
    QList<HistoryLine> pass, document;
    QString error;
    QVERIFY(reader.readFile(path, &pass, &error));
    // Tells which way the last readFile went, so it has to be asked before the next read.
    QVERIFY(!reader.readByTextPass());
    QVERIFY(reader.readFile(path, &document, &error, HistoryReader::Method::Document));
    QCOMPARE(pass, document);
    // Two empty lists would be equal as well, so the comparison alone would not prove that
    // anything was read.
    QVERIFY(!pass.isEmpty());
}

void tst_HistoryRtfText::agreesOnSampleFiles()
{
    int read = 0;
    for (const char *folder : {"/tests/platform/richtext/samples", "/tests/platform/richtext/corpus"}) {
        // Without the Subdirectories flag only files directly in the folder are visited.
        QDirIterator it(QStringLiteral(ZW_SOURCE_DIR) + QLatin1String(folder), QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray rtf = file.readAll();
            QList<HistoryParagraph> paragraphs;
            // Files that are no RTF, and those the pass hands over to the document, have nothing
            // to compare and do not count.
            if (!RtfReader::isRtf(rtf) || !HistoryRtfText::paragraphs(QByteArrayView(rtf), m_codes, &paragraphs))
                continue;
            ++read;
            QCOMPARE(shown(paragraphs), shown(documentParagraphs(rtf)));
        }
    }
    // The rich-edit files and the fuzzer's findings at least.
    QVERIFY2(read >= 4, qPrintable(QString::number(read)));
}

void tst_HistoryRtfText::agreesOnDaysTheTranscriptWrote()
{
    QTemporaryDir dir;
    // Six entries, each expected as one line; the empty sender makes the third one a notice.
    QVERIFY(HistoryDays::writeDay(dir.path(), QStringLiteral("day"),
                                  {{QStringLiteral("Anna"), QStringLiteral("Grüße an Herrn Müller :) und (L)")},
                                   {QStringLiteral("Bernd"), QStringLiteral("Привет, 你好 and € {braces} back\\slash")},
                                   {QString(), QStringLiteral("Bernd hat Carla gekicked!")},
                                   {QStringLiteral("Carla"), QStringLiteral("[14:05] Kaffee?\\tab mit\\line Milch")},
                                   {QStringLiteral("Dora"), QStringLiteral(":):):) ;)")},
                                   {QStringLiteral("Emil"), QStringLiteral("Dora sagt:")}},
                                  QDateTime(), &m_smilies));
    QTextDocument document;
    Transcript transcript(&document);
    transcript.showChatMessage(QStringLiteral("Fritz"), HistoryDays::body(QStringLiteral("erste\\par zweite")), true,
                               true);
    transcript.appendTranscriptLine(QStringLiteral("{\\rtf1\\ansi {\\b fett}\\tab und \\u8364? Euro}"), Qt::black,
                                    false, false);
    QVERIFY(transcript.saveHistory(dir.filePath(QStringLiteral("other.rtf"))));

    // The number is the lines expected: six entries in day.rtf; in other.rtf "erste", "zweite" and
    // the appended line.
    const QList<std::pair<QString, int>> files{{QStringLiteral("day.rtf"), 6}, {QStringLiteral("other.rtf"), 3}};
    for (const auto &[name, count] : files) {
        const QString path = dir.filePath(name);
        HistoryReader reader(m_codes);
        QList<HistoryLine> pass, viaDocument;
        QString error;
        QVERIFY(reader.readFile(path, &pass, &error));
        // Without this a pass that gave up would go unnoticed, as the document would then be
        // compared with itself.
        QVERIFY2(reader.readByTextPass(), qPrintable(name));
        QVERIFY(reader.readFile(path, &viaDocument, &error, HistoryReader::Method::Document));
        QCOMPARE(pass, viaDocument);
        QCOMPARE(pass.size(), count);
    }
    // Both ways could agree on a wrong text, so two lines are also checked against what was
    // written.
    HistoryReader reader(m_codes);
    QList<HistoryLine> lines;
    QString error;
    QVERIFY(reader.readFile(dir.filePath(QStringLiteral("day.rtf")), &lines, &error));
    QCOMPARE(lines.first().text, QStringLiteral("Grüße an Herrn Müller :) und (L)"));
    // Three codes without a space between them must stay three.
    QCOMPARE(lines.at(4).text, QStringLiteral(":):):) ;)"));
}

void tst_HistoryRtfText::agreesOnRandomRtf()
{
    // Pieces of everything the pass models, put together at random.
    const QList<QByteArray> pieces{
        "Wort ",
        "zwei Worte",
        " ",
        "\\'e4",
        "\\'80",
        "\\'9f",
        "\\u1055?",
        "\\u-4000?",
        "\\u8364 x",
        "\\uc0 ",
        "\\uc2 ",
        "\\uc1 ",
        "{",
        "}",
        "}",
        "\\b ",
        "\\b0 ",
        "\\i ",
        "\\i0 ",
        "\\cf1 ",
        "\\cf2 ",
        "\\cf0 ",
        "\\cf9 ",
        "\\plain ",
        "\\par ",
        "\\par\r\n",
        "\\line ",
        "\\tab ",
        "\t",
        "\\v ",
        "\\v0 ",
        "{\\*\\unbekannt x}",
        "{\\stylesheet y}",
        "\\*\\wort ",
        "\\foo ",
        "\\~",
        "\\-",
        "\\'01",
        "\\\r\n",
        "\r\n",
        "\\{",
        "\\}",
        "\\\\",
        "\\emdash ",
        "\\fs20 ",
        "\\f0 ",
        "\\ul ",
        "\\ulnone ",
        "\\pard ",
        "\\qc ",
        m_smiliePicture,
        "{\\pict\\jpegblip " + m_otherJpeg + "}",
        "{\\*\\shppict{\\pict\\pngblip " + m_otherPng + "}}",
        " sagt:",
        "Anna sagt:",
        "\\'",
        "\\u",
    };
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(4711);
    // Kept across the rounds, so later ones read pictures that earlier ones stored, among them
    // broken and hidden ones.
    HistoryRtfText::PictureCache cache;
    for (int round = 0; round < 400; ++round) {
        QByteArray rtf = Head;
        int depth = 0;
        // 5 to 64 pieces, which also keeps the nesting far below the depth at which the pass gives
        // up.
        const int count = 5 + int(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            const QByteArray &piece = pieces.at(int(random.bounded(pieces.size())));
            if (piece == "{")
                ++depth;
            if (piece == "}") {
                // A brace at depth 0 would close the group opened by Head, and nothing after it
                // would be read, so the rest of the round would test nothing.
                if (depth == 0)
                    continue;
                --depth;
            }
            rtf += piece;
        }
        // Most end as a file does; some are cut off.
        if (random.bounded(5) != 0)
            rtf += QByteArray(depth, '}') + "\\par\r\n}";
        QList<HistoryParagraph> paragraphs;
        // No piece calls for giving up, so false is a failure here. The RTF itself is the message,
        // ready to become a row of the table.
        QVERIFY2(HistoryRtfText::paragraphs(QByteArrayView(rtf), m_codes, &paragraphs, &cache), rtf.constData());
        QCOMPARE(shown(paragraphs), shown(documentParagraphs(rtf)));
    }
}

QTEST_MAIN(tst_HistoryRtfText)
#include "tst_historyrtftext.moc"
