// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/commandsuggestions.h"

// Matches typed text against a fixed, sorted word list. update() sets the offer and the selected
// index from the input, and take() turns that index back into a command and ends the offer.
// Indexes refer to the sorted order, in which "ban" is 0 and "kick" is 3.
const QStringList &CommandSuggestions::words()
{
    // Filled in this order and shown sorted, as the list box sorts them.
    static const QStringList sorted = [] {
        QStringList list{QStringLiteral("kick"),      QStringLiteral("giveupadmin"), QStringLiteral("ban"),
                         QStringLiteral("makeadmin"), QStringLiteral("loginadmin"),  QStringLiteral("kickvoice"),
                         QStringLiteral("unban"),     QStringLiteral("bans")};
        list.sort(Qt::CaseInsensitive);
        return list;
    }();
    return sorted;
}

int CommandSuggestions::longestMatchingText()
{
    static const int longest = [] {
        qsizetype word = 0;
        for (const QString &w : words())
            word = std::max(word, w.size());
        // The two extra characters are the leading backslashes: "giveupadmin" has 11 letters,
        // which gives 13.
        return int(word) + 2;
    }();
    return longest;
}

void CommandSuggestions::update(const QString &plainText)
{
    const QString rest = plainText.size() < 3 ? QString() : plainText.mid(2);
    if (!plainText.startsWith(QStringLiteral("\\\\"))) {
        m_active = false;
        return;
    }
    m_active = true;
    const QStringList &list = words();
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).startsWith(rest, Qt::CaseSensitive))
            continue;
        // Only the first match counts: "\\k" offers "kick", the complete "\\kick" withdraws the
        // offer although "kickvoice" follows, and "\\kickv" offers that.
        if (list.at(i).size() > rest.size())
            m_selected = i;
        else
            m_active = false;
        return;
    }
    m_active = false;
}

QString CommandSuggestions::selectedWord() const
{
    const QStringList &list = words();
    return m_selected >= 0 && m_selected < list.size() ? list.at(m_selected) : QString();
}

QString CommandSuggestions::take()
{
    m_active = false;
    return QStringLiteral("\\\\") + selectedWord();
}
