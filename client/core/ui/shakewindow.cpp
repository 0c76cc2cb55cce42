// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/shakewindow.h"

#include "client/core/windowshaker.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
// Starts a shake and keeps one WindowShaker per window: the shaker is a child under a fixed object
// name, so a later call finds and restarts it instead of adding a second. On Wayland the window is
// only flagged for attention and the caller gets null.
const char *const ShakerName = "zwWindowShaker";
}

WindowShaker *shakeWindow(QWidget *window, int divisor, int start, int step)
{
    if (!window)
        return nullptr;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Native Wayland lets no program move its own window: the nudge flashes it.
        QApplication::alert(window);
        return nullptr;
    }
    auto *shaker = window->findChild<WindowShaker *>(QLatin1String(ShakerName), Qt::FindDirectChildrenOnly);
    if (!shaker) {
        QPointer<QWidget> target(window);
        WindowShaker::Target moves;
        moves.position = [target] { return target ? target->pos() : QPoint(); };
        moves.move = [target](const QPoint &pixels) {
            if (target)
                target->move(pixels);
        };
        // Read through the target at call time. At 96 dpi a pixel is 1440 / 96 = 15 units, so 1000
        // / 5 = 200 units is about 13 pixels.
        moves.unitsPerPixel = [target] {
            const int dpi = target ? target->logicalDpiY() : 96;
            return 1440.0 / (dpi > 0 ? dpi : 96);
        };
        shaker = new WindowShaker(std::move(moves), window);
        shaker->setObjectName(QLatin1String(ShakerName));
    }
    shaker->shakeWindow(divisor, start, step);
    return shaker;
}
