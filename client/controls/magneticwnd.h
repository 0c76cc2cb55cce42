// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <Qt>

/// The geometry of magnetic windows, free of widgets: while a registered window is
/// moved or resized its edges jump to the edges of the work area and of the other
/// registered windows once they come closer than snapWidth() pixels, and a window
/// that has a registered parent and touches it (or touches a glued sibling) is glued
/// to it, so moving the parent carries it along.
///
/// Windows are opaque non-zero ids; a Host answers what the window system knows.
/// Rectangles are outer (frame) rectangles in screen pixels. Edges are compared as
/// left, top, right = left + width, bottom = top + height, so two windows lying flush
/// side by side share an edge value.
class cMagneticWnd
{
public:
    using WindowId = quintptr;

    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool isWindow(WindowId window) const = 0;
        virtual QRect windowRect(WindowId window) const = 0;
        virtual bool isMaximised(WindowId window) const = 0;
        /// The work area of the screen the window is on.
        virtual QRect workArea(WindowId window) const = 0;
    };

    struct Placement
    {
        WindowId window;
        QPoint topLeft;
        bool operator==(const Placement &other) const { return window == other.window && topLeft == other.topLeft; }
    };

    struct MoveResult
    {
        QRect rect;             ///< the moved window's new rectangle
        QList<Placement> glued; ///< where its glued windows go
    };

    static constexpr int DefaultSnapWidth = 10;

    explicit cMagneticWnd(const Host &host);

    int snapWidth() const { return m_snapWidth; }
    void setSnapWidth(int pixels) { m_snapWidth = pixels; }

    /// False if the window is registered already, is no window, or if a parent is
    /// given that is no window. Otherwise appends it and checks glue.
    bool addWindow(WindowId window, WindowId parent = 0);
    /// False if not registered. Otherwise removes it, clears it as the parent of the
    /// others and checks glue.
    bool removeWindow(WindowId window);
    /// Recomputes every glued flag from the windows' current rectangles.
    void checkGlueing();

    bool isRegistered(WindowId window) const { return indexOf(window) >= 0; }
    QList<WindowId> windows() const;
    WindowId parentOf(WindowId window) const;
    bool isGlued(WindowId window) const;

    /// Two rectangles touch when no gap lies between them and they share an edge value.
    static bool touches(const QRect &a, const QRect &b);

    /// Start of a move or resize of `window` with the cursor at `cursor`: takes the
    /// work area and every window's rectangle, which then stay fixed until the next start.
    void startMoveOrResize(WindowId window, const QPoint &cursor);
    /// One move step: `proposed` gives only the size; the window goes where the cursor
    /// took it, snapped, and its glued windows keep their offset to it.
    MoveResult moving(WindowId window, const QPoint &cursor, const QRect &proposed) const;
    /// Where the glued windows of `window` go when it stands with its top-left at
    /// `topLeft`: their offsets to it as at the start.
    QList<Placement> gluedPlacements(WindowId window, const QPoint &topLeft) const;
    /// One resize step: snaps only the dragged edges of `proposed`.
    QRect sizing(WindowId window, const QRect &proposed, Qt::Edges dragged) const;

private:
    struct Entry
    {
        WindowId window = 0;
        WindowId parent = 0;
        bool glued = false;
        QRect rect;
    };

    int indexOf(WindowId window) const;
    bool carries(const Entry &entry, WindowId window) const { return entry.glued && entry.parent == window; }

    const Host &m_host;
    int m_snapWidth = DefaultSnapWidth;
    QList<Entry> m_entries;
    QRect m_workArea;
    QPoint m_startCursor;
    QPoint m_cursorOffset;
};
