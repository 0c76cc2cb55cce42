// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/cp1252.h"
#include "shared/wire.h"

#include <QtTest>

// Checks the two layers between text and the bytes on the wire: Cp1252 converts characters to
// single bytes and back, and Wire builds messages on top of it from fields, bars and the
// terminator. The conversion has to be reversible for all 256 byte values, while characters
// without a byte are replaced. The field tests pin down how empty and absent fields behave.
class tst_Wire : public QObject
{
    Q_OBJECT
private slots:
    void everyByteRoundTrips();
    void undefinedBytesMapToControls();
    void encodes_data();
    void encodes();
    void framesAndSplits();
    void flags_data();
    void flags();
};

void tst_Wire::everyByteRoundTrips()
{
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all.append(char(byte));
    const QString text = Cp1252::decode(all);
    // One character per byte, so the index into the text below is the byte value itself.
    QCOMPARE(text.size(), 256);
    QCOMPARE(Cp1252::encode(text), all);
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x9F), QChar(0x0178));
    QCOMPARE(text.at(0xE4), QChar(u'ä'));
}

void tst_Wire::undefinedBytesMapToControls()
{
    // Windows-1252 assigns no character to these five bytes. They decode to the control character
    // of the same number, which lets them survive the round trip.
    for (const int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QCOMPARE(Cp1252::decode(QByteArray(1, char(byte))), QString(QChar(byte)));
}

void tst_Wire::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << QStringLiteral("login|anna|x") << QByteArray("login|anna|x");
    // The literal is split before "e" because a hex escape takes every hex digit that follows;
    // "\xdfe" would be read as one number.
    QTest::newRow("umlauts") << QStringLiteral("Jürgen Größe")
                             << QByteArray("J\xfcrgen Gr\xf6\xdf"
                                           "e");
    QTest::newRow("euro and quotes") << QStringLiteral("€ „x“") << QByteArray("\x80 \x84x\x93");
    QTest::newRow("outside the code page") << QStringLiteral("a\u0416b") << QByteArray("a?b");
    // The character takes two UTF-16 units in the QString, yet must give a single question mark.
    QTest::newRow("astral is one character") << QString::fromUcs4(U"x\U0001F600y") << QByteArray("x?y");
    // Byte 0x80 stands for the euro sign, so U+0080 has no byte of its own, unlike U+0081, which
    // maps to 0x81.
    QTest::newRow("C1 control without a byte") << QString(QChar(0x0080)) << QByteArray("?");
}

void tst_Wire::encodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp1252::encode(text), bytes);
}

void tst_Wire::framesAndSplits()
{
    QCOMPARE(Wire::frame(QStringLiteral("typing|true")), QByteArray("typing|true|||"));
    // The bar of the empty last field is kept in front of the terminator, which makes four bars in
    // a row.
    QCOMPARE(Wire::frame(QStringLiteral("kick|")), QByteArray("kick||||"));
    // Empty fields at the start or the end are kept, so the positions of the other fields do not
    // shift.
    QCOMPARE(Wire::split(QStringLiteral("|b")), (QStringList{QString(), QStringLiteral("b")}));
    QCOMPARE(Wire::split(QStringLiteral("login|anna|")),
             (QStringList{QStringLiteral("login"), QStringLiteral("anna"), QString()}));
    QCOMPARE(Wire::join({QStringLiteral("userlst"), QStringLiteral("anna"), QStringLiteral("true")}),
             QStringLiteral("userlst|anna|true"));
    QCOMPARE(Wire::decode("nudge|J\xfcrgen"), QStringLiteral("nudge|Jürgen"));
    const QStringList fields = Wire::split(QStringLiteral("nudge|anna"));
    QCOMPARE(Wire::field(fields, 1), QStringLiteral("anna"));
    // An index past the last field gives an empty string, so callers can read optional fields
    // without checking the count.
    QCOMPARE(Wire::field(fields, 2), QString());
}

void tst_Wire::flags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("true") << QStringLiteral("true") << true;
    // The comparison is exact: other capitals or a trailing blank count as false.
    QTest::newRow("capital True") << QStringLiteral("True") << false;
    QTest::newRow("false") << QStringLiteral("false") << false;
    QTest::newRow("trailing blank") << QStringLiteral("true ") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Wire::flags()
{
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(Wire::isTrue(text), value);
    QCOMPARE(Wire::flag(true), QStringLiteral("true"));
    QCOMPARE(Wire::flag(false), QStringLiteral("false"));
}

QTEST_GUILESS_MAIN(tst_Wire)
#include "tst_wire.moc"
