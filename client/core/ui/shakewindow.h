// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class WindowShaker;

/// Shakes a top-level window: 100 moves for 5, 1000 and 10, each start / divisor
/// units of 1/1440 inch (15 per pixel at 96 dots per inch) up, down, right or left
/// of the place it had when this shake began. The moves run on the event loop, so
/// the window repaints and other events are handled during the shake. Returns the
/// window's shaker (a child of the window) so callers can watch it. Natively on
/// Wayland, where a program cannot move its windows, it flashes the window instead
/// and returns null.
WindowShaker *shakeWindow(QWidget *window, int divisor = 5, int start = 1000, int step = 10);
