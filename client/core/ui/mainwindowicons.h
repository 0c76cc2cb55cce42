// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

/// The main window's pictures, drawn rather than shipped: the program's own icon
/// (window and tray) and the three image buttons beside the buddy list.
namespace MainWindowIcons {
/// A speech bubble, 32 x 32.
QIcon program();
/// 20 x 20: a closed envelope, a page with a folded corner, a zigzag of a shaking window.
QIcon privateMessage();
QIcon sendFile();
QIcon nudge();
}
