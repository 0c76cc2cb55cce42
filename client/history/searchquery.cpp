// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/searchquery.h"

#include "client/history/textfold.h"

namespace {

// One letter or digit is enough: "c++" passes, ":-)" does not.
bool hasWordCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

} // namespace

SearchQuery SearchQuery::parse(const QString &input)
{
    SearchQuery query;
    auto add = [&query](QString text, bool phrase) {
        bool prefix = false;
        // Stars come off before the blanks are reduced: "Mül*" becomes "Mül" with `prefix` set.
        while (text.endsWith(u'*')) {
            text.chop(1);
            prefix = true;
        }
        text = text.simplified();
        // Stars inside a word are dropped, so "a*b" is searched as "ab"; in a phrase they stay.
        if (!phrase)
            text.remove(u'*');
        if (!hasWordCharacter(text))
            return;
        query.m_terms.append(SearchTerm{text, TextFold::fold(text), phrase, prefix});
    };

    qsizetype i = 0;
    const qsizetype n = input.size();
    while (i < n) {
        const QChar c = input.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'"') {
            const qsizetype close = input.indexOf(u'"', i + 1);
            // Without a closing quote the phrase takes the rest of the input, and the scan ends
            // after it.
            const qsizetype end = close < 0 ? n : close;
            QString text = input.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            // A "*" right after the closing quote belongs to the phrase.
            while (i < n && input.at(i) == u'*') {
                text += u'*';
                ++i;
            }
            add(text, true);
        } else {
            qsizetype end = i;
            // A quote ends a word even without a blank: ab"c d" gives the word ab and the phrase
            // "c d".
            while (end < n && !input.at(end).isSpace() && input.at(end) != u'"')
                ++end;
            add(input.mid(i, end - i), false);
            i = end;
        }
    }
    return query;
}

QString SearchQuery::matchExpression() const
{
    QStringList parts;
    for (const SearchTerm &term : m_terms) {
        QString quoted = term.text;
        quoted.replace(u'"', QStringLiteral("\"\""));
        // A prefix star stands outside the quotes, as inside it would be part of the text: "Mül" *
        // "guten Tag".
        parts << u'"' + quoted + u'"' + (term.prefix ? QStringLiteral(" *") : QString());
    }
    return parts.join(u' ');
}
