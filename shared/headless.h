#pragma once

/// Chooses Qt's offscreen platform when no display is reachable (neither DISPLAY
/// nor WAYLAND_DISPLAY set) and QT_QPA_PLATFORM leaves the choice to us. Call it
/// before the application object is created.
void selectHeadlessPlatformIfNeeded();
