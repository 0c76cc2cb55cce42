// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMenuBar;
class QMenu;

/// Alt+letter access for menus whose captions are fixed texts: every entry gets a
/// letter of its own caption, underlined when shown, without changing what the
/// caption says. Per menu, the first free letter that starts a word, else the first
/// free letter at all; an entry with no free letter (or one already marked) is left
/// as it is. Submenus are marked the same way.
namespace Mnemonics {

void assign(QMenuBar *bar);
void assign(QMenu *menu);

}
