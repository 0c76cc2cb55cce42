// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/controls/magneticwnd.h"

#include <QHash>
#include <QObject>
#include <QTimer>

class QWidget;

/// Makes registered top-level windows magnetic (the geometry is cMagneticWnd's).
///
/// The window manager runs the move loop, so nothing can change a window's rectangle
/// while the user drags it: the windows glued to it follow on every move event, and
/// the dragged window (with its glued windows) snaps when the drag ends, that is when
/// no move or resize has arrived for DragEndMs, or at once when the program sees a
/// mouse button released. Glue is recomputed when a drag ends and when a registered
/// window is shown, hidden, minimised, maximised or restored. Moves the program makes
/// itself count like drags; only the moves this class makes are told apart.
///
/// Where the platform cannot place windows (Wayland), addWindow() returns false and
/// nothing is watched.
class MagneticWindows : public QObject, private cMagneticWnd::Host
{
    Q_OBJECT
public:
    static constexpr int DragEndMs = 150;

    explicit MagneticWindows(QObject *parent = nullptr);
    ~MagneticWindows() override;

    /// Whether this platform lets a program place its windows.
    static bool canPlaceWindows();

    /// False if already registered, if `window` is no top-level window or `parent`
    /// (when given) is none, or where windows cannot be placed.
    bool addWindow(QWidget *window, QWidget *parent = nullptr);
    bool removeWindow(QWidget *window);

    /// How long a drag must rest before it counts as ended; DragEndMs unless changed.
    void setDragEndInterval(int ms) { m_dragEnd.setInterval(ms); }

    int snapWidth() const { return m_geometry.snapWidth(); }
    void setSnapWidth(int pixels) { m_geometry.setSnapWidth(pixels); }

    bool isGlued(QWidget *window) const { return m_geometry.isGlued(idOf(window)); }
    /// True from the first move or resize of a drag until it has ended.
    bool isDragging() const { return m_drag.window != nullptr; }

signals:
    /// A drag ended: the window has snapped and glue is recomputed.
    void dragEnded(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using WindowId = cMagneticWnd::WindowId;

    struct Drag
    {
        QWidget *window = nullptr;
        QRect start; // the outer rectangle before the first step
        bool resized = false;
        bool moved = false;
    };

    static WindowId idOf(const QWidget *window) { return reinterpret_cast<WindowId>(window); }
    static QWidget *widgetOf(WindowId id) { return reinterpret_cast<QWidget *>(id); }

    // cMagneticWnd::Host
    bool isWindow(WindowId window) const override;
    QRect windowRect(WindowId window) const override;
    bool isMaximised(WindowId window) const override;
    QRect workArea(WindowId window) const override;

    void onGeometryChanged(QWidget *window, const QPoint &moved, const QSize &grown);
    bool isOwnPlacement(QWidget *window, const QPoint &topLeft);
    void startDrag(QWidget *window, const QRect &start);
    void endDrag();
    void place(QWidget *window, const QRect &frame);
    void forget(WindowId window);

    const bool m_enabled;
    cMagneticWnd m_geometry;
    WindowId m_starting = 0;                 // the window whose drag is being started
    QHash<WindowId, QList<QPoint>> m_placed; // positions asked for, to know their echo
    Drag m_drag;
    QTimer m_dragEnd;
    QObject *m_releaseFilter;
};
