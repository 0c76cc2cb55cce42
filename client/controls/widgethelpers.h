// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>

class QAbstractItemView;
class QTextEdit;
class QWidget;

/// The client's small routines that work on windows and controls: placement,
/// flashing, compacting a path to a control's width, and the two guards (a
/// rich-text box frozen against input, a window kept within size limits).
namespace WidgetHelpers {

/// The path shortened with "..." in place of folders in its middle (the file name
/// kept as long as it can be) so it fits the control's width in the control's
/// font; a path that fits stays whole.
QString compactPathToWidth(const QString &path, const QWidget *control);

/// Above every window that is not topmost; position and size stay.
void makeTopmost(QWidget *window);
void setFullRowSelect(QAbstractItemView *view);
/// Asks the desktop to draw attention to the window; `invert` false does nothing
/// (the desktop ends the flashing itself when the window is activated).
void flashMainWindow(QWidget *window, bool invert);
/// True when one of the program's windows is the active window.
bool isAppActive();

/// Freezes the box: mouse, keyboard, wheel, focus and context-menu input have no
/// effect, while painting and scrolling by the program still work. One box at a
/// time: locking another unlocks the first.
void lockRichText(QTextEdit *box);
void unlockRichText();
QTextEdit *lockedRichText();

/// Keeps the window between the two sizes while it is neither minimised nor
/// maximised; maximised it fills the screen as usual. One window at a time;
/// unlimiting gives the window back its earlier limits.
void limitTrackSize(QWidget *window, const QSize &minimum, const QSize &maximum);
void unlimitTrackSize();

}
