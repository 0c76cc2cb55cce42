// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/roster.h"

Roster::Roster(RosterList &list, SoundHook playSound) : m_list(list), m_playSound(std::move(playSound)) {}

int Roster::find(const QString &name) const
{
    const int count = m_list.count();
    for (int i = 1; i <= count; ++i) {
        if (m_list.item(i) == name)
            return i;
    }
    // Rows count from 1, which leaves 0 free to mean "not found".
    return 0;
}

void Roster::updateRoster(const QString &name, bool isOnline)
{
    const int found = find(name);
    if (isOnline && found == 0)
        m_list.add(name);
    else if (!isOnline && found != 0)
        m_list.remove(found);
    if (isOnline && m_playSound)
        m_playSound(OnlineSound);
}
