// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

/// One part of a history search: a word, or a phrase in quotes; a "*" at its end
/// makes its last word a prefix.
struct SearchTerm
{
    QString text;   ///< as typed, blanks inside a phrase reduced to one
    QString folded; ///< TextFold::fold(text)
    bool phrase = false;
    bool prefix = false;

    bool operator==(const SearchTerm &o) const
    {
        return text == o.text && folded == o.folded && phrase == o.phrase && prefix == o.prefix;
    }
};

/// What the user typed into the history search: words (all of them must occur in a
/// line), "phrases in quotes" (the words in this order) and a prefix with "*"
/// ("Mül*"). Case and accents are ignored. Quotes left open run to the end; a part
/// without a letter or digit (a lone "*", ":-)") is left out, as the index holds
/// words only.
class SearchQuery
{
public:
    static SearchQuery parse(const QString &input);

    const QList<SearchTerm> &terms() const { return m_terms; }
    bool isEmpty() const { return m_terms.isEmpty(); }

    /// The query in the index's full-text syntax: every term quoted (so no operator
    /// word or sign the user typed has a meaning of its own), prefix terms marked;
    /// empty when there is nothing to search.
    QString matchExpression() const;

private:
    QList<SearchTerm> m_terms;
};
