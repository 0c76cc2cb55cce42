// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/typingline.h"

#include <QStringList>

// Keeps one entry per reported name and builds the line from those now typing; an unknown name is
// appended even when it reports not typing, which fixes its place until clear().
QString TypingLine::update(const QString &name, bool typing)
{
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.name == name; });
    if (entry == m_entries.end()) {
        m_entries.append(Entry{name, false});
        // append() may move the list's storage, so the iterator is taken anew.
        entry = m_entries.end() - 1;
    }
    entry->typing = typing;
    return text();
}

QString TypingLine::text() const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        if (entry.typing)
            names << entry.name;
    }
    if (names.isEmpty())
        return QString();
    return names.join(u',')
           + (names.size() == 1 ? QStringLiteral(" macht eine Eingabe") : QStringLiteral(" machen eine Eingabe"));
}
