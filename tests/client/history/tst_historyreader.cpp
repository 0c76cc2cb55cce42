// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historyreader.h"
#include "client/smilies/smilietable.h"
#include "tests/client/history/historydays.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

// Checks that history comes back as lines of sender, text, time and block number, and that
// anything else is refused with a message. Several tests write through Transcript or HistoryDays
// and read back with HistoryReader, from a saved file or straight from the document. initTestCase
// loads the emoticons before the other tests run. The reader carries state from one read to the
// next, which the incremental test relies on by using one reader throughout.
class tst_HistoryReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsSendersTextsAndNotices();
    void emoticonsAsTheirCodes();
    void richEditFile();
    void leadingTime();
    void readsOnWhereItStopped();
    void refusesWhatIsNoHistory_data();
    void refusesWhatIsNoHistory();

private:
    // Shared by two tests that both write a day.rtf: one at the top, the other in the subfolder
    // "smilies", so neither overwrites the other.
    QTemporaryDir m_dir;
    SmilieTable m_smilies;
    // Filled from m_smilies. Only the emoticon test passes these to its reader; the others use an
    // empty EmoticonCodes.
    EmoticonCodes m_codes;
};

void tst_HistoryReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_smilies.loadSmilieTable(QStringLiteral(ZW_SOURCE_DIR "/data"));
    for (int i = 0; i < SmilieTable::Count; ++i)
        m_codes.add(m_smilies.entry(i).code, m_smilies.entry(i).pictureRtf);
    // With no codes loaded, the emoticon test would fail for a reason that has nothing to do with
    // the reader, so setup stops here.
    QVERIFY(!m_codes.isEmpty());
}

void tst_HistoryReader::readsSendersTextsAndNotices()
{
    QTextDocument document;
    Transcript transcript(&document);
    transcript.showChatMessage(QStringLiteral("Anna"), HistoryDays::body(QStringLiteral("Grüße an Herrn Müller")),
                               false, false);
    // The \par makes two paragraphs under one header. Both must come back with the sender Bernd,
    // because a sender holds until something ends it.
    transcript.showChatMessage(QStringLiteral("Bernd"), HistoryDays::body(QStringLiteral("erste\\par zweite Zeile")),
                               true, true);
    // Typed by a user: black, so a body line, whatever it says.
    transcript.showChatMessage(QStringLiteral("Carla"), HistoryDays::body(QStringLiteral("Dora sagt:")), false, false);
    // A notice has no sender and also ends Carla's message: the line appended after it is expected
    // with an empty sender too, not with hers.
    transcript.appendNotice(QStringLiteral("Bernd hat Carla gekicked!"));
    transcript.appendTranscriptLine(QStringLiteral("{\\rtf1\\ansi {\\b fett}\\tab und \\u8364? Euro}"), Qt::black,
                                    false, false);
    const QString path = m_dir.filePath(QStringLiteral("day.rtf"));
    QVERIFY(transcript.saveHistory(path));

    EmoticonCodes none;
    HistoryReader reader(none);
    QList<HistoryLine> lines;
    QString error;
    QVERIFY(reader.readFile(path, &lines, &error));
    QStringList got;
    for (const HistoryLine &line : lines)
        got << line.sender + u'|' + line.text;
    QCOMPARE(got, (QStringList{QStringLiteral("Anna|Grüße an Herrn Müller"), QStringLiteral("Bernd|erste"),
                               QStringLiteral("Bernd|zweite Zeile"), QStringLiteral("Carla|Dora sagt:"),
                               QStringLiteral("|Bernd hat Carla gekicked!"), QStringLiteral("|fett und € Euro")}));
    // Each line knows its paragraph in the document the file reads into.
    QTextDocument again;
    Transcript reread(&again);
    QVERIFY(reread.loadHistory(path));
    // The document still holds the tab that the reader turned into a space, hence the replace.
    // Testing with contains lets a block hold more than the text of its line.
    for (const HistoryLine &line : lines)
        QVERIFY2(again.findBlockByNumber(line.block).text().replace(u'\t', u' ').contains(line.text),
                 qPrintable(line.text));
}

void tst_HistoryReader::emoticonsAsTheirCodes()
{
    const QString folder = m_dir.filePath(QStringLiteral("smilies"));
    QVERIFY(QDir().mkpath(folder));
    // Passing the smilie table makes the written file hold pictures in place of the codes, which
    // the checks on the raw bytes below confirm.
    QVERIFY(HistoryDays::writeDay(folder, QStringLiteral("day"),
                                  {{QStringLiteral("Anna"), QStringLiteral("Hallo :) und (L) bis bald")}}, QDateTime(),
                                  &m_smilies));
    HistoryReader reader(m_codes);
    QList<HistoryLine> lines;
    QString error;
    QVERIFY(reader.readFile(folder + QStringLiteral("/day.rtf"), &lines, &error));
    QCOMPARE(lines.size(), 1);
    // Both codes are back at their old places with the spaces around them intact, so the round
    // trip through pictures loses nothing.
    QCOMPARE(lines.first().text, QStringLiteral("Hallo :) und (L) bis bald"));
    // The file held pictures, not the codes.
    QFile file(folder + QStringLiteral("/day.rtf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    QVERIFY(rtf.contains("\\pict"));
    QVERIFY(!rtf.contains("(L)"));
}

void tst_HistoryReader::richEditFile()
{
    EmoticonCodes none;
    HistoryReader reader(none);
    QList<HistoryLine> lines;
    QString error;
    QVERIFY(reader.readFile(QStringLiteral(ZW_SOURCE_DIR "/tests/platform/richtext/samples/richedit-history.rtf"),
                            &lines, &error));
    QStringList got;
    for (const HistoryLine &line : lines)
        got << line.sender + u'|' + line.text;
    QCOMPARE(got, (QStringList{QStringLiteral("Anna|Schau mal auf www.example.de"), QStringLiteral("Bernd|Ja! Привет"),
                               QStringLiteral("|Bernd hat Carla gekicked!")}));
    // A backslash or brace here would mean that RTF markup had leaked into the text.
    for (const HistoryLine &line : lines)
        QVERIFY2(!line.text.contains(u'\\') && !line.text.contains(u'{'), qPrintable(line.text));
}

void tst_HistoryReader::leadingTime()
{
    QTextDocument document;
    Transcript transcript(&document);
    // The time is taken with or without brackets and with or without seconds. "[14:05] Kaffee?"
    // gives the time "14:05" and the text "Kaffee?", without the brackets and the space.
    transcript.showChatMessage(QStringLiteral("Anna"), HistoryDays::body(QStringLiteral("[14:05] Kaffee?")), false,
                               false);
    transcript.showChatMessage(QStringLiteral("Anna"), HistoryDays::body(QStringLiteral("09:30:12 Termin")), false,
                               false);
    transcript.showChatMessage(QStringLiteral("Anna"), HistoryDays::body(QStringLiteral("12:00")), false, false);
    EmoticonCodes none;
    HistoryReader reader(none);
    const QList<HistoryLine> lines = reader.read(document);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).time, QStringLiteral("14:05"));
    QCOMPARE(lines.at(0).text, QStringLiteral("Kaffee?"));
    QCOMPARE(lines.at(1).time, QStringLiteral("09:30:12"));
    QCOMPARE(lines.at(1).text, QStringLiteral("Termin"));
    // A line that is only a time keeps it as its text.
    QCOMPARE(lines.at(2).time, QString());
    QCOMPARE(lines.at(2).text, QStringLiteral("12:00"));
}

void tst_HistoryReader::readsOnWhereItStopped()
{
    QTextDocument document;
    Transcript transcript(&document);
    EmoticonCodes none;
    HistoryReader reader(none);
    transcript.showChatMessage(QStringLiteral("Anna"), HistoryDays::body(QStringLiteral("eins")), false, false);
    QCOMPARE(reader.read(document).size(), 1);
    // The last block is still empty and takes the next appended line, so its number is where the
    // following read has to start.
    int next = document.blockCount() - 1;
    // The header comes as a change of its own; its sender carries over to the body.
    transcript.appendTranscriptLine(QStringLiteral("Bernd sagt:"), Transcript::grey(), false, false);
    // A header alone makes no line, but the reader keeps Bernd for the next call. A new reader
    // would not know him.
    QCOMPARE(reader.read(document, next).size(), 0);
    next = document.blockCount() - 1;
    transcript.appendTranscriptLine(HistoryDays::body(QStringLiteral("zwei")), Qt::black, false, false);
    const QList<HistoryLine> lines = reader.read(document, next);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().sender, QStringLiteral("Bernd"));
    QCOMPARE(lines.first().text, QStringLiteral("zwei"));
    // The block number counts from the start of the document, not from the block where this read
    // began.
    QCOMPARE(lines.first().block, next);
}

void tst_HistoryReader::refusesWhatIsNoHistory_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain text") << QByteArray("Hallo, kein RTF")
                                << QStringLiteral("Die Verlaufsdatei \"x.rtf\" ist beschädigt und wurde übersprungen.");
    // The length is given because the data ends in two zero bytes; without it QByteArray would
    // stop at the first one and hold 8 bytes instead of 10.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                            << QStringLiteral("Die Verlaufsdatei \"x.rtf\" ist beschädigt und wurde übersprungen.");
    // An empty file exists and can be opened, so it counts as damaged, not as unreadable.
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("Die Verlaufsdatei \"x.rtf\" ist beschädigt und wurde übersprungen.");
    // "-" is a marker: the test writes no file for it, so opening fails and the other message is
    // due.
    QTest::newRow("missing") << QByteArray("-")
                             << QStringLiteral("Die Verlaufsdatei \"x.rtf\" kann nicht gelesen werden.");
}

void tst_HistoryReader::refusesWhatIsNoHistory()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.rtf"));
    if (content != "-") {
        // The file object ends with this block, which closes it and flushes the bytes before the
        // reader opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    EmoticonCodes none;
    HistoryReader reader(none);
    // Starts with one line in the list, so that the check for an empty list proves a failed read
    // clears it.
    QList<HistoryLine> lines{HistoryLine{}};
    QString got;
    QVERIFY(!reader.readFile(path, &lines, &got));
    QCOMPARE(got, error);
    QVERIFY(lines.isEmpty());
}

QTEST_MAIN(tst_HistoryReader)
#include "tst_historyreader.moc"
