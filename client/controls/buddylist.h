// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

class ListBoxEX;

/// The look of the main window's buddy list: Arial 9 bold, text and selection in
/// the window's blue (red 0x33, green 0x5E, blue 0xA8), flat without a border (the
/// window draws its own frame), names right-aligned, a small person before each.
namespace BuddyList {

void applyStyle(ListBoxEX &list);

/// A 13 x 13 person, green head over a blue body, drawn here so no image file is
/// needed; at the screen's scale factor (13 x 13 device-independent pixels).
QPixmap personIcon();

}
