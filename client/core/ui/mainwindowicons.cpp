// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/mainwindowicons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace MainWindowIcons {

QIcon program()
{
    // A speech bubble of our own drawing, used for the window and the tray.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 3, 28, 19), 7, 7);
    QPainterPath tail;
    tail.moveTo(8, 20);
    tail.lineTo(6, 29);
    tail.lineTo(15, 21);
    tail.closeSubpath();
    painter.setPen(QPen(QColor(0x1F, 0x3F, 0x8F), 1.5));
    painter.setBrush(QColor(0x3A, 0x6E, 0xD8));
    painter.drawPath(bubble.united(tail));
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int x : {10, 16, 22})
        painter.drawPoint(QPointF(x, 12.5));
    return QIcon(pixmap);
}

namespace {

enum class Glyph { Private, File, Nudge };

QIcon buttonIcon(Glyph glyph)
{
    // At the screen's scale, so the glyphs stay sharp at a scale factor of 2.
    const qreal scale = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(20, 20) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1F, 0x3F, 0x8F), 1.2));
    switch (glyph) {
    case Glyph::Private: // a closed envelope
        painter.setBrush(QColor(0xFF, 0xF3, 0xC4));
        painter.drawRect(QRectF(2.5, 5.5, 15, 10));
        painter.drawPolyline(QPolygonF({QPointF(2.5, 5.5), QPointF(10, 11.5), QPointF(17.5, 5.5)}));
        break;
    case Glyph::File: { // a page with a folded corner
        painter.setBrush(Qt::white);
        QPolygonF page({QPointF(5, 2.5), QPointF(12, 2.5), QPointF(15.5, 6), QPointF(15.5, 17.5), QPointF(5, 17.5)});
        painter.drawPolygon(page);
        painter.drawPolyline(QPolygonF({QPointF(12, 2.5), QPointF(12, 6), QPointF(15.5, 6)}));
        break;
    }
    case Glyph::Nudge: // a zigzag of a shaking window
        painter.setPen(QPen(QColor(0xC0, 0x30, 0x20), 2));
        painter.drawPolyline(QPolygonF(
            {QPointF(3, 10), QPointF(6, 4), QPointF(9, 16), QPointF(12, 4), QPointF(15, 16), QPointF(17, 10)}));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

QIcon privateMessage()
{
    return buttonIcon(Glyph::Private);
}

QIcon sendFile()
{
    return buttonIcon(Glyph::File);
}

QIcon nudge()
{
    return buttonIcon(Glyph::Nudge);
}

} // namespace MainWindowIcons
