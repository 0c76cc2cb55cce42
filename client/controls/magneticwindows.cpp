#include "client/controls/magneticwindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// Sees a mouse button released anywhere in the program; installed only during a drag.
class ReleaseFilter : public QObject {
public:
    ReleaseFilter(std::function<void()> released, QObject *parent)
        : QObject(parent)
        , m_released(std::move(released))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::NonClientAreaMouseButtonRelease)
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
    : QObject(parent)
    , m_enabled(canPlaceWindows())
    , m_geometry(*this)
    , m_releaseFilter(new ReleaseFilter([this] { endDrag(); }, this))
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
    m_known.insert(id, window->frameGeometry());
    if (!m_geometry.addWindow(id, parent ? idOf(parent) : 0)) {
        m_known.remove(id);
        return false;
    }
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
    m_known.remove(window);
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
    return m_known.value(window);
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
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (m_geometry.isRegistered(idOf(static_cast<QWidget *>(watched))))
            onGeometryChanged(static_cast<QWidget *>(watched));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (m_geometry.isRegistered(idOf(static_cast<QWidget *>(watched)))) {
            refresh(static_cast<QWidget *>(watched));
            m_geometry.checkGlueing();
        }
        break;
    default:
        break;
    }
    return false;
}

void MagneticWindows::refresh(QWidget *window)
{
    m_known.insert(idOf(window), window->frameGeometry());
}

void MagneticWindows::onGeometryChanged(QWidget *window)
{
    const WindowId id = idOf(window);
    const QRect now = window->frameGeometry();
    if (now == m_known.value(id))
        return;
    if (m_drag.window != window) {
        const bool carried = m_drag.window && m_geometry.isGlued(id)
            && m_geometry.parentOf(id) == idOf(m_drag.window);
        if (carried || isOwnPlacement(window, now.topLeft())) {
            refresh(window);
            return;
        }
        if (m_drag.window)
            endDrag();
        startDrag(window);   // takes the rectangles as they were before this step
    }
    refresh(window);
    if (now.size() != m_drag.start.size())
        m_drag.resized = true;
    // Resizing moves no other window; a move carries the glued ones along.
    if (!m_drag.resized) {
        for (const cMagneticWnd::Placement &p : m_geometry.gluedPlacements(id, now.topLeft()))
            place(widgetOf(p.window), QRect(p.topLeft, m_known.value(p.window).size()));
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

void MagneticWindows::startDrag(QWidget *window)
{
    m_drag = Drag{window, m_known.value(idOf(window)), false};
    // The window's top-left corner stands in for the cursor: the window manager moves
    // the window, and a move made by a program has no cursor at all.
    m_geometry.startMoveOrResize(idOf(window), m_drag.start.topLeft());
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
    const QRect now = m_known.value(id);
    const bool placeable = window->isVisible()
        && !(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (placeable && drag.resized) {
        if (const Qt::Edges edges = draggedEdges(drag.start, now))
            place(window, m_geometry.sizing(id, now, edges));
    } else if (placeable) {
        const cMagneticWnd::MoveResult result = m_geometry.moving(id, now.topLeft(), now);
        place(window, result.rect);
        for (const cMagneticWnd::Placement &p : result.glued)
            place(widgetOf(p.window), QRect(p.topLeft, m_known.value(p.window).size()));
    }
    m_geometry.checkGlueing();
    emit dragEnded(window);
}

void MagneticWindows::place(QWidget *window, const QRect &frame)
{
    const WindowId id = idOf(window);
    const QRect known = m_known.value(id);
    if (frame == known)
        return;
    QList<QPoint> &pending = m_placed[id];
    pending.append(frame.topLeft());
    if (pending.size() > MaxPendingPlacements)
        pending.removeFirst();
    m_known.insert(id, frame);
    if (frame.size() == known.size()) {
        window->move(frame.topLeft());
        return;
    }
    // setGeometry takes the inner rectangle; the frame keeps its margins.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    window->setGeometry(frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                       inner.right() - outer.right(), inner.bottom() - outer.bottom()));
}
