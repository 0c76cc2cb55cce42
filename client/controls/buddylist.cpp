// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/buddylist.h"

#include "client/controls/listboxex.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace BuddyList {

void applyStyle(ListBoxEX &list)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    list.setFont(font);
    // 11034163 is 0xA85E33; red sits in the low byte, so it reads as red 0x33, green 0x5E, blue
    // 0xA8.
    const QColor blue = ListBoxEX::colourFromValue(11034163u);
    list.setForeColor(blue);
    list.setSelColor(blue);
    list.setAppearance(0);
    list.setBorderStyle(0);
    list.setTextAlignment(ListBoxEX::AlignRight);
    list.setListIcon(personIcon());
}

QPixmap personIcon()
{
    // Drawn at the screen's scale, so it stays sharp at a scale factor of 2.
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap icon(QSize(13, 13) * scale);
    icon.setDevicePixelRatio(scale);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);

    // Shoulders and body: a rounded blue shape filling the lower half.
    QPainterPath body;
    body.moveTo(1.5, 12.5);
    body.cubicTo(1.5, 8.0, 3.5, 7.0, 6.5, 7.0);
    body.cubicTo(9.5, 7.0, 11.5, 8.0, 11.5, 12.5);
    body.closeSubpath();
    painter.setPen(QPen(QColor(0x1F, 0x3F, 0x8F), 1));
    painter.setBrush(QColor(0x3A, 0x6E, 0xD8));
    painter.drawPath(body);

    // Head: a green circle above the shoulders.
    painter.setPen(QPen(QColor(0x1E, 0x7A, 0x1E), 1));
    painter.setBrush(QColor(0x4C, 0xC4, 0x3C));
    painter.drawEllipse(QRectF(3.5, 0.5, 6.0, 6.0));
    return icon;
}

}
