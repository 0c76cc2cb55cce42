// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/listboxex.h"

#include "shared/colourvalue.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <QtMath>

// The drawing surface: it only forwards its events to the list, which decides.
class ListBoxEXSurface : public QWidget
{
public:
    // The list is also the parent widget, so Qt deletes the surface with it and `m_owner` needs no
    // check for null or for a list that has gone.
    explicit ListBoxEXSurface(ListBoxEX *owner) : QWidget(owner), m_owner(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        // Without tracking, Qt reports moves only while a button is held; mouseMove is to go out
        // for plain hovering too.
        setMouseTracking(true);
        // Qt then skips erasing the background, which holds only as long as drawList begins by
        // filling the whole surface.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_owner->drawList(painter);
    }
    void mousePressEvent(QMouseEvent *event) override { m_owner->surfaceMousePress(event); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        // mouseUp goes out for every button and position; mouseClick follows it only for the left
        // button released inside the surface, so dragging off before letting go is no click.
        emit m_owner->mouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
        if (event->button() == Qt::LeftButton && rect().contains(pos))
            emit m_owner->mouseClick();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A double-click is also a press: the second press selects as well.
        m_owner->surfaceMousePress(event);
        // Sent after the press has moved the selection, so a handler that reads selectedText()
        // gets the row under the pointer.
        emit m_owner->dbClick();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        emit m_owner->mouseMove(event->buttons(), event->modifiers(), pos.x(), pos.y());
    }
    void keyPressEvent(QKeyEvent *event) override { m_owner->surfaceKeyPress(event); }
    void wheelEvent(QWheelEvent *event) override { m_owner->surfaceWheel(event); }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Any drag shows its target row; only a file list is taken on the drop.
        event->acceptProposedAction();
        m_owner->surfaceDragMove(event->position().toPoint());
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        event->acceptProposedAction();
        m_owner->surfaceDragMove(event->position().toPoint());
    }
    void dropEvent(QDropEvent *event) override { m_owner->surfaceDrop(event); }

private:
    ListBoxEX *m_owner;
};

// The default selection colour 16747546 is 0xFF8C1A, which with red in the low byte means red 26,
// green 140, blue 255. The surface and the scroll bar must both exist before updateFrame(),
// because it calls relayout(), which uses them without a check.
ListBoxEX::ListBoxEX(QWidget *parent)
    : QWidget(parent), m_backColor(Qt::white), m_foreColor(colourFromValue(0x80000012u)),
      m_selColor(colourFromValue(16747546u)), m_selForeColor(Qt::white)
{
    m_surface = new ListBoxEXSurface(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::StrongFocus);
    m_scrollBar->setRange(0, 0);
    m_scrollBar->hide();
    m_scrollBar->installEventFilter(this);
    // The route for scrolling by the user: the bar's value is the number of rows hidden above the
    // view, so value 4 puts row 5 at the top.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        m_topIndex = value;
        m_surface->update();
    });
    // Giving the list the focus passes it on to the surface, which is where key presses are
    // handled.
    setFocusProxy(m_surface);
    updateFrame();
    relayout();
}

ListBoxEX::~ListBoxEX()
{
    // The surface and the scroll bar are child widgets, so QWidget's destructor deletes them after
    // this body has run.
    m_items.clear();
}

QColor ListBoxEX::colourFromValue(quint32 value)
{
    // Only the low byte picks the system colour: 0x80000012 gives 0x12, the button text. The
    // result is a snapshot of the application's palette, so a colour stored from it does not
    // follow a later palette change.
    if (value & 0x80000000u) {
        // The system colours this control's defaults use; others fall back to text.
        const QPalette palette;
        switch (value & 0xFFu) {
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x08:
            return palette.color(QPalette::Text);
        case 0x0D:
            return palette.color(QPalette::Highlight);
        case 0x0E:
            return palette.color(QPalette::HighlightedText);
        case 0x0F:
            return palette.color(QPalette::Button);
        case 0x12:
            return palette.color(QPalette::ButtonText);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    // The leading `::` selects the shared function; without it this member would call itself.
    return ::colourFromValue(value);
}

// In a list of three, index 3 inserts before the third row, while 0 or 4 appends. With sorting on,
// the whole list is sorted again afterwards, so the index then matters only among rows that
// compare equal.
void ListBoxEX::addItem(const QString &text, int index)
{
    if (index == -1 || index < 1 || index > m_items.size())
        m_items.append(text);
    else
        m_items.insert(index - 1, text);
    if (m_sortItems)
        sortNow();
    relayout();
}

// A position outside the rows removes nothing. The selection is a number, not tied to a text:
// after removing row 2 of 4 it is still 2, now the former row 3. If the last row goes, relayout()
// clamps the selection to the new last one. No selChange is sent.
void ListBoxEX::remove(int index)
{
    const int position = index == -1 ? m_selectedItem : index;
    if (position >= 1 && position <= m_items.size())
        m_items.removeAt(position - 1);
    if (m_sortItems)
        sortNow();
    relayout();
}

// The relayout leaves the selection at 1 even though no row exists; selectedText() then reads as
// the empty text.
void ListBoxEX::clear()
{
    while (!m_items.isEmpty())
        m_items.removeLast();
    relayout();
}

void ListBoxEX::refresh()
{
    relayout();
}

QString ListBoxEX::listItems(int index) const
{
    if (index < 1 || index > m_items.size())
        return QString();
    return m_items.at(index - 1);
}

void ListBoxEX::setSelectedItem(int index)
{
    m_selectedItem = index;
    // Must be cleared before keepSelectionValid(), which otherwise would not scroll the new
    // selection into view after a wheel scroll. Values out of range are clamped there: in a list
    // of four, 0 becomes 1 and 10 becomes 4.
    m_wheelDetached = false;
    keepSelectionValid();
    m_surface->update();
}

QString ListBoxEX::selectedText() const
{
    return listItems(m_selectedItem);
}

// Every write redraws and tells the form that the property changed.
template <typename T>
static void writeProperty(ListBoxEX *list, T &member, const T &value, const char *name, QWidget *surface)
{
    // Stored before the signal goes out, so a handler that reads the property back sees the new
    // value.
    member = value;
    surface->update();
    emit list->propertyChanged(QLatin1String(name));
}

void ListBoxEX::setBackColor(const QColor &colour)
{
    writeProperty(this, m_backColor, colour, "BackColor", m_surface);
}
void ListBoxEX::setForeColor(const QColor &colour)
{
    writeProperty(this, m_foreColor, colour, "ForeColor", m_surface);
}
void ListBoxEX::setSelColor(const QColor &colour)
{
    writeProperty(this, m_selColor, colour, "SelColor", m_surface);
}
void ListBoxEX::setSelForeColor(const QColor &colour)
{
    writeProperty(this, m_selForeColor, colour, "SelForeColor", m_surface);
}
void ListBoxEX::setListIcon(const QPixmap &icon)
{
    writeProperty(this, m_listIcon, icon, "ListIcon", m_surface);
}
void ListBoxEX::setStrechIcon(bool stretch)
{
    writeProperty(this, m_strechIcon, stretch, "StrechIcon", m_surface);
}
void ListBoxEX::setFullRowSelect(bool full)
{
    writeProperty(this, m_fullRowSelect, full, "FullRowSelect", m_surface);
}
void ListBoxEX::setIconFocus(bool focus)
{
    writeProperty(this, m_iconFocus, focus, "IconFocus", m_surface);
}
void ListBoxEX::setTextAlignment(int alignment)
{
    writeProperty(this, m_textAlignment, alignment, "TextAlignment", m_surface);
}

void ListBoxEX::setAppearance(int appearance)
{
    m_appearance = appearance;
    // The frame's width depends on this value, so the margins and the layout must be redone; a
    // redraw of the surface alone would not be enough.
    updateFrame();
    emit propertyChanged(QStringLiteral("Appearance"));
}

void ListBoxEX::setBorderStyle(int style)
{
    m_borderStyle = style;
    updateFrame();
    emit propertyChanged(QStringLiteral("BorderStyle"));
}

void ListBoxEX::setSortItems(bool sort)
{
    // Switching sorting off leaves the rows as they stand, since the order they were added in is
    // not kept.
    m_sortItems = sort;
    if (m_sortItems)
        sortNow();
    writeProperty(this, m_sortItems, sort, "SortItems", m_surface);
}

void ListBoxEX::setSortOrder(int order)
{
    // Must be stored before sortNow(), which reads the member and not the argument.
    m_sortOrder = order;
    if (m_sortItems)
        sortNow();
    writeProperty(this, m_sortOrder, order, "SortOrder", m_surface);
}

// The names and value types here must match those in readProperties(), which accepts a value only
// under the same name and with exactly the expected type.
QVariantMap ListBoxEX::writeProperties() const
{
    QVariantMap saved;
    saved.insert(QStringLiteral("ListIcon"), m_listIcon);
    saved.insert(QStringLiteral("Font"), font());
    saved.insert(QStringLiteral("BackColor"), m_backColor);
    saved.insert(QStringLiteral("ForeColor"), m_foreColor);
    saved.insert(QStringLiteral("SelColor"), m_selColor);
    saved.insert(QStringLiteral("SelForeColor"), m_selForeColor);
    saved.insert(QStringLiteral("StrechIcon"), m_strechIcon);
    saved.insert(QStringLiteral("Appearance"), m_appearance);
    saved.insert(QStringLiteral("BorderStyle"), m_borderStyle);
    saved.insert(QStringLiteral("FullRowSelect"), m_fullRowSelect);
    saved.insert(QStringLiteral("SortItems"), m_sortItems);
    saved.insert(QStringLiteral("SortOrder"), m_sortOrder);
    saved.insert(QStringLiteral("IconFocus"), m_iconFocus);
    saved.insert(QStringLiteral("TextAlignment"), m_textAlignment);
    return saved;
}

// Apart from the font, each value goes through its setter, so propertyChanged is sent for it even
// when it takes its default.
void ListBoxEX::readProperties(const QVariantMap &saved)
{
    const auto get = [&saved](const char *name, const auto &fallback) {
        using T = std::decay_t<decltype(fallback)>;
        const QVariant value = saved.value(QLatin1String(name));
        // Being convertible is not enough: the text "1" saved for "Appearance" could become a
        // number but is still replaced by the default. A missing name gives an invalid value and
        // ends up at the default as well.
        return value.canConvert<T>() && value.metaType() == QMetaType::fromType<T>() ? value.value<T>() : fallback;
    };
    setListIcon(get("ListIcon", QPixmap()));
    // A default font is one that resolves nothing: the containing window's font.
    setFont(get("Font", QFont()));
    setBackColor(get("BackColor", QColor(Qt::white)));
    setForeColor(get("ForeColor", colourFromValue(0x80000012u)));
    setSelColor(get("SelColor", colourFromValue(16747546u)));
    setSelForeColor(get("SelForeColor", QColor(Qt::white)));
    setStrechIcon(get("StrechIcon", false));
    setAppearance(get("Appearance", 1));
    setBorderStyle(get("BorderStyle", 1));
    setFullRowSelect(get("FullRowSelect", false));
    // Restored before SortItems, so that the sort which that one may start already uses the right
    // direction.
    setSortOrder(get("SortOrder", -1));
    setSortItems(get("SortItems", false));
    setIconFocus(get("IconFocus", true));
    setTextAlignment(get("TextAlignment", int(AlignLeft)));
    relayout();
}

QWidget *ListBoxEX::drawSurface() const
{
    return m_surface;
}

int ListBoxEX::rowAt(int y) const
{
    // With rows 16 high and a top index of 4, y = 50 gives 3 + 4 + 1 = row 8. Rounding down rather
    // than towards zero makes y = -1 the row above the view. The result may lie past either end of
    // the list, so callers that store it as the selection run keepSelectionValid() next.
    // relayout() keeps the row height at 1 or more, so the division is sound.
    return int(std::floor(y / m_rowHeight)) + m_topIndex + 1;
}

QSize ListBoxEX::sizeHint() const
{
    return QSize(139, 318);
}

void ListBoxEX::updateFrame()
{
    // A flat border is one line; the three-dimensional one a sunken edge of two.
    const int frame = m_borderStyle == 0 ? 0 : (m_appearance == 0 ? 1 : 2);
    // Set before relayout(), which places the surface and the scroll bar inside contentsRect() and
    // so must see the new margins.
    setContentsMargins(frame, frame, frame, frame);
    relayout();
    // relayout() redraws only the surface; the frame is painted by the list itself.
    update();
}

// Recomputes everything that depends on size, font or row count, then corrects the selection. It
// must run after each change to one of these, or the scroll range and the visible row count no
// longer fit the rows.
void ListBoxEX::relayout()
{
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    m_rowHeight = std::max(1.0, metrics.boundingRect(QStringLiteral("A")).height());
    m_rowHeight = std::max(m_rowHeight, metrics.height());
    // Only whole rows count: 100 pixels with rows 16 high give 6, and the remaining 4 pixels stay
    // blank.
    m_visibleRows = std::max(0, int(std::floor(area.height() / m_rowHeight)));

    if (m_visibleRows >= m_items.size()) {
        m_scrollBar->setValue(0);
        m_scrollBar->setRange(0, 0);
        m_scrollBar->hide();
        m_surface->setGeometry(area);
    } else {
        const int barWidth = m_scrollBar->sizeHint().width();
        // QRect::right() is the last column inside the rectangle, hence the + 1: with left 2,
        // width 100 and a bar of 16, the bar starts at 101 - 16 + 1 = 86 and ends at 101.
        m_scrollBar->setGeometry(area.right() - barWidth + 1, area.top(), barWidth, area.height());
        // The largest value puts the last row at the bottom: 20 rows with 6 visible give 14, which
        // shows rows 15 to 20.
        m_scrollBar->setRange(0, int(m_items.size()) - m_visibleRows);
        m_scrollBar->setPageStep(std::max(1, m_visibleRows));
        m_scrollBar->show();
        m_surface->setGeometry(area.left(), area.top(), std::max(0, area.width() - barWidth), area.height());
    }
    // Changing the range may have clamped the bar's value, so it is read back before
    // keepSelectionValid() compares the selection with the view.
    m_topIndex = m_scrollBar->value();
    keepSelectionValid();
    m_surface->update();
}

// Clamps the selection, then scrolls just far enough to show it. It sends no selChange; callers do
// that when the user caused the move.
void ListBoxEX::keepSelectionValid()
{
    // The upper limit comes first and the lower one second, so an empty list ends with 1, a row
    // that does not exist. Code that uses the selection as an index must therefore still check it
    // against the row count.
    if (m_selectedItem > m_items.size())
        m_selectedItem = int(m_items.size());
    if (m_selectedItem <= 0)
        m_selectedItem = 1;
    // The clamping above applies regardless; only the scrolling is held back, while the scroll bar
    // has the focus or after the wheel was used.
    if (!m_autoScroll || m_wheelDetached)
        return;
    // With top index 4 and 6 visible rows the view holds rows 5 to 10. Selecting 3 scrolls to 2,
    // making it the first row shown; selecting 12 scrolls to 6, making it the last.
    if (m_selectedItem < m_topIndex + 1)
        scrollTo(m_selectedItem - 1);
    else if (m_selectedItem > m_topIndex + m_visibleRows)
        scrollTo(m_selectedItem - m_visibleRows);
}

void ListBoxEX::scrollTo(int top)
{
    m_scrollBar->setValue(top);
    // The bar clamps to its range, so the value it accepted counts, not the one asked for.
    m_topIndex = m_scrollBar->value();
}

// Builds a new list by inserting each row before the first entry that compares to it as
// m_sortOrder says. With -1, "c" into "b", "d" gives 1 against "b" and -1 against "d", so it lands
// before "d". With 1, "c" into "d", "b" lands before "b". The selection keeps its number and may
// afterwards stand on a different text.
void ListBoxEX::sortNow()
{
    const QLocale locale;
    QStringList sorted;
    sorted.reserve(m_items.size());
    for (const QString &row : std::as_const(m_items)) {
        // Lower case is used only for comparing; the row itself is stored unchanged.
        const QString key = locale.toLower(row);
        // Used when no entry matches. With an order of -1 or 1 equal rows never match, so they
        // stay in the order they came in.
        auto position = sorted.end();
        for (auto it = sorted.begin(); it != sorted.end(); ++it) {
            const int compared = QString::localeAwareCompare(key, locale.toLower(*it));
            // localeAwareCompare() promises only the sign of its result, so it is reduced to -1, 0
            // or 1 before the test for equality with the order.
            const int sign = compared < 0 ? -1 : (compared > 0 ? 1 : 0);
            if (sign == m_sortOrder) {
                position = it;
                break;
            }
        }
        sorted.insert(position, row);
    }
    m_items = sorted;
}

// Paints only the frame, in the margin that updateFrame() reserved; the surface covers the rest.
// The cases tested here must match the widths chosen there: none, one line or two.
void ListBoxEX::paintEvent(QPaintEvent *)
{
    if (m_borderStyle == 0)
        return;
    QPainter painter(this);
    const QRect outer = rect();
    if (m_appearance == 0) {
        painter.setPen(palette().color(QPalette::Shadow));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both
        // are reduced to keep it inside the widget.
        painter.drawRect(outer.adjusted(0, 0, -1, -1));
        return;
    }
    // Sunken edge: dark outer top-left, light bottom-right, then the inner pair.
    const QPalette pal = palette();
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(pal.color(QPalette::Midlight));
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
}

void ListBoxEX::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ListBoxEX::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}

bool ListBoxEX::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollBar) {
        // While the scroll bar has the focus, drawing must not scroll back to the
        // selection, or the user could never scroll away from it.
        if (event->type() == QEvent::FocusIn)
            m_autoScroll = false;
        else if (event->type() == QEvent::FocusOut)
            m_autoScroll = true;
    }
    // The focus changes are only observed and still reach the bar. Once it loses the focus, the
    // next drawing returns to the selection, unless the wheel has detached the view.
    return QWidget::eventFilter(watched, event);
}

void ListBoxEX::drawList(QPainter &painter)
{
    // May scroll and so change m_topIndex, which means it has to come before any row position is
    // worked out.
    keepSelectionValid();
    const QRectF surface = m_surface->rect();
    painter.fillRect(surface, m_backColor);
    painter.setFont(font());
    painter.setPen(m_foreColor);

    const bool hasIcon = !m_listIcon.isNull();
    // The icon's column is a square as wide as the row is high, plus 3 pixels: with rows 16 high
    // the text starts at 19.
    const double margin = hasIcon ? m_rowHeight + 3 : 3;
    const int last = std::min<int>(m_topIndex + m_visibleRows, int(m_items.size()));
    double top = 0;
    for (int row = m_topIndex + 1; row <= last; ++row, top += m_rowHeight) {
        drawRowText(painter, QRectF(margin, top, surface.width() - margin, m_rowHeight), m_items.at(row - 1));
        if (hasIcon)
            drawIcon(painter, int(top));
    }

    // An empty list has no row to select: nothing more to draw.
    if (m_selectedItem < 1 || m_selectedItem > m_items.size())
        return;
    // Counted from 0 within the view: selection 7 with top index 4 gives 2, so with rows 16 high
    // the bar starts at 32. After scrolling by wheel or bar the selection may be out of view, and
    // then no bar is drawn.
    const int visibleRow = m_selectedItem - m_topIndex - 1;
    if (visibleRow < 0 || visibleRow >= m_visibleRows)
        return;
    const double barTop = visibleRow * m_rowHeight;
    const double barLeft = m_fullRowSelect ? 0 : margin;
    const QRectF bar(barLeft, barTop, surface.width() - barLeft - 1, m_rowHeight - 1);
    painter.fillRect(bar, m_selColor);
    painter.setPen(m_foreColor);
    painter.drawRect(bar);
    drawFocusRect(painter, bar);
    // With full-row selection the bar starts at the left edge and has just covered the icon, so it
    // is drawn again on top. The text below is repeated for the same reason, in the selection's
    // own colour.
    if (hasIcon)
        drawIcon(painter, int(barTop));
    painter.setPen(m_selForeColor);
    drawRowText(painter, QRectF(margin, barTop, surface.width() - margin, m_rowHeight), m_items.at(m_selectedItem - 1));
    if (hasIcon && m_iconFocus)
        drawFocusRect(painter, QRectF(1, barTop, m_rowHeight, m_rowHeight - 1));
}

void ListBoxEX::drawIcon(QPainter &painter, int rowTop)
{
    if (m_strechIcon) {
        // One pixel less than the row, as the icon starts one pixel down; at least 1, so the
        // target is never empty.
        const int side = std::max(1, int(m_rowHeight) - 1);
        painter.drawPixmap(QRect(1, rowTop + 1, side, side), m_listIcon);
        return;
    }
    // The logical size, so that a high-resolution pixmap is centred properly too. The icon is not
    // scaled here: one 10 wide in a row of 16 starts at 8 - 5 = 3, while one 32 high starts 8
    // pixels above its row and overlaps its neighbours.
    const QSizeF size = m_listIcon.deviceIndependentSize();
    painter.drawPixmap(QPointF(m_rowHeight / 2 - size.width() / 2, rowTop + m_rowHeight / 2 - size.height() / 2),
                       m_listIcon);
}

void ListBoxEX::drawRowText(QPainter &painter, const QRectF &rect, const QString &text)
{
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    switch (m_textAlignment) {
    case AlignCenter:
        flags |= Qt::AlignHCenter;
        break;
    case AlignRight:
        flags |= Qt::AlignRight;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    // The added spaces keep the text off the edge on whichever side it is aligned to. The colour
    // is the pen the caller has set.
    painter.drawText(rect, flags, u' ' + text + u' ');
}

void ListBoxEX::drawFocusRect(QPainter &painter, const QRectF &rect)
{
    // Like the system's focus rectangle: dots that invert what lies beneath.
    painter.save();
    // Source XOR destination with white inverts the pixels beneath, so the dots show on any
    // selection colour. The mode must not leak into later drawing, which is why the painter's
    // state is saved and restored.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

void ListBoxEX::surfaceMousePress(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // May be past the last row; keepSelectionValid() then settles on the last one. A press on the
    // partly visible strip at the bottom gives the row after the view, which scrolls up by one:
    // top index 4 with 6 visible rows gives row 11 and a new top index of 5.
    m_selectedItem = rowAt(pos.y());
    m_wheelDetached = false;
    keepSelectionValid();
    m_surface->update();
    // Sent on each press, even on the row already selected, and before mouseDown.
    emit selChange();
    emit mouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void ListBoxEX::surfaceKeyPress(QKeyEvent *event)
{
    m_wheelDetached = false;
    // The keys move the number without checking limits, and relayout() clamps it below: Home's 0
    // becomes 1, and Page Down from 9 with 6 visible rows gives 15, which in a list of 12 becomes
    // 12.
    switch (event->key()) {
    case Qt::Key_Up:
        m_selectedItem -= 1;
        break;
    case Qt::Key_Down:
        m_selectedItem += 1;
        break;
    case Qt::Key_End:
        m_selectedItem = listCount();
        break;
    case Qt::Key_Home:
        m_selectedItem = 0;
        break;
    case Qt::Key_PageDown:
        m_selectedItem += m_visibleRows;
        break;
    case Qt::Key_PageUp:
        m_selectedItem -= m_visibleRows;
        break;
    default:
        break;
    }
    relayout();
    emit selChange();
}

void ListBoxEX::surfaceWheel(QWheelEvent *event)
{
    // The wheel scrolls the view without dragging it back to the selection.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || !m_scrollBar->isVisible())
        return;
    m_wheelDetached = true;
    m_scrollBar->setValue(m_scrollBar->value() - steps * 3);
    event->accept();
}

// The selection itself marks the target row while dragging, so it has moved even if the drag
// leaves without a drop. No selChange is sent for it.
void ListBoxEX::surfaceDragMove(const QPoint &pos)
{
    m_selectedItem = rowAt(pos.y());
    keepSelectionValid();
    m_surface->update();
}

void ListBoxEX::surfaceDrop(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasUrls())
        return;
    QStringList files;
    for (const QUrl &url : data->urls()) {
        // Addresses that are not local files are skipped; if none remain, the drop ends without a
        // signal.
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    if (files.isEmpty())
        return;
    // Selects the target row before the first fileDragDrop, so a handler can read from
    // selectedItem() where the files were dropped.
    surfaceDragMove(event->position().toPoint());
    event->acceptProposedAction();
    for (const QString &file : std::as_const(files))
        emit fileDragDrop(file);
}
