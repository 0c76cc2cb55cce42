// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

/// The suggestion logic for the administrator commands: when the input starts with
/// two backslashes, the first command word (alphabetically) that begins with the
/// rest of the text is offered, unless it equals the rest already.
class CommandSuggestions
{
public:
    /// The command words as the sorted list shows them.
    static const QStringList &words();
    /// Texts longer than this cannot match a word: callers may skip reading them.
    static int longestMatchingText();

    /// Runs after every key release: decides whether the list is offered and which
    /// word it selects (an index into words(); unchanged when nothing matches).
    void update(const QString &plainText);

    bool active() const { return m_active; }
    int selectedIndex() const { return m_selected; }
    QString selectedWord() const;
    void setSelectedIndex(int index) { m_selected = index; }

    /// Taking the suggestion: the text the input box gets, and the list is withdrawn.
    QString take();
    /// Withdraws the offer without taking it.
    void deactivate() { m_active = false; }

private:
    bool m_active = false;
    int m_selected = 0;
};
