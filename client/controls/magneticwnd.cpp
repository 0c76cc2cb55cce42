// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/magneticwnd.h"

#include <cstdlib>

namespace {

// Right and bottom lie one past the last pixel, so flush neighbours share a value.
struct Edges
{
    int left, top, right, bottom;
};

Edges edgesOf(const QRect &r)
{
    // QRect::right() and bottom() name the last pixel, so the edges are summed from position and
    // size: x 0 with width 100 gives 100, the x of a flush neighbour.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QRect rectOf(const Edges &e)
{
    return QRect(e.left, e.top, e.right - e.left, e.bottom - e.top);
}

bool near(int a, int b, int snap)
{
    // Strict, so at a snap width of 10 a distance of 9 snaps and 10 does not; a width of 0 snaps
    // nothing.
    return std::abs(a - b) < snap;
}

// Snaps q against one target; a found offset replaces the one found before.
void snap(const Edges &q, const Edges &r, int s, int &dx, int &dy)
{
    // Left and right edges snap only if the two rectangles overlap vertically or lie less than s
    // apart. With s 10, q.left 107 and r.right 100 give dx -7.
    if (q.top < r.bottom + s && r.top - s < q.bottom) {
        if (near(q.left, r.left, s))
            dx = r.left - q.left;
        else if (near(q.left, r.right, s))
            dx = r.right - q.left;
        else if (near(q.right, r.left, s))
            dx = r.left - q.right;
        else if (near(q.right, r.right, s))
            dx = r.right - q.right;
    }
    if (q.left < r.right + s && r.left - s < q.right) {
        if (near(q.top, r.top, s))
            dy = r.top - q.top;
        else if (near(q.top, r.bottom, s))
            dy = r.bottom - q.top;
        else if (near(q.bottom, r.top, s))
            dy = r.top - q.bottom;
        else if (near(q.bottom, r.bottom, s))
            dy = r.bottom - q.bottom;
    }
}

}

cMagneticWnd::cMagneticWnd(const Host &host) : m_host(host) {}

bool cMagneticWnd::addWindow(WindowId window, WindowId parent)
{
    if (isRegistered(window) || !m_host.isWindow(window))
        return false;
    // The parent need not be registered yet: the child stays unglued until it is, and adding the
    // parent runs checkGlueing() again.
    if (parent != 0 && !m_host.isWindow(parent))
        return false;
    m_entries.append(Entry{window, parent, false, QRect()});
    checkGlueing();
    return true;
}

bool cMagneticWnd::removeWindow(WindowId window)
{
    const int index = indexOf(window);
    if (index < 0)
        return false;
    // Must happen before checkGlueing(), which asks the host for the rectangle of every entry
    // still listed; this window may already be going away.
    m_entries.removeAt(index);
    for (Entry &entry : m_entries) {
        if (entry.parent == window)
            entry.parent = 0;
    }
    checkGlueing();
    return true;
}

void cMagneticWnd::checkGlueing()
{
    // All rectangles are renewed before the first comparison, since a child may be listed ahead of
    // its parent.
    for (Entry &entry : m_entries) {
        entry.rect = m_host.windowRect(entry.window);
        entry.glued = false;
    }
    for (Entry &entry : m_entries) {
        const int parent = entry.parent != 0 ? indexOf(entry.parent) : -1;
        if (parent >= 0)
            entry.glued = touches(m_entries[parent].rect, entry.rect);
    }
    // Windows touching a glued sibling are glued too; a chain has no more links than
    // there are windows, so that many rounds reach its far end.
    for (int round = 0; round < m_entries.size(); ++round) {
        // Glue spreads only between windows with the same parent. Listed as C, B, A, with A
        // touching the parent, B touching A and C touching B, the first round glues B and the
        // second C.
        for (const Entry &j : m_entries) {
            if (!j.glued)
                continue;
            for (Entry &k : m_entries) {
                if (&k != &j && k.parent == j.parent && !k.glued)
                    k.glued = touches(j.rect, k.rect);
            }
        }
    }
}

QList<cMagneticWnd::WindowId> cMagneticWnd::windows() const
{
    QList<WindowId> ids;
    for (const Entry &entry : m_entries)
        ids.append(entry.window);
    return ids;
}

cMagneticWnd::WindowId cMagneticWnd::parentOf(WindowId window) const
{
    const int index = indexOf(window);
    return index >= 0 ? m_entries[index].parent : 0;
}

bool cMagneticWnd::isGlued(WindowId window) const
{
    const int index = indexOf(window);
    return index >= 0 && m_entries[index].glued;
}

bool cMagneticWnd::touches(const QRect &a, const QRect &b)
{
    const Edges ea = edgesOf(a);
    const Edges eb = edgesOf(b);
    const int unionWidth = std::max(ea.right, eb.right) - std::min(ea.left, eb.left);
    const int unionHeight = std::max(ea.bottom, eb.bottom) - std::min(ea.top, eb.top);
    // A union larger than both sizes together means a gap: widths 100 and 50 lying flush span 150
    // and pass, one pixel apart they span 151 and fail. Overlap alone is not enough, as an edge
    // value must also match exactly.
    if (a.width() + b.width() < unionWidth || a.height() + b.height() < unionHeight)
        return false;
    return eb.left == ea.left || eb.right == ea.left || eb.left == ea.right || eb.right == ea.right || ea.top == eb.top
           || ea.top == eb.bottom || eb.top == ea.bottom || eb.bottom == ea.bottom;
}

void cMagneticWnd::startMoveOrResize(WindowId window, const QPoint &cursor)
{
    m_workArea = m_host.workArea(window);
    for (Entry &entry : m_entries) {
        // A maximised window counts as the work area itself, so it adds no snap edges of its own.
        entry.rect = m_host.isMaximised(entry.window) ? m_workArea : m_host.windowRect(entry.window);
        if (entry.window == window) {
            m_startCursor = cursor;
            // Top-left (200,100) with the cursor at (230,110) gives (-30,-10), which moving() adds
            // to the later cursor position.
            m_cursorOffset = entry.rect.topLeft() - cursor;
        }
    }
}

cMagneticWnd::MoveResult cMagneticWnd::moving(WindowId window, const QPoint &cursor, const QRect &proposed) const
{
    const int s = m_snapWidth;
    QRect q(cursor + m_cursorOffset, proposed.size());
    int dx = 0;
    int dy = 0;

    const Edges work = edgesOf(m_workArea);
    const Edges moved = edgesOf(q);
    // Offsets are measured from the unsnapped place and replace each other per axis, so a window
    // found later beats the work area and earlier windows.
    snap(moved, work, s, dx, dy);
    for (const Entry &target : m_entries) {
        // Carried windows travel along; their starting rectangles would pull the window back.
        if (target.window != window && !carries(target, window))
            snap(moved, edgesOf(target.rect), s, dx, dy);
    }

    // The glued windows snap too, and whatever they find moves the whole group.
    const QPoint travelled = cursor - m_startCursor;
    for (const Entry &glued : m_entries) {
        if (!carries(glued, window))
            continue;
        const Edges g = edgesOf(glued.rect.translated(travelled));
        snap(g, work, s, dx, dy);
        for (const Entry &target : m_entries) {
            // Skips every glued window, whatever its parent, and the moved one, so the group does
            // not snap to itself.
            if (target.window != glued.window && !target.glued && target.window != window)
                snap(g, edgesOf(target.rect), s, dx, dy);
        }
    }

    q.translate(dx, dy);
    return MoveResult{q, gluedPlacements(window, q.topLeft())};
}

QList<cMagneticWnd::Placement> cMagneticWnd::gluedPlacements(WindowId window, const QPoint &topLeft) const
{
    QList<Placement> placements;
    const int index = indexOf(window);
    if (index < 0)
        return placements;
    // Measured from the stored rectangle, not from the previous step, so nothing adds up over a
    // drag. A parent going from (200,100) to (296,100) sends a glued window at (200,300) to
    // (296,300).
    const QPoint shift = topLeft - m_entries[index].rect.topLeft();
    for (const Entry &glued : m_entries) {
        if (carries(glued, window))
            placements.append(Placement{glued.window, glued.rect.topLeft() + shift});
    }
    return placements;
}

QRect cMagneticWnd::sizing(WindowId window, const QRect &proposed, Qt::Edges dragged) const
{
    const int s = m_snapWidth;
    const Edges o = edgesOf(proposed);
    Edges q = o;

    // Distances are taken from the proposed edges in o, so a snap to one target does not alter the
    // distance to the next, and the last match wins. The overlap tests use q, with earlier snaps
    // included.
    auto snapEdges = [&](const Edges &r) {
        if (q.top < r.bottom + s && r.top - s < q.bottom) {
            if (dragged & Qt::LeftEdge) {
                if (near(o.left, r.left, s))
                    q.left = r.left;
                else if (near(o.left, r.right, s))
                    q.left = r.right;
            }
            if (dragged & Qt::RightEdge) {
                if (near(o.right, r.left, s))
                    q.right = r.left;
                else if (near(o.right, r.right, s))
                    q.right = r.right;
            }
        }
        if (q.left < r.right + s && r.left - s < q.right) {
            if (dragged & Qt::BottomEdge) {
                if (near(o.bottom, r.top, s))
                    q.bottom = r.top;
                else if (near(o.bottom, r.bottom, s))
                    q.bottom = r.bottom;
            }
            if (dragged & Qt::TopEdge) {
                if (near(o.top, r.top, s))
                    q.top = r.top;
                else if (near(o.top, r.bottom, s))
                    q.top = r.bottom;
            }
        }
    };

    snapEdges(edgesOf(m_workArea));
    for (const Entry &target : m_entries) {
        // Glued windows are targets here, unlike in moving(), because a resize carries nothing
        // along.
        if (target.window != window)
            snapEdges(edgesOf(target.rect));
    }
    // Built from edges, so a right edge snapped from 395 to 400 widens the window by 5 and leaves
    // its left side in place.
    return rectOf(q);
}

int cMagneticWnd::indexOf(WindowId window) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].window == window)
            return i;
    }
    return -1;
}
