// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/searchquery.h"
#include "client/history/textfold.h"

#include <QtTest>

// Tests how typed search text becomes terms and a match expression, and how text is folded for
// comparing. Each parse row gives the input, the expected terms and the expected expression, with
// word() and phrase() building the terms. A term keeps the user's spelling beside its folded form,
// and the expression is made from the spelling. The metatype declared here lets a list of terms be
// a column of test data.
Q_DECLARE_METATYPE(QList<SearchTerm>)

class tst_SearchQuery : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void fold_data();
    void fold();
};

namespace {
// A term typed without quotes. The third field, phrase, is what sets it apart from phrase() below;
// prefix is true for a trailing star.
SearchTerm word(const QString &text, const QString &folded, bool prefix = false)
{
    return SearchTerm{text, folded, false, prefix};
}
SearchTerm phrase(const QString &text, const QString &folded, bool prefix = false)
{
    return SearchTerm{text, folded, true, prefix};
}
}

void tst_SearchQuery::parse_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<SearchTerm>>("terms");
    QTest::addColumn<QString>("expression");
    QTest::newRow("words") << QStringLiteral("  Kaffee   Müller ")
                           << QList<SearchTerm>{word("Kaffee", "kaffee"), word("Müller", "muller")}
                           << QStringLiteral("\"Kaffee\" \"Müller\"");
    // Runs of spaces inside the quotes shrink to one, in the text, the folded form and the
    // expression alike.
    QTest::newRow("phrase") << QStringLiteral("\"guten   Morgen\" Anna")
                            << QList<SearchTerm>{phrase("guten Morgen", "guten morgen"), word("Anna", "anna")}
                            << QStringLiteral("\"guten Morgen\" \"Anna\"");
    // The star leaves the term's text and stands outside the quotes in the expression; inside them
    // it would be part of the searched text.
    QTest::newRow("prefix") << QStringLiteral("Mül*") << QList<SearchTerm>{word("Mül", "mul", true)}
                            << QStringLiteral("\"Mül\" *");
    QTest::newRow("phrase with prefix") << QStringLiteral("\"bis mor\"*")
                                        << QList<SearchTerm>{phrase("bis mor", "bis mor", true)}
                                        << QStringLiteral("\"bis mor\" *");
    QTest::newRow("open quote runs to the end")
        << QStringLiteral("Tee \"bis  bald") << QList<SearchTerm>{word("Tee", "tee"), phrase("bis bald", "bis bald")}
        << QStringLiteral("\"Tee\" \"bis bald\"");
    // OR and NOT are quoted like other words, so they are searched for and do not act as operators
    // in the expression.
    QTest::newRow("operators are words") << QStringLiteral("Tee OR NOT Kaffee")
                                         << QList<SearchTerm>{word("Tee", "tee"), word("OR", "or"), word("NOT", "not"),
                                                              word("Kaffee", "kaffee")}
                                         << QStringLiteral("\"Tee\" \"OR\" \"NOT\" \"Kaffee\"");
    // Input without a letter or digit makes no term, not even the empty quotes or the lone star.
    QTest::newRow("signs without words dropped")
        << QStringLiteral(":-) * \"\" ^ Tee") << QList<SearchTerm>{word("Tee", "tee")} << QStringLiteral("\"Tee\"");
    // Only a star at the end asks for a prefix; one inside is dropped without splitting the word.
    QTest::newRow("star inside a word") << QStringLiteral("Te*e") << QList<SearchTerm>{word("Tee", "tee")}
                                        << QStringLiteral("\"Tee\"");
    QTest::newRow("accents and case") << QStringLiteral(
        "ÉCOLE Çà Søren") << QList<SearchTerm>{word("ÉCOLE", "ecole"), word("Çà", "ca"), word("Søren", "soren")}
                                      << QStringLiteral("\"ÉCOLE\" \"Çà\" \"Søren\"");
    QTest::newRow("nothing") << QStringLiteral("   ") << QList<SearchTerm>{} << QString();
}

void tst_SearchQuery::parse()
{
    QFETCH(QString, input);
    QFETCH(QList<SearchTerm>, terms);
    QFETCH(QString, expression);
    const SearchQuery query = SearchQuery::parse(input);
    // Compared first: a mismatch ends the test here, before the loop could index past the shorter
    // list.
    QCOMPARE(query.terms().size(), terms.size());
    for (int i = 0; i < terms.size(); ++i) {
        QCOMPARE(query.terms().at(i).text, terms.at(i).text);
        QCOMPARE(query.terms().at(i).folded, terms.at(i).folded);
        QCOMPARE(query.terms().at(i).phrase, terms.at(i).phrase);
        QCOMPARE(query.terms().at(i).prefix, terms.at(i).prefix);
    }
    QCOMPARE(query.isEmpty(), terms.isEmpty());
    QCOMPARE(query.matchExpression(), expression);
}

void tst_SearchQuery::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    // "ß" stays, as "ss" would make the text longer.
    QTest::newRow("German") << QStringLiteral("Müller ÄÖÜ äöü ß") << QStringLiteral("muller aou aou ß");
    QTest::newRow("French") << QStringLiteral("Élève façade") << QStringLiteral("eleve facade");
    // "Ø" and "Ł" have no decomposition in Unicode, so taking off combining marks alone would
    // leave them unchanged.
    QTest::newRow("Nordic and Polish") << QStringLiteral("Øre Łódź") << QStringLiteral("ore lodz");
    // One character can carry two marks, here diaeresis and acute on the "u"; both must go.
    QTest::newRow("double marks") << QStringLiteral("ǘ Ấ") << QStringLiteral("u a");
    QTest::newRow("Cyrillic case") << QStringLiteral("ПРИВЕТ") << QStringLiteral("привет");
    // The emoji is two UTF-16 units, and both have to come through unchanged.
    QTest::newRow("surrogates kept") << QStringLiteral("a😀B") << QStringLiteral("a😀b");
}

void tst_SearchQuery::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(TextFold::fold(text), folded);
    // With equal lengths, a position found in the folded text is also valid in the original.
    QCOMPARE(TextFold::fold(text).size(), text.size());
}

// Nothing here needs fonts or a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_SearchQuery)
#include "tst_searchquery.moc"
