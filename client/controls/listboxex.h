// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QScrollBar;
class QPainter;
class QPaintEvent;
class QMouseEvent;
class QKeyEvent;
class QWheelEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

class ListBoxEXSurface;

/// The owner-drawn list used for the buddy list: rows of text with an optional icon,
/// a selection bar that is never "none" (it is clamped to the rows present), its own
/// vertical scroll bar shown only when the rows do not fit, optional sorting by
/// insertion and files dropped from the desktop reported one by one.
/// Rows are addressed from 1; an invalid position reads as the empty text.
class ListBoxEX : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(QColor selColor READ selColor WRITE setSelColor)
    Q_PROPERTY(QColor selForeColor READ selForeColor WRITE setSelForeColor)
    Q_PROPERTY(QPixmap listIcon READ listIcon WRITE setListIcon)
    Q_PROPERTY(bool strechIcon READ strechIcon WRITE setStrechIcon)
    Q_PROPERTY(int appearance READ appearance WRITE setAppearance)
    Q_PROPERTY(int borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool fullRowSelect READ fullRowSelect WRITE setFullRowSelect)
    Q_PROPERTY(bool sortItems READ sortItems WRITE setSortItems)
    Q_PROPERTY(int sortOrder READ sortOrder WRITE setSortOrder)
    Q_PROPERTY(bool iconFocus READ iconFocus WRITE setIconFocus)
    Q_PROPERTY(int textAlignment READ textAlignment WRITE setTextAlignment)
    Q_PROPERTY(int selectedItem READ selectedItem WRITE setSelectedItem)

public:
    static constexpr int AlignLeft = 0;
    static constexpr int AlignCenter = 1;
    static constexpr int AlignRight = 2;

    explicit ListBoxEX(QWidget *parent = nullptr);
    ~ListBoxEX() override;

    /// A colour value with red in the low byte, then green, then blue; a value with
    /// the top bit set names a system colour (0x80000012 is button text).
    static QColor colourFromValue(quint32 value);

    /// Appends with -1, otherwise inserts before the row at `index` (1-based).
    void addItem(const QString &text, int index = -1);
    /// Removes the selected row with -1, otherwise the row at `index`; the selection
    /// keeps its number (clamped when drawn).
    void remove(int index = -1);
    void clear();
    void refresh();

    int listCount() const { return int(m_items.size()); }
    QString listItems(int index) const;
    int selectedItem() const { return m_selectedItem; }
    void setSelectedItem(int index);
    QString selectedText() const;

    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor &colour);
    QColor foreColor() const { return m_foreColor; }
    void setForeColor(const QColor &colour);
    QColor selColor() const { return m_selColor; }
    void setSelColor(const QColor &colour);
    QColor selForeColor() const { return m_selForeColor; }
    void setSelForeColor(const QColor &colour);
    QPixmap listIcon() const { return m_listIcon; }
    void setListIcon(const QPixmap &icon);
    bool strechIcon() const { return m_strechIcon; }
    void setStrechIcon(bool stretch);
    /// 0 flat, 1 three-dimensional.
    int appearance() const { return m_appearance; }
    void setAppearance(int appearance);
    /// 0 none, 1 single line.
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);
    bool fullRowSelect() const { return m_fullRowSelect; }
    void setFullRowSelect(bool full);
    bool sortItems() const { return m_sortItems; }
    void setSortItems(bool sort);
    /// -1 ascending, 1 descending: a row goes before the first entry it compares to
    /// with exactly this result.
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    bool iconFocus() const { return m_iconFocus; }
    void setIconFocus(bool focus);
    /// 0 left, 1 centred, 2 right.
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int alignment);

    // Layout state, read by tests and by owners that place things over rows.
    double rowHeight() const { return m_rowHeight; }
    int visibleRows() const { return m_visibleRows; }
    int topIndex() const { return m_topIndex; }
    bool autoScroll() const { return m_autoScroll; }
    QScrollBar *scrollBar() const { return m_scrollBar; }
    QWidget *drawSurface() const;
    /// The row a point of the drawing surface falls on (not clamped).
    int rowAt(int y) const;

    QSize sizeHint() const override;

    /// The design-time properties under their saved names ("ListIcon", "Font",
    /// "BackColor", "ForeColor", "SelColor", "SelForeColor", "StrechIcon",
    /// "Appearance", "BorderStyle", "FullRowSelect", "SortItems", "SortOrder",
    /// "IconFocus", "TextAlignment"), as a form description keeps them.
    QVariantMap writeProperties() const;
    /// Reads them back; every name missing (or of the wrong type) takes its default.
    void readProperties(const QVariantMap &saved);

signals:
    /// A property was written (its saved name), so a form description can be saved.
    void propertyChanged(const QString &name);
    void fileDragDrop(const QString &path);
    void mouseClick();
    void selChange();
    void dbClick();
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ListBoxEXSurface;

    void relayout();
    void updateFrame();
    void keepSelectionValid();
    void scrollTo(int top);
    void sortNow();
    void drawList(QPainter &painter);
    void drawIcon(QPainter &painter, int rowTop);
    void drawRowText(QPainter &painter, const QRectF &rect, const QString &text);
    void drawFocusRect(QPainter &painter, const QRectF &rect);

    void surfaceMousePress(QMouseEvent *event);
    void surfaceKeyPress(QKeyEvent *event);
    void surfaceWheel(QWheelEvent *event);
    void surfaceDragMove(const QPoint &pos);
    void surfaceDrop(QDropEvent *event);

    QStringList m_items;
    int m_selectedItem = 0;
    double m_rowHeight = 1.0;
    int m_visibleRows = 0;
    int m_topIndex = 0;
    bool m_autoScroll = true;
    // Set by the mouse wheel until the selection moves again, so that the next
    // drawing does not undo the wheel's scrolling.
    bool m_wheelDetached = false;

    QColor m_backColor;
    QColor m_foreColor;
    QColor m_selColor;
    QColor m_selForeColor;
    QPixmap m_listIcon;
    bool m_strechIcon = false;
    int m_appearance = 1;
    int m_borderStyle = 1;
    bool m_fullRowSelect = false;
    bool m_sortItems = false;
    int m_sortOrder = -1;
    bool m_iconFocus = true;
    int m_textAlignment = AlignLeft;

    ListBoxEXSurface *m_surface = nullptr;
    QScrollBar *m_scrollBar = nullptr;
};
