// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/logview.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// Paints a list model's rows directly, with the vertical scroll bar counting rows and the
// horizontal one pixels. Model signals refresh the cached row count and then the scroll ranges;
// mouse, keys and new rows all go through setCurrentRow, which selects, scrolls and requests a
// repaint. Painting also measures the lines it draws, and a new widest line feeds back into the
// horizontal range. The row count must therefore be current before the ranges are set, and the
// ranges before scrolling.
constexpr int TextMargin = 3;
}

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1); // in rows
    horizontalScrollBar()->setSingleStep(8);
}

void LogView::setModel(QAbstractItemModel *model)
{
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    if (m_model) {
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &LogView::onRowsInserted);
        // Removal needs no row positions, only a fresh count and a clamped selection, so it shares
        // the reset path.
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LogView::onModelReset);
        connect(m_model, &QAbstractItemModel::modelReset, this, &LogView::onModelReset);
        connect(m_model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    }
    onModelReset();
}

int LogView::rowHeight() const
{
    return fontMetrics().height() + 2;
}

int LogView::fullyVisibleRows() const
{
    // At least 1, even in a viewport lower than a row, so paging still moves. With 100 pixels and
    // 16-pixel rows this gives 6; the partly shown seventh is not counted.
    return std::max(1, viewport()->height() / rowHeight());
}

int LogView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

void LogView::onRowsInserted()
{
    // The newest line is selected, which scrolls the list to it.
    m_rows = m_model->rowCount();
    // Must precede the selection: the bar would clamp the scroll to its old maximum and leave the
    // new line out of view.
    updateScrollBars();
    setCurrentRow(m_rows - 1);
}

void LogView::onModelReset()
{
    m_rows = m_model ? m_model->rowCount() : 0;
    // Keeps the index, not the line: with row 9 selected and 4 rows left, row 3 becomes current;
    // an empty model gives -1.
    m_current = std::min(m_current, m_rows - 1);
    m_widest = 0;
    updateScrollBars();
    viewport()->update();
}

void LogView::updateScrollBars()
{
    const int visible = fullyVisibleRows();
    verticalScrollBar()->setPageStep(visible);
    // The maximum is the top row that puts the last line at the bottom: 100 rows with 6 visible
    // give 0 to 94.
    verticalScrollBar()->setRange(0, std::max(0, m_rows - visible));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, m_widest + 2 * TextMargin - viewport()->width()));
}

void LogView::setCurrentRow(int row)
{
    // -1 is let through and clears the selection; other rows outside the list are ignored.
    if (row < -1 || row >= m_rows)
        return;
    m_current = row;
    ensureVisible(row);
    viewport()->update(); // nothing happens while the list is hidden
}

void LogView::ensureVisible(int row)
{
    QScrollBar *bar = verticalScrollBar();
    // Scrolls only as far as needed. With 6 visible rows from 10, row 16 moves the top to 11,
    // while row 12 moves nothing.
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + fullyVisibleRows())
        bar->setValue(row - fullyVisibleRows() + 1);
}

void LogView::paintEvent(QPaintEvent *)
{
    if (!m_model)
        return;
    QPainter painter(viewport());
    const int height = rowHeight();
    const int first = firstVisibleRow();
    // Includes the row cut off at the bottom edge: 100 pixels at 16 per row paint rows 0 to 6.
    const int last = std::min(m_rows - 1, first + viewport()->height() / height);
    const int x = TextMargin - horizontalScrollBar()->value();
    const int widestBefore = m_widest;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    for (int row = first; row <= last; ++row) {
        const QRect rect(0, (row - first) * height, viewport()->width(), height);
        const QString text = m_model->index(row, 0).data().toString();
        m_widest = std::max(m_widest, fontMetrics().horizontalAdvance(text));
        if (row == m_current) {
            painter.fillRect(rect, palette().brush(group, QPalette::Highlight));
            painter.setPen(palette().color(group, QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(group, QPalette::Text));
        }
        painter.drawText(rect.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    if (m_widest != widestBefore) // after painting: a range change may repaint
        QMetaObject::invokeMethod(this, &LogView::updateScrollBars, Qt::QueuedConnection);
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // A lower viewport could otherwise leave the selected row below the edge.
    ensureVisible(m_current);
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    const int row = firstVisibleRow() + int(event->position().y()) / rowHeight();
    // A click in the blank space under the last line keeps the selection.
    if (row < m_rows)
        setCurrentRow(row);
}

void LogView::scrollContentsBy(int, int)
{
    viewport()->update(); // the vertical bar counts rows, not pixels
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    // The clamp at the end needs at least one row, since its upper bound would otherwise lie below
    // its lower one.
    if (m_rows == 0)
        return QAbstractScrollArea::keyPressEvent(event);
    int row = m_current;
    switch (event->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_PageUp:
        row -= fullyVisibleRows();
        break;
    case Qt::Key_PageDown:
        row += fullyVisibleRows();
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = m_rows - 1;
        break;
    default:
        return QAbstractScrollArea::keyPressEvent(event);
    }
    // Steps past either end stop at the first or last row; with nothing selected, Down goes from
    // -1 to row 0.
    setCurrentRow(std::clamp(row, 0, m_rows - 1));
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width was measured in the old font; the next paint measures the visible lines again.
        m_widest = 0;
        updateScrollBars();
    }
}
