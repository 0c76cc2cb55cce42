// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>

class QAbstractItemModel;

/// The event log list: one line per row of a list model, the newest selected and
/// scrolled into view as it arrives. Unlike a general item view it keeps no
/// per-row layout: rows have one height, so an appended line costs the same with
/// ten lines or ten million, only the rows on screen are ever asked for, and a
/// hidden list asks for none.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    /// The model must outlive the view.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    /// The selected row, -1 when there is none.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    /// The first row at the top of the list.
    int firstVisibleRow() const;
    int rowHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onRowsInserted();
    void onModelReset();
    void updateScrollBars();
    void ensureVisible(int row);
    int fullyVisibleRows() const;

    QAbstractItemModel *m_model = nullptr;
    int m_rows = 0;
    int m_current = -1;
    int m_widest = 0; // of the lines painted so far: measuring all would touch every row
};
