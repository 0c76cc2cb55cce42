// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace Mnemonics {

namespace {

/// The place of the letter to mark in `caption`, or -1.
int chooseLetter(const QString &caption, const QSet<QChar> &taken)
{
    auto isFree = [&](int i) { return caption.at(i).isLetterOrNumber() && !taken.contains(caption.at(i).toLower()); };
    // Word starts come first: in "Save as" with s taken, this picks the a of "as", not the one in
    // "Save".
    for (int i = 0; i < caption.size(); ++i)
        if ((i == 0 || !caption.at(i - 1).isLetterOrNumber()) && isFree(i))
            return i;
    for (int i = 0; i < caption.size(); ++i)
        if (isFree(i))
            return i;
    return -1;
}

void assignAll(const QList<QAction *> &actions)
{
    // Letters marked by hand are collected before any are handed out, so an entry further down
    // keeps its own. "&&" is a literal ampersand and reserves nothing.
    QSet<QChar> taken;
    for (const QAction *action : actions) {
        const QString text = action->text();
        const int marked = text.indexOf(u'&');
        if (marked >= 0 && marked + 1 < text.size() && text.at(marked + 1) != u'&')
            taken.insert(text.at(marked + 1).toLower());
    }
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        // Done before the check for an existing mark, so submenus of marked entries are reached
        // too. Each menu starts with its own empty set of taken letters.
        if (QMenu *sub = action->menu())
            assign(sub);
        const QString text = action->text();
        // Also makes a second run harmless, as entries marked by the first are skipped.
        if (text.contains(u'&'))
            continue;
        const int at = chooseLetter(text, taken);
        if (at < 0)
            continue;
        taken.insert(text.at(at).toLower());
        QString withMark = text;
        withMark.insert(at, u'&');
        action->setText(withMark);
    }
}

} // namespace

void assign(QMenuBar *bar)
{
    assignAll(bar->actions());
}

void assign(QMenu *menu)
{
    assignAll(menu->actions());
}

} // namespace Mnemonics
