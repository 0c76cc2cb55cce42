// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/streamheader.h"

#include <QtTest>

// The head of the data stream: what the parser makes of the first bytes, however
// they are cut into reads, and which names a receiver may write to.
class tst_StreamHeader : public QObject
{
    Q_OBJECT
private slots:
    void builds();
    void parses_data();
    void parses();
    // Shares the rows of parses(), so each stream is checked both as one read and cut into single
    // bytes.
    void parsesByteByByte_data() { parses_data(); }
    void parsesByteByByte();
    void ignoresBytesAfterTheVerdict();
    void safeNames_data();
    void safeNames();
};

void tst_StreamHeader::builds()
{
    const QByteArray header = StreamHeader::build(5300, QStringLiteral("report.pdf"));
    QCOMPARE(header, QByteArray("<begin size=5300;report.pdf>"));
    // "<begin size=" is 12 bytes, "5300" 4, ";" 1, "report.pdf" 10 and ">" 1, which makes 28. The
    // header ends at ">" with no terminator or line break behind it.
    QCOMPARE(header.size(), 28);
    // Windows-1252 on the wire, and 64-bit sizes in plain decimal.
    QCOMPARE(StreamHeader::build(Q_INT64_C(5368709120), QStringLiteral("Grüße.txt")),
             QByteArray("<begin size=5368709120;Gr\xfc\xdf"
                        "e.txt>"));

    // The first ">" ends the header, so a name holding one (legal on this system)
    // would push its tail into the file data of a transfer reported as complete.
    const QByteArray odd = StreamHeader::build(4, QStringLiteral("a>b.txt"));
    // The ">" is replaced and not dropped, so the name keeps its length and the header still has
    // exactly one end mark.
    QCOMPARE(odd, QByteArray("<begin size=4;a_b.txt>"));
    StreamHeader::Parser parser;
    // Feeds the built header back with the 4 bytes it announces. Had the ">" stayed in the name,
    // the parser would have taken "a" as the name and "b.txt>" as the start of the data.
    QCOMPARE(parser.feed(odd + "DATA"), StreamHeader::Parser::Status::Complete);
    QCOMPARE(parser.name(), QStringLiteral("a_b.txt"));
    QCOMPARE(parser.data(), QByteArray("DATA"));
}

using Status = StreamHeader::Parser::Status;

void tst_StreamHeader::parses_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");

    const int complete = int(Status::Complete);
    const int invalid = int(Status::Invalid);
    const int needMore = int(Status::NeedMore);
    QTest::newRow("header alone") << QByteArray("<begin size=5300;report.pdf>") << complete << qint64(5300)
                                  << QStringLiteral("report.pdf") << QByteArray();
    QTest::newRow("header and data in one read") << QByteArray("<begin size=3;a.txt>abc") << complete << qint64(3)
                                                 << QStringLiteral("a.txt") << QByteArray("abc");
    // The data contains both separators of the header. Once the first ">" has ended the header,
    // the bytes after it must be passed on without being searched again.
    QTest::newRow("data holding > and ;") << QByteArray("<begin size=4;a.txt>;>>x") << complete << qint64(4)
                                          << QStringLiteral("a.txt") << QByteArray(";>>x");
    QTest::newRow("empty file") << QByteArray("<begin size=0;leer.txt>") << complete << qint64(0)
                                << QStringLiteral("leer.txt") << QByteArray();
    // The length is given because the data is a NUL byte, at which the constructor would otherwise
    // stop: 16 bytes of header plus 1 of data are 17.
    QTest::newRow("one byte") << QByteArray("<begin size=1;b>\x00", 17) << complete << qint64(1) << QStringLiteral("b")
                              << QByteArray(1, '\0');
    // 5368709120 is 5 times 2^30 and does not fit into 32 bits, so a size kept in an int anywhere
    // on the way would show here.
    QTest::newRow("past 4 GiB") << QByteArray("<begin size=5368709120;gross.iso>") << complete << Q_INT64_C(5368709120)
                                << QStringLiteral("gross.iso") << QByteArray();
    QTest::newRow("leading zeros") << QByteArray("<begin size=007;x>") << complete << qint64(7) << QStringLiteral("x")
                                   << QByteArray();
    // Only the first ";" separates size and name. Later ones belong to the name, as they are legal
    // in file names.
    QTest::newRow("name with a second ;") << QByteArray("<begin size=2;a;b.txt>hi") << complete << qint64(2)
                                          << QStringLiteral("a;b.txt") << QByteArray("hi");
    // The parser hands the name over as it came, folders included. A caller has to pass it through
    // safeFileName() before it makes a path of it.
    QTest::newRow("folder parts kept for the name rules")
        << QByteArray("<begin size=1;..\\sub/x.txt>z") << complete << qint64(1) << QStringLiteral("..\\sub/x.txt")
        << QByteArray("z");
    // The byte c4 has to become the letter Ä. The escape ends by itself here because "r" is no hex
    // digit. In builds() the literal is split after \xdf, since the "e" that follows would be read
    // as part of the escape.
    QTest::newRow("Windows-1252 name") << QByteArray("<begin size=0;\xc4rger.txt>") << complete << qint64(0)
                                       << QStringLiteral("Ärger.txt") << QByteArray();
    // An empty name is still a complete header. The replacement name comes from safeFileName(),
    // not from the parser.
    QTest::newRow("empty name") << QByteArray("<begin size=0;>") << complete << qint64(0) << QString() << QByteArray();

    // The -1 and the empty values in this and the following rows are fillers: both tests compare
    // size, name and data for complete headers only.
    QTest::newRow("incomplete start") << QByteArray("<begin si") << needMore << qint64(-1) << QString() << QByteArray();
    QTest::newRow("no > yet") << QByteArray("<begin size=12;a.t") << needMore << qint64(-1) << QString()
                              << QByteArray();
    // The ">" arrives before any ";", so no later byte could repair the header and waiting for
    // more would be pointless.
    QTest::newRow("missing ;") << QByteArray("<begin size=5300>abc") << invalid << qint64(-1) << QString()
                               << QByteArray();
    QTest::newRow("junk size") << QByteArray("<begin size=12ab;a.txt>") << invalid << qint64(-1) << QString()
                               << QByteArray();
    // Only digits may form the size. QByteArray::toLongLong() on its own would accept the sign
    // here and the blank in the next row, so the digits have to be checked separately.
    QTest::newRow("negative size") << QByteArray("<begin size=-5;a.txt>") << invalid << qint64(-1) << QString()
                                   << QByteArray();
    QTest::newRow("blank in size") << QByteArray("<begin size= 5;a.txt>") << invalid << qint64(-1) << QString()
                                   << QByteArray();
    QTest::newRow("empty size") << QByteArray("<begin size=;a.txt>") << invalid << qint64(-1) << QString()
                                << QByteArray();
    // 20 nines are beyond 9223372036854775807, the largest qint64. The overflow must be reported
    // and not wrapped into some other size.
    QTest::newRow("size past 64 bits") << QByteArray("<begin size=99999999999999999999;a>") << invalid << qint64(-1)
                                       << QString() << QByteArray();
    // The first byte already differs from "<", so the verdict does not need a ">" that a foreign
    // protocol may not send.
    QTest::newRow("not a header") << QByteArray("GET / HTTP/1.0\r\n") << invalid << qint64(-1) << QString()
                                  << QByteArray();
    QTest::newRow("wrong case") << QByteArray("<BEGIN size=1;a>x") << invalid << qint64(-1) << QString()
                                << QByteArray();
    // 5000 bytes of name without an end must yield Invalid, not NeedMore. A peer that sends no ">"
    // could otherwise make the receiver collect bytes without limit.
    QTest::newRow("header without end") << QByteArray("<begin size=1;" + QByteArray(5000, 'a')) << invalid << qint64(-1)
                                        << QString() << QByteArray();
}

void tst_StreamHeader::parses()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, status);
    QFETCH(qint64, size);
    QFETCH(QString, name);
    QFETCH(QByteArray, data);

    StreamHeader::Parser parser;
    QCOMPARE(int(parser.feed(stream)), status);
    if (status == int(Status::Complete)) {
        QCOMPARE(parser.size(), size);
        QCOMPARE(parser.name(), name);
        QCOMPARE(parser.data(), data);
    }
}

void tst_StreamHeader::parsesByteByByte()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, status);
    QFETCH(qint64, size);
    QFETCH(QString, name);
    QFETCH(QByteArray, data);

    // Split over as many reads as there are bytes: the verdict is the same, and the
    // file bytes after ">" are collected from the later reads by the receiver, so
    // here data() holds at most the bytes of the read that completed the header.
    StreamHeader::Parser parser;
    QByteArray after;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        // The status is checked before feeding, because a parser that has decided drops further
        // bytes. For "<begin size=3;a.txt>abc" the header ends with byte 20, so at i = 20 the rest
        // "abc" goes to "after" and not to the parser.
        if (parser.status() != Status::NeedMore) {
            after.append(stream.mid(i));
            break;
        }
        parser.feed(stream.mid(i, 1));
    }
    // Rows that need more run the loop to its end without a verdict. Invalid ones may leave it
    // early, but must end with the same status as in one read.
    QCOMPARE(int(parser.status()), status);
    if (status == int(Status::Complete)) {
        QCOMPARE(parser.size(), size);
        QCOMPARE(parser.name(), name);
        // The two parts together must give the data of the single read, with no byte lost or
        // doubled at the border.
        QCOMPARE(parser.data() + after, data);
    }
}

void tst_StreamHeader::ignoresBytesAfterTheVerdict()
{
    StreamHeader::Parser parser;
    QCOMPARE(parser.feed("<begin size=1;a>"), Status::Complete);
    // Bytes fed after completion are neither collected nor an error. The caller has to take the
    // data of later reads itself, as they do not turn up in data().
    QCOMPARE(parser.feed("zz"), Status::Complete);
    QCOMPARE(parser.data(), QByteArray());

    StreamHeader::Parser junk;
    QCOMPARE(junk.feed("x"), Status::Invalid);
    // Invalid is final as well: a correct header afterwards does not revive the parser, so another
    // stream needs a new one.
    QCOMPARE(junk.feed("<begin size=1;a>"), Status::Invalid);
}

void tst_StreamHeader::safeNames_data()
{
    QTest::addColumn<QString>("headerName");
    QTest::addColumn<QString>("safe");

    QTest::newRow("plain") << QStringLiteral("report.pdf") << QStringLiteral("report.pdf");
    // The backslash counts as a separator on every system, also where it is legal inside a name.
    // The part after the last separator is what remains.
    QTest::newRow("backslash folder up") << QStringLiteral("..\\x.txt") << QStringLiteral("x.txt");
    QTest::newRow("backslash sub folder") << QStringLiteral("sub\\x.txt") << QStringLiteral("x.txt");
    QTest::newRow("slash folders") << QStringLiteral("/etc/../home/x.txt") << QStringLiteral("x.txt");
    QTest::newRow("drive") << QStringLiteral("C:\\Windows\\win.ini") << QStringLiteral("win.ini");
    // "Datei" is the fallback for names of which nothing usable is left, so the result can be used
    // as a file name without a check for empty.
    QTest::newRow("empty") << QString() << QStringLiteral("Datei");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("Datei");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("Datei");
    QTest::newRow("folder only") << QStringLiteral("sub\\") << QStringLiteral("Datei");
    // The dot rule has to run after the folders are cut off. Checked before, "a/.." would pass and
    // its last part would name the parent folder.
    QTest::newRow("dot dot after folder") << QStringLiteral("a/..") << QStringLiteral("Datei");
    // One control character gives up the whole name. It is not cut out or replaced, unlike the ">"
    // in build().
    QTest::newRow("tab") << QStringLiteral("a\tb.txt") << QStringLiteral("Datei");
    QTest::newRow("newline") << QStringLiteral("a\nb.txt") << QStringLiteral("Datei");
    QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("x") << QStringLiteral("Datei");
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("Datei");
    // Byte 81 has no character in Windows-1252 and can reach the name as the control U+0081, so
    // the range above 7f has to be checked too.
    QTest::newRow("C1 control from an undefined byte") << QStringLiteral("a\u0081b") << QStringLiteral("Datei");
    QTest::newRow("hidden file kept") << QStringLiteral(".profile") << QStringLiteral(".profile");
    // Only one and two dots have a meaning as folders. Three are an ordinary name, so the rule
    // must compare the whole name and not just look for leading dots.
    QTest::newRow("three dots kept") << QStringLiteral("...") << QStringLiteral("...");
    QTest::newRow("umlauts kept") << QStringLiteral("Grüße.txt") << QStringLiteral("Grüße.txt");
}

void tst_StreamHeader::safeNames()
{
    QFETCH(QString, headerName);
    QFETCH(QString, safe);
    QCOMPARE(StreamHeader::safeFileName(headerName), safe);
}

QTEST_GUILESS_MAIN(tst_StreamHeader)
#include "tst_streamheader.moc"
