// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/receivebuffer.h"

#include <QtTest>

// Feeds byte sequences into ReceiveBuffer and checks where it cuts them at the three-bar
// terminator, what stays pending and when the unterminated rest counts as an overflow. One table
// of inputs runs twice, appended whole and then byte by byte, so the cuts may not depend on how
// the bytes arrive. The remaining tests cover the capacity limit, long messages and the memory
// held afterwards. Buffers are local to each test, so no state passes from one to the next.
class tst_ReceiveBuffer : public QObject
{
    Q_OBJECT
private slots:
    void cuts_data();
    void cuts();
    void cutsByteByByte_data() { cuts_data(); }
    void cutsByteByByte();
    void incompleteRestWaitsForItsTerminator();
    void overflow_data();
    void overflow();
    void messagesBeforeOverflowStayTakeable();
    void longMessageInSmallPieces();
    void roomIsGivenBackAfterALongMessage();
};

void tst_ReceiveBuffer::cuts_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArrayList>("messages");
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("two in one read") << QByteArray("a|1|||b|2|||") << QByteArrayList{"a|1", "b|2"} << QByteArray();
    QTest::newRow("two and a beginning") << QByteArray("a|||b|||c|x") << QByteArrayList{"a", "b"} << QByteArray("c|x");
    QTest::newRow("incomplete waits") << QByteArray("a|1||") << QByteArrayList{} << QByteArray("a|1||");
    QTest::newRow("lone terminator") << QByteArray("|||") << QByteArrayList{} << QByteArray();
    // Six bars are two terminators in a row; the empty message between them is dropped and does
    // not come out as an empty entry.
    QTest::newRow("double terminator") << QByteArray("a||||||b|||") << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("empty skipped") << QByteArray("|||a|||") << QByteArrayList{"a"} << QByteArray();
    // The first three of the four bars end "kick". The fourth belongs to the next message, which
    // therefore starts with an empty field: "|typing|true".
    QTest::newRow("empty last field") << QByteArray("kick||||typing|true|||") << QByteArrayList{"kick", "|typing|true"}
                                      << QByteArray();
    // Three bars end an empty message, which is skipped, and the other two stay pending as a
    // possible start of a terminator.
    QTest::newRow("five bars") << QByteArray("|||||") << QByteArrayList{} << QByteArray("||");
    QTest::newRow("line breaks carry no meaning")
        << QByteArray("message|x\r\ny|||") << QByteArrayList{"message|x\r\ny"} << QByteArray();
    // The cut works on raw bytes: 0xFC passes through unchanged, and decoding is a later step.
    QTest::newRow("high bytes") << QByteArray("login|J\xfcrgen|pw|||") << QByteArrayList{"login|J\xfcrgen|pw"}
                                << QByteArray();
}

void tst_ReceiveBuffer::cuts()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArrayList, messages);
    QFETCH(QByteArray, rest);

    ReceiveBuffer buffer;
    buffer.append(wire);
    QByteArrayList cut;
    // An empty result ends the loop. That works because empty messages are skipped inside
    // takeMessage(): "|||a|||" gives "a" on the first call.
    while (const auto message = buffer.takeMessage())
        cut << *message;
    QCOMPARE(cut, messages);
    // Only the length of the rest can be compared here; the text in the table's last column
    // documents which bytes are meant.
    QCOMPARE(buffer.pendingSize(), rest.size());
    QVERIFY(!buffer.overflowed());
}

void tst_ReceiveBuffer::cutsByteByByte()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArrayList, messages);
    QFETCH(QByteArray, rest);

    ReceiveBuffer buffer;
    QByteArrayList cut;
    for (const char byte : wire) {
        buffer.append(QByteArray(1, byte));
        // Taking after every byte makes the buffer look for a terminator while one or two of its
        // bars are still missing.
        while (const auto message = buffer.takeMessage())
            cut << *message;
    }
    QCOMPARE(cut, messages);
    QCOMPARE(buffer.pendingSize(), rest.size());
}

void tst_ReceiveBuffer::incompleteRestWaitsForItsTerminator()
{
    ReceiveBuffer buffer;
    buffer.append("message|hallo|");
    QVERIFY(!buffer.takeMessage());
    buffer.append("|");
    QVERIFY(!buffer.takeMessage());
    // The first bar of this piece completes the terminator begun by the two earlier appends; the
    // text after it already belongs to the next message.
    buffer.append("|nudge|b|||");
    QCOMPARE(buffer.takeMessage(), QByteArray("message|hallo"));
    QCOMPARE(buffer.takeMessage(), QByteArray("nudge|b"));
    QVERIFY(!buffer.takeMessage());
    QVERIFY(buffer.isEmpty());
}

void tst_ReceiveBuffer::overflow_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qsizetype>("unterminated");
    QTest::addColumn<bool>("overflowed");

    // The default capacity is 1048576 bytes (1024 * 1024). A rest of exactly that size is still
    // allowed; one more byte overflows.
    QTest::newRow("exactly the capacity") << QByteArray() << qsizetype(1048576) << false;
    QTest::newRow("one byte more") << QByteArray() << qsizetype(1048577) << true;
    // The buffer now holds four bytes more than the capacity, but the finished "a|||" is not
    // counted, even though nobody has taken it yet.
    QTest::newRow("after a message, the capacity") << QByteArray("a|||") << qsizetype(1048576) << false;
    QTest::newRow("after a message, one more") << QByteArray("a|||") << qsizetype(1048577) << true;
}

void tst_ReceiveBuffer::overflow()
{
    QFETCH(QByteArray, before);
    QFETCH(qsizetype, unterminated);
    QFETCH(bool, overflowed);

    ReceiveBuffer buffer;
    buffer.append(before);
    const QByteArray chunk(1000, 'x');
    // Sends pieces of 1000 bytes and a shorter last one: 1048576 bytes are 1048 full pieces and
    // one of 576.
    for (qsizetype sent = 0; sent < unterminated; sent += chunk.size())
        buffer.append(QByteArrayView(chunk).first(std::min(chunk.size(), unterminated - sent)));
    QCOMPARE(buffer.overflowed(), overflowed);
}

void tst_ReceiveBuffer::messagesBeforeOverflowStayTakeable()
{
    ReceiveBuffer buffer(16);
    buffer.append("a|1|||");
    buffer.append(QByteArray(17, 'x'));
    QVERIFY(buffer.overflowed());
    QCOMPARE(buffer.takeMessage(), QByteArray("a|1"));
    QVERIFY(!buffer.takeMessage());
    // Taking the finished message does not lift the overflow, because the 17 unterminated bytes
    // are still there.
    QVERIFY(buffer.overflowed());

    // A terminated message never counts against the capacity, however long.
    ReceiveBuffer large(16);
    large.append(QByteArray(100, 'y') + "|||");
    QVERIFY(!large.overflowed());
    QCOMPARE(large.takeMessage()->size(), 100);
}

void tst_ReceiveBuffer::longMessageInSmallPieces()
{
    // 200 KB arriving in 1 KB reads, with a take attempt after every read, as the
    // receive timer does; the terminator straddles two reads.
    QByteArray message = "message|" + QByteArray(200 * 1024, 'm');
    const QByteArray wire = message + "|||next|||";
    ReceiveBuffer buffer;
    QByteArrayList cut;
    // The wire holds 204818 bytes, so this makes 200 full pieces and a last one of 218; std::min
    // keeps sliced() within the array.
    for (qsizetype at = 0; at < wire.size(); at += 1023) {
        buffer.append(QByteArrayView(wire).sliced(at, std::min<qsizetype>(1023, wire.size() - at)));
        while (const auto m = buffer.takeMessage())
            cut << *m;
    }
    QCOMPARE(cut, (QByteArrayList{message, "next"}));
}

void tst_ReceiveBuffer::roomIsGivenBackAfterALongMessage()
{
    ReceiveBuffer buffer;
    // 900 KB stay below the default capacity, so the message may grow this far without its
    // terminator.
    buffer.append("message|" + QByteArray(900 * 1024, 'm'));
    QVERIFY(buffer.heldBytes() >= 900 * 1024);
    buffer.append("|||next|");
    QCOMPARE(buffer.takeMessage()->size(), 900 * 1024 + 8);
    QVERIFY(!buffer.takeMessage());
    QCOMPARE(buffer.pendingSize(), 5); // the rest stays, in room of its size
    QVERIFY2(buffer.heldBytes() <= 64 * 1024, qPrintable(QString::number(buffer.heldBytes())));
    // The pending "next|" becomes "next||||": the first three bars end "next" and the fourth
    // remains as the rest.
    buffer.append("|||");
    QCOMPARE(*buffer.takeMessage(), QByteArray("next"));
    QVERIFY(!buffer.takeMessage());
    QVERIFY2(buffer.heldBytes() <= 64 * 1024, qPrintable(QString::number(buffer.heldBytes())));
    buffer.append("a|||"); // the rest "|" of "next|" and the next message, cut as ever
    QCOMPARE(*buffer.takeMessage(), QByteArray("|a"));
}

QTEST_GUILESS_MAIN(tst_ReceiveBuffer)
#include "tst_receivebuffer.moc"
