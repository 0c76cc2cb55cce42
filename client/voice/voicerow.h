// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

/// One participant in the voice window's list: name, player number, which icon.
struct VoiceRow
{
    QString name;
    quint32 player = 0;
    bool speaking = false; ///< icon 2; silent is icon 1

    bool operator==(const VoiceRow &o) const { return name == o.name && player == o.player && speaking == o.speaking; }
};
