// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/fastreplace.h"

#include <QRandomGenerator>
#include <QTest>

// Checks FastReplace against hand-written results and against QString::replace(), which serves as
// the reference on random text. The data table covers the edge cases of position, limit and letter
// case, and each row goes through a fresh object and through the shared fastReplace(). The other
// tests keep one object over many calls, because its work buffer survives between calls and must
// not show in earlier or later results.
class tst_FastReplace : public QObject
{
    Q_OBJECT
private slots:
    void replaces_data();
    void replaces();
    void bufferReuseLeavesNoTrace();
    void matchesQStringReplaceOnRandomText();
    void chainedCallsMatchQStringReplace();
};

// The start column counts from one: 1 means the whole text, and 3 in "a|b|c" begins at the "b".
void tst_FastReplace::replaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("expected");
    const int all = FastReplace::NoLimit;
    QTest::newRow("bars removed") << "a|b||c|"
                                  << "|"
                                  << "" << 1 << all << false << "abc";
    // The result may shrink to nothing although the text was not empty.
    QTest::newRow("only bars") << "|||"
                               << "|"
                               << "" << 1 << all << false << "";
    QTest::newRow("same length in place") << "x:)y:)"
                                          << ":)"
                                          << "AB" << 1 << all << false << "xAByAB";
    QTest::newRow("longer") << ":) hi :)"
                            << ":)"
                            << "<img>" << 1 << all << false << "<img> hi <img>";
    QTest::newRow("shorter") << "abcabc"
                             << "abc"
                             << "z" << 1 << all << false << "zz";
    // QString::replace() differs here: with an empty search text it inserts the replacement around
    // each character. The random tests below use no empty search text, so the two stay comparable.
    QTest::newRow("empty find unchanged") << "abc"
                                          << ""
                                          << "x" << 1 << all << false << "abc";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b" << 1 << all << false << "";
    QTest::newRow("not found") << "abc"
                               << "d"
                               << "x" << 1 << all << false << "abc";
    // Matches are taken from the left and do not share characters: positions 1-2 and 3-4 become
    // "b", and the fifth "a" has no partner left.
    QTest::newRow("no overlaps") << "aaaaa"
                                 << "aa"
                                 << "b" << 1 << all << false << "bba";
    // The search goes on behind the inserted text. Searching it again would find "a" in "aa"
    // without end.
    QTest::newRow("replacement not searched again") << "aXa"
                                                    << "a"
                                                    << "aa" << 1 << all << false << "aaXaa";
    // The bar at position 2 lies before the start and stays; the text before the start is still
    // part of the result.
    QTest::newRow("start keeps the text before") << "a|b|c"
                                                 << "|"
                                                 << "" << 3 << all << false << "a|bc";
    // The start is inclusive: the bar at position 2 itself is replaced.
    QTest::newRow("start on an occurrence") << "a|b|c"
                                            << "|"
                                            << "-" << 2 << all << false << "a-b-c";
    QTest::newRow("start beyond the end") << "abc"
                                          << "a"
                                          << "x" << 9 << all << false << "abc";
    QTest::newRow("limit of one") << "a.b.c"
                                  << "."
                                  << "/" << 1 << 1 << false << "a/b.c";
    // Zero means no replacement at all, not "no limit"; that is what NoLimit is for.
    QTest::newRow("limit of zero") << "a.b.c"
                                   << "."
                                   << "/" << 1 << 0 << false << "a.b.c";
    QTest::newRow("case matters by default") << "Smile SMILE smile"
                                             << "smile"
                                             << "X" << 1 << all << false << "Smile SMILE X";
    QTest::newRow("case ignored") << "Smile SMILE smile"
                                  << "smile"
                                  << "X" << 1 << all << true << "X X X";
    QTest::newRow("case ignored keeps the rest") << "AbCabc"
                                                 << "B"
                                                 << "-" << 1 << all << true << "A-Ca-c";
    // The "8o" at position 2 is followed by another "8", so it is a false start. The real matches
    // begin at positions 4 and 7 and touch each other.
    QTest::newRow("rare character in the middle") << "x8o8oI8oIy"
                                                  << "8oI"
                                                  << "*" << 1 << all << false << "x8o**y";
    // "8-" are the last two characters, so the third character of the search text would lie beyond
    // the end. The partial match must be dropped without reading there.
    QTest::newRow("rare character near the end of the text") << "ab8-"
                                                             << "8-I"
                                                             << "*" << 1 << all << false << "ab8-";
    QTest::newRow("match at the very end") << "hex 8a8b 8-)"
                                           << "8-)"
                                           << "<p>" << 1 << all << false << "hex 8a8b <p>";
    // Position 2 is the "o" of the first "8oI". A match has to begin at or after the start, so the
    // first one stays whole.
    QTest::newRow("start inside a match") << "8oI8oI"
                                          << "8oI"
                                          << "*" << 2 << all << false << "8oI*";
    QTest::newRow("umlauts") << "Grüße, grüße"
                             << "ü"
                             << "ue" << 1 << all << false << "Grueße, grueße";
}

// Runs one table row through a new object and then through the shared instance, which still
// carries its state from the rows before.
void tst_FastReplace::replaces()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(int, start);
    QFETCH(int, maxCount);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, expected);
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    FastReplace replacer;
    QCOMPARE(replacer.replace(text, find, replacement, start, maxCount, cs), expected);
    // The program-wide instance behind fastReplace() must give the same result.
    QCOMPARE(fastReplace(text, find, replacement, start, maxCount, cs), expected);
}

// Uses one object for calls of very different sizes and checks both sides of the reuse: the buffer
// stays large, the returned strings do not depend on it.
void tst_FastReplace::bufferReuseLeavesNoTrace()
{
    FastReplace replacer;
    const QString big(10000, u'x');
    QCOMPARE(replacer.replace(big, QStringLiteral("x"), QStringLiteral("yy")), QString(20000, u'y'));
    // The 10000 characters double to 20000, so the buffer must have grown at least that far.
    const qsizetype grown = replacer.workSize();
    QVERIFY(grown >= 20000);
    // A short result after a long one: only its own characters, the buffer kept.
    QCOMPARE(replacer.replace(QStringLiteral("a|b"), QStringLiteral("|"), QString()), QStringLiteral("ab"));
    QCOMPARE(replacer.workSize(), grown);
    // A short result does not keep the large buffer alive.
    const QString small = replacer.replace(QStringLiteral("x|y"), QStringLiteral("|"), QString());
    // A result sharing the work buffer would report a capacity of 20000 or more. The bound of 1000
    // leaves room for rounding by the allocator.
    QVERIFY2(small.capacity() < 1000, qPrintable(QString::number(small.capacity())));
    // The result does not change when the buffer is reused afterwards.
    const QString kept = replacer.replace(QStringLiteral("1-2"), QStringLiteral("-"), QStringLiteral("+"));
    // Overwrites the buffer with a long run of "z". If the kept string pointed into it, it would
    // now read differently.
    replacer.replace(big, QStringLiteral("x"), QStringLiteral("z"));
    QCOMPARE(kept, QStringLiteral("1+2"));
}

void tst_FastReplace::matchesQStringReplaceOnRandomText()
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(20261222);
    // Eight characters, including those of the search texts below, make full and partial matches
    // frequent.
    const QString alphabet = QStringLiteral("ab|:)8-I");
    const QStringList finds{"a", "ab", "|", ":)", "aa", "b|:", "8-I", "a8", ":-)"};
    const QStringList replacements{"", "x", "xy", "<pic>", "a"};
    FastReplace replacer;
    for (int round = 0; round < 500; ++round) {
        QString text;
        // The bound is exclusive: lengths run from 0 to 59, so an empty text can occur.
        const int length = int(random.bounded(60));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(random.bounded(alphabet.size())));
        const QString find = finds.at(int(random.bounded(finds.size())));
        const QString replacement = replacements.at(int(random.bounded(replacements.size())));
        QString expected = text;
        expected.replace(find, replacement);
        // Start, limit and case are left to their defaults, which must therefore mean the same as
        // a plain QString::replace().
        QCOMPARE(replacer.replace(text, find, replacement), expected);
    }
}

void tst_FastReplace::chainedCallsMatchQStringReplace()
{
    // The smilie loop's way of calling: each result is the next call's text. Some
    // results are kept by the caller while the buffers go on being reused.
    QRandomGenerator random(20261223);
    const QString alphabet = QStringLiteral("ab|:)8-I(H)");
    const QStringList finds{"a", ":)", "(H)", "8-I", "|", "b", "bb"};
    // "(H)(H)" contains a search text and doubles it, so the text can grow from step to step,
    // while the empty replacement shrinks it again.
    const QStringList replacements{"", "X", "{pic}", "abc", "(H)(H)"};
    FastReplace replacer;
    for (int round = 0; round < 50; ++round) {
        QString text;
        const int length = int(random.bounded(400));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(random.bounded(alphabet.size())));
        QString expected = text;
        QString result = text;
        QList<QPair<QString, QString>> kept;
        for (int step = 0; step < 12; ++step) {
            const QString find = finds.at(int(random.bounded(finds.size())));
            const QString replacement = replacements.at(int(random.bounded(replacements.size())));
            expected.replace(find, replacement);
            // The text passed in is the object's own previous result, so the call must not
            // overwrite its input while still reading it.
            result = replacer.replace(result, find, replacement);
            QCOMPARE(result, expected);
            if (random.bounded(3) == 0)
                kept.append({result, expected});
        }
        // Compared again only after the twelve steps, when a string still tied to a reused buffer
        // would have changed.
        for (const auto &[got, want] : std::as_const(kept))
            QCOMPARE(got, want);
    }
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_FastReplace)
#include "tst_fastreplace.moc"
