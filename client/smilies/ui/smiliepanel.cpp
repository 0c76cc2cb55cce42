// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/smilies/ui/smiliepanel.h"

#include "client/controls/readablecolours.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

SmiliePanel::SmiliePanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("picSmiliesContainer"));
    setGeometry(QRect(Place, PanelSize));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    ReadableColours::setLightPage(this, Qt::white);
    setMouseTracking(true);
    // Focus comes only through toggle(); losing it is what closes the panel.
    setFocusPolicy(Qt::ClickFocus);
    for (int i = 0; i < SmilieTable::Count; ++i) {
        // Each picture twice: as drawn, and at twice the size for a scale factor of 2.
        QIcon &picture = m_pictures[size_t(i)];
        picture.addFile(QStringLiteral(":/smilies/smilie%1.png").arg(i));
        picture.addFile(QStringLiteral(":/smilies/smilie%1@2x.png").arg(i));
    }

    m_isButton1 = new QPushButton(QStringLiteral("<"), this);
    m_isButton1->setObjectName(QStringLiteral("isButton1"));
    m_isButton1->setGeometry(232, 137, 25, 24);
    // The button takes no focus, so clicking it is not a focus loss of the panel.
    m_isButton1->setFocusPolicy(Qt::NoFocus);
    connect(m_isButton1, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

QRect SmiliePanel::pictureRect(int index)
{
    return QRect(8 + 32 * (index % 8), 8 + 32 * (index / 8), PictureSide, PictureSide);
}

int SmiliePanel::pictureAt(const QPoint &point)
{
    for (int i = 0; i < SmilieTable::Count; ++i) {
        if (pictureRect(i).contains(point))
            return i;
    }
    return -1;
}

void SmiliePanel::toggle()
{
    setVisible(!isVisible());
    setBordered(-1);
    if (isVisible()) {
        raise();
        setFocus(Qt::OtherFocusReason);
    }
}

void SmiliePanel::setBordered(int index)
{
    if (index == m_bordered)
        return;
    if (m_bordered >= 0)
        update(pictureRect(m_bordered));
    m_bordered = index;
    if (m_bordered >= 0)
        update(pictureRect(m_bordered));
}

void SmiliePanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    for (int i = 0; i < SmilieTable::Count; ++i) {
        const QRect place = pictureRect(i);
        if (!event->rect().intersects(place))
            continue;
        // The icon picks the picture for the screen's scale: sharp at a factor of 2.
        m_pictures[size_t(i)].paint(&p, place);
        if (i == m_bordered) {
            // A thin single line just inside the picture's own square.
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(Qt::NoBrush);
            p.drawRect(place.adjusted(0, 0, -1, -1));
        }
    }
}

void SmiliePanel::mouseMoveEvent(QMouseEvent *event)
{
    // The border stays after the mouse leaves, until it moves over another picture.
    const int index = pictureAt(event->position().toPoint());
    if (index >= 0)
        setBordered(index);
    QFrame::mouseMoveEvent(event);
}

void SmiliePanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? pictureAt(event->position().toPoint()) : -1;
    QFrame::mousePressEvent(event);
}

void SmiliePanel::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = event->button() == Qt::LeftButton ? pictureAt(event->position().toPoint()) : -1;
    const bool clicked = index >= 0 && index == m_pressed;
    m_pressed = -1;
    QFrame::mouseReleaseEvent(event);
    if (!clicked)
        return;
    hide();
    emit codeChosen(SmilieTable::codes()[size_t(index)].toString());
}

void SmiliePanel::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    // Another control took the focus: the user clicked elsewhere in the window. When
    // the whole window loses the focus, or a menu opens, the panel stays.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        hide();
}
