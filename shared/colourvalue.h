// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

/// The stored and wire form of a colour: a 24-bit value with red in the low byte,
/// then green, then blue (the Font/Color setting, the dialogs, the buddy list's
/// colours). System colours (top bit set) are the buddy list's own business.
/// Header-only on QColor: its users link Qt Gui, zwshared itself does not.
inline quint32 colourValue(const QColor &colour)
{
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

inline QColor colourFromValue(quint32 value)
{
    return QColor(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}
