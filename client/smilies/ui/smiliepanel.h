// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/smilies/smilietable.h"

#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

class QPushButton;

/// The emoticon panel picSmiliesContainer: a white box over the top of the transcript
/// with the 39 pictures on a grid of eight columns and the "<" button. It paints the
/// pictures itself (they are not widgets); a click on one hands its code on and hides
/// the panel. It hides itself when it loses the focus to another control.
class SmiliePanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr QSize PanelSize{265, 172};
    /// Where the panel lies in the main window's client area.
    static constexpr QPoint Place{170, 0};
    static constexpr int PictureSide = 25;

    explicit SmiliePanel(QWidget *parent = nullptr);

    /// Picture i: 25×25 at (8 + 32·(i mod 8), 8 + 32·(i div 8)).
    static QRect pictureRect(int index);
    /// The picture at a point of the panel, or -1.
    static int pictureAt(const QPoint &point);

    /// The picture that carries the hover border, or -1.
    int borderedPicture() const { return m_bordered; }

public slots:
    /// The "Smilies" menu: shows or hides the panel; opening starts with no border
    /// and takes the keyboard focus, so that a click elsewhere closes it again.
    void toggle();

signals:
    /// A picture was clicked: its code goes into the input box.
    void codeChosen(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setBordered(int index);

    std::array<QIcon, SmilieTable::Count> m_pictures;
    QPushButton *m_isButton1;
    int m_bordered = -1;
    int m_pressed = -1;
};
