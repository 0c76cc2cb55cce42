// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

/// Who is typing, as the status bar shows it: the names reported as typing, in the
/// order they were first reported, joined by "," without a blank, then
/// " macht eine Eingabe" or " machen eine Eingabe". Names are never forgotten, so
/// going offline does not reset it.
class TypingLine
{
public:
    /// A "typing" report. Returns the new line (empty when nobody types).
    QString update(const QString &name, bool typing);
    QString text() const;
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        QString name;
        bool typing = false;
    };
    QList<Entry> m_entries;
};
