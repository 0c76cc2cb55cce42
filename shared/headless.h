// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Chooses Qt's offscreen platform when no display is reachable (neither DISPLAY
/// nor WAYLAND_DISPLAY set) and QT_QPA_PLATFORM leaves the choice to us. Call it
/// before the application object is created.
void selectHeadlessPlatformIfNeeded();

/// For a program that places its windows itself (snapping, shaking, a window at
/// another's edge), which native Wayland does not let a client do: where an X display
/// is reachable (DISPLAY set, under Wayland that is XWayland) and QT_QPA_PLATFORM
/// leaves the choice to us, chooses X11. Call it before the application object.
void preferX11WhenReachable();
