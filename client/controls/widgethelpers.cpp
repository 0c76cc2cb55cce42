// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/widgethelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QTextEdit>

namespace WidgetHelpers {

// Adjusts windows and controls through free functions. Two pairs of them keep state in this file:
// lockRichText and unlockRichText share s_lock, limitTrackSize and unlimitTrackSize share s_limit.
// Both pairs follow one pattern: undo the previous target, remember the widget's old settings,
// then install an event filter that is a child of the widget. The widget therefore owns its
// filter, and the stored QPointers turn null when it is destroyed, so a later undo has nothing to
// touch.
QString compactPathToWidth(const QString &path, const QWidget *control)
{
    const QFontMetrics metrics(control->font());
    const int width = control->width();
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QChar separator = path.contains(u'\\') ? u'\\' : u'/';
    QStringList parts = path.split(separator);
    const QString ellipsis = QStringLiteral("...");
    // At least one folder must lie between the first part and the name; "a/b.txt" has two parts
    // and goes straight to the elided form.
    if (parts.size() >= 3) {
        // Drop folders after the first part, from the left, until it fits.
        const QString head = parts.first();
        const QString name = parts.last();
        QStringList middle = parts.mid(1, parts.size() - 2);
        while (!middle.isEmpty()) {
            // The whole path did not fit, so a folder goes before the first measurement:
            // "C:\a\b\c.txt" is tried as "C:\...\b\c.txt", then as "C:\...\c.txt".
            middle.removeFirst();
            const QString candidate = QStringList{head, ellipsis}.join(separator) + separator
                                      + (middle.isEmpty() ? name : middle.join(separator) + separator + name);
            if (metrics.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    // Not even the shortest form fits: cut the end as well.
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

void makeTopmost(QWidget *window)
{
    // Geometry and visibility must be read before the flag changes, because that change hides the
    // window and may move it.
    const QRect geometry = window->geometry();
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setGeometry(geometry);
    if (wasVisible)
        window->show(); // changing the flags hides a window
}

void setFullRowSelect(QAbstractItemView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void flashMainWindow(QWidget *window, bool invert)
{
    if (invert)
        QApplication::alert(window);
}

bool isAppActive()
{
    return QApplication::activeWindow() != nullptr;
}

namespace {

// Swallows the input of a locked rich-text box and its viewport.
class InputBlocker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true ends the delivery before the widget sees the event. Types not listed,
        // such as Paint and FocusOut, pass through.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::FocusIn:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

// What unlockRichText needs to undo a lock: the box, its filter and the two policies it had
// before.
struct Lock
{
    QPointer<QTextEdit> box;
    QPointer<InputBlocker> blocker;
    Qt::FocusPolicy focusPolicy = Qt::NoFocus;
    Qt::ContextMenuPolicy menuPolicy = Qt::DefaultContextMenu;
};
Lock s_lock;

// Keeps the guarded window within its limits while it is in its normal state; a
// maximised window fills the screen as usual.
class LimitGuard : public QObject
{
public:
    LimitGuard(QWidget *window, const QSize &minimum, const QSize &maximum)
        : QObject(window), m_window(window), m_minimum(minimum), m_maximum(maximum)
    {
        window->installEventFilter(this);
        apply();
    }
    void apply()
    {
        // The limits are lifted in these states, since a maximum size would otherwise also cap a
        // maximised window; QWIDGETSIZE_MAX is Qt's value for no limit.
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
            m_window->setMinimumSize(0, 0);
            m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            m_window->setMinimumSize(m_minimum);
            m_window->setMaximumSize(m_maximum);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The event arrives after the state has changed, so apply() reads the new state.
        if (event->type() == QEvent::WindowStateChange)
            apply();
        return false;
    }

private:
    // A plain pointer is enough: the window is the guard's parent and deletes it.
    QWidget *m_window;
    QSize m_minimum;
    QSize m_maximum;
};

// The earlier limits come back when the guard goes.
struct Limit
{
    QPointer<QWidget> window;
    QPointer<LimitGuard> guard;
    QSize oldMinimum;
    QSize oldMaximum;
};
Limit s_limit;

} // namespace

void lockRichText(QTextEdit *box)
{
    // Comes before the null test, so a null box just unlocks. Locking the same box twice also
    // depends on it: otherwise NoFocus would be saved as the box's own policy.
    unlockRichText();
    if (!box)
        return;
    s_lock.box = box;
    s_lock.blocker = new InputBlocker(box);
    s_lock.focusPolicy = box->focusPolicy();
    s_lock.menuPolicy = box->contextMenuPolicy();
    box->installEventFilter(s_lock.blocker);
    box->viewport()->installEventFilter(s_lock.blocker);
    box->setFocusPolicy(Qt::NoFocus);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    // The new policy only prevents gaining focus; a box that has it already must give it up
    // explicitly.
    if (box->hasFocus())
        box->clearFocus();
}

void unlockRichText()
{
    if (s_lock.box) {
        s_lock.box->setFocusPolicy(s_lock.focusPolicy);
        s_lock.box->setContextMenuPolicy(s_lock.menuPolicy);
    }
    delete s_lock.blocker; // also removes it from the box and the viewport
    s_lock = Lock();
}

QTextEdit *lockedRichText()
{
    return s_lock.box;
}

void limitTrackSize(QWidget *window, const QSize &minimum, const QSize &maximum)
{
    // Restores the earlier limits first, so that the sizes saved below are the window's own and
    // not those of a previous guard.
    unlimitTrackSize();
    if (!window)
        return;
    s_limit.window = window;
    // Both sizes are saved before the guard is made, because its constructor applies the new
    // limits at once.
    s_limit.oldMinimum = window->minimumSize();
    s_limit.oldMaximum = window->maximumSize();
    s_limit.guard = new LimitGuard(window, minimum, maximum);
}

void unlimitTrackSize()
{
    // The guard goes first; while it lives, the next state change would overwrite the restored
    // limits.
    delete s_limit.guard;
    if (s_limit.window) {
        s_limit.window->setMinimumSize(s_limit.oldMinimum);
        s_limit.window->setMaximumSize(s_limit.oldMaximum);
    }
    s_limit = Limit();
}

} // namespace WidgetHelpers
