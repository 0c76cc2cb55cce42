// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/magneticwindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// Sees a mouse button released anywhere in the program; installed only during a drag.
class ReleaseFilter : public QObject
{
public:
    ReleaseFilter(std::function<void()> released, QObject *parent) : QObject(parent), m_released(std::move(released)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::NonClientAreaMouseButtonRelease)
            m_released();
        return false;
    }

private:
    std::function<void()> m_released;
};

// Enough for the moves of one drag that the window manager has not confirmed yet.
constexpr int MaxPendingPlacements = 32;

// The edges a finished resize has dragged: those that moved while the opposite one
// stayed. A rectangle moved as a whole has no dragged edge.
Qt::Edges draggedEdges(const QRect &before, const QRect &after)
{
    Qt::Edges edges;
    const bool left = before.left() != after.left();
    const bool right = before.x() + before.width() != after.x() + after.width();
    const bool top = before.top() != after.top();
    const bool bottom = before.y() + before.height() != after.y() + after.height();
    if (left != right)
        edges |= left ? Qt::LeftEdge : Qt::RightEdge;
    if (top != bottom)
        edges |= top ? Qt::TopEdge : Qt::BottomEdge;
    return edges;
}

}

MagneticWindows::MagneticWindows(QObject *parent)
    : QObject(parent), m_enabled(canPlaceWindows()), m_geometry(*this),
      m_releaseFilter(new ReleaseFilter([this] { endDrag(); }, this))
{
    m_dragEnd.setSingleShot(true);
    m_dragEnd.setInterval(DragEndMs);
    connect(&m_dragEnd, &QTimer::timeout, this, &MagneticWindows::endDrag);
}

MagneticWindows::~MagneticWindows()
{
    if (m_drag.window)
        qApp->removeEventFilter(m_releaseFilter);
    for (WindowId window : m_geometry.windows())
        widgetOf(window)->removeEventFilter(this);
}

bool MagneticWindows::canPlaceWindows()
{
    // Wayland compositors place every window themselves and never say where.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool MagneticWindows::addWindow(QWidget *window, QWidget *parent)
{
    if (!m_enabled || !window)
        return false;
    const WindowId id = idOf(window);
    if (m_geometry.isRegistered(id))
        return false;
    if (!m_geometry.addWindow(id, parent ? idOf(parent) : 0))
        return false;
    window->installEventFilter(this);
    // A window deleted without unregistering must not leave a dangling entry.
    connect(window, &QObject::destroyed, this, [this, id] { forget(id); });
    return true;
}

bool MagneticWindows::removeWindow(QWidget *window)
{
    if (!window || !m_geometry.isRegistered(idOf(window)))
        return false;
    window->removeEventFilter(this);
    disconnect(window, &QObject::destroyed, this, nullptr);
    forget(idOf(window));
    return true;
}

void MagneticWindows::forget(WindowId window)
{
    if (idOf(m_drag.window) == window) {
        m_dragEnd.stop();
        qApp->removeEventFilter(m_releaseFilter);
        m_drag = Drag();
    }
    m_placed.remove(window);
    m_geometry.removeWindow(window);
}

bool MagneticWindows::isWindow(WindowId window) const
{
    const QWidget *widget = widgetOf(window);
    return widget && widget->isWindow();
}

QRect MagneticWindows::windowRect(WindowId window) const
{
    // A drag is noticed at its first step, when the window has moved already.
    if (window == m_starting)
        return m_drag.start;
    return widgetOf(window)->frameGeometry();
}

bool MagneticWindows::isMaximised(WindowId window) const
{
    return widgetOf(window)->isMaximized();
}

QRect MagneticWindows::workArea(WindowId window) const
{
    const QScreen *screen = widgetOf(window)->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool MagneticWindows::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = static_cast<QWidget *>(watched);
    if (!m_geometry.isRegistered(idOf(window)))
        return false;
    switch (event->type()) {
    case QEvent::Move: {
        const auto *move = static_cast<QMoveEvent *>(event);
        onGeometryChanged(window, move->pos() - move->oldPos(), QSize(0, 0));
        break;
    }
    case QEvent::Resize: {
        const auto *resize = static_cast<QResizeEvent *>(event);
        onGeometryChanged(window, QPoint(), resize->size() - resize->oldSize());
        break;
    }
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        m_geometry.checkGlueing();
        break;
    default:
        break;
    }
    return false;
}

void MagneticWindows::onGeometryChanged(QWidget *window, const QPoint &moved, const QSize &grown)
{
    // A hidden window is placed, not dragged (its moves arrive just before it shows).
    if ((moved.isNull() && grown.isNull()) || !window->isVisible())
        return;
    const WindowId id = idOf(window);
    const QRect now = window->frameGeometry();
    if (m_drag.window != window) {
        const bool carried = m_drag.window && m_geometry.isGlued(id) && m_geometry.parentOf(id) == idOf(m_drag.window);
        if (carried || isOwnPlacement(window, now.topLeft()))
            return;
        if (m_drag.window)
            endDrag();
        startDrag(window, QRect(now.topLeft() - moved, now.size() - grown));
    } else if (!m_drag.moved && !moved.isNull()) {
        // A resize at the left or top edge reports the new size first, then the new
        // position: the start keeps the old position.
        m_drag.start.translate(-moved);
    }
    m_drag.moved = m_drag.moved || !moved.isNull();
    if (now.size() != m_drag.start.size())
        m_drag.resized = true;
    // Resizing moves no other window; a move carries the glued ones along.
    if (!m_drag.resized) {
        for (const cMagneticWnd::Placement &p : m_geometry.gluedPlacements(id, now.topLeft()))
            place(widgetOf(p.window), QRect(p.topLeft, widgetOf(p.window)->frameGeometry().size()));
    }
    m_dragEnd.start();
}

bool MagneticWindows::isOwnPlacement(QWidget *window, const QPoint &topLeft)
{
    const auto pending = m_placed.find(idOf(window));
    if (pending == m_placed.end())
        return false;
    const int index = pending->indexOf(topLeft);
    if (index < 0) {
        pending->clear();
        return false;
    }
    // The same position may be reported twice (once by the toolkit, once by the
    // window manager), so it stays until another one comes.
    pending->remove(0, index);
    return true;
}

void MagneticWindows::startDrag(QWidget *window, const QRect &start)
{
    m_drag = Drag{window, start, false, false};
    // The window's top-left corner stands in for the cursor: the window manager moves
    // the window, and a move made by a program has no cursor at all.
    m_starting = idOf(window);
    m_geometry.startMoveOrResize(m_starting, m_drag.start.topLeft());
    m_starting = 0;
    qApp->installEventFilter(m_releaseFilter);
}

void MagneticWindows::endDrag()
{
    m_dragEnd.stop();
    qApp->removeEventFilter(m_releaseFilter);
    if (!m_drag.window)
        return;
    const Drag drag = std::exchange(m_drag, Drag());
    QWidget *window = drag.window;
    const WindowId id = idOf(window);
    const QRect now = window->frameGeometry();
    const bool placeable =
        window->isVisible()
        && !(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (placeable && drag.resized) {
        if (const Qt::Edges edges = draggedEdges(drag.start, now))
            place(window, m_geometry.sizing(id, now, edges));
    } else if (placeable) {
        const cMagneticWnd::MoveResult result = m_geometry.moving(id, now.topLeft(), now);
        place(window, result.rect);
        for (const cMagneticWnd::Placement &p : result.glued)
            place(widgetOf(p.window), QRect(p.topLeft, widgetOf(p.window)->frameGeometry().size()));
    }
    m_geometry.checkGlueing();
    emit dragEnded(window);
}

void MagneticWindows::place(QWidget *window, const QRect &frame)
{
    const WindowId id = idOf(window);
    const QRect current = window->frameGeometry();
    if (frame == current)
        return;
    QList<QPoint> &pending = m_placed[id];
    pending.append(frame.topLeft());
    if (pending.size() > MaxPendingPlacements)
        pending.removeFirst();
    if (frame.size() == current.size()) {
        window->move(frame.topLeft());
        return;
    }
    // setGeometry takes the inner rectangle; the frame keeps its margins.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    window->setGeometry(frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                       inner.right() - outer.right(), inner.bottom() - outer.bottom()));
}
