// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/datagen/painting.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace Art {

// Supplies the palette and brushwork shared by both sets of pictures, and the entry point that
// selects one. draw() maps the grid onto the target and calls a table function, which calls back
// into the helpers here. The helpers change pen and brush without restoring them; draw() saves and
// restores the painter around the whole picture.
Skin yellow()
{
    return {QColor(0xff, 0xf6, 0xa8), QColor(0xff, 0xd0, 0x24), QColor(0xf0, 0x9c, 0x00), QColor(0x9c, 0x5e, 0x00)};
}
Skin red()
{
    return {QColor(0xff, 0x9a, 0x7c), QColor(0xec, 0x3e, 0x24), QColor(0xb8, 0x18, 0x0c), QColor(0x70, 0x0c, 0x04)};
}
Skin green()
{
    return {QColor(0xe0, 0xf8, 0xa4), QColor(0x9e, 0xd4, 0x48), QColor(0x62, 0x9e, 0x1c), QColor(0x36, 0x62, 0x0c)};
}
Skin blue()
{
    return {QColor(0xa8, 0xcc, 0xff), QColor(0x3c, 0x7c, 0xe4), QColor(0x20, 0x52, 0xb0), QColor(0x12, 0x32, 0x78)};
}

QColor ink()
{
    return QColor(0x3a, 0x1e, 0x00);
}
QColor mouthInside()
{
    return QColor(0x86, 0x14, 0x10);
}

void face(QPainter &p, const Skin &skin, const QRectF &r)
{
    // The highlight sits up and left of the centre. For the default rectangle it is at (39.2,
    // 33.8) with radius 64.8.
    QRadialGradient gradient(r.left() + r.width() * 0.38, r.top() + r.height() * 0.32, r.width() * 0.72);
    gradient.setColorAt(0.0, skin.light);
    gradient.setColorAt(0.45, skin.base);
    gradient.setColorAt(1.0, skin.edge);
    p.setPen(QPen(skin.outline, 5));
    p.setBrush(gradient);
    // The 5 unit pen straddles the edge, so the inset keeps the rim inside `r`.
    p.drawEllipse(r.adjusted(2.5, 2.5, -2.5, -2.5));
}

void eye(QPainter &p, QPointF c, qreal w, qreal h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink());
    p.drawEllipse(c, w / 2, h / 2);
    p.setBrush(QColor(255, 255, 255, 200));
    // Both radii come from the width, so the glint stays round in a tall eye.
    p.drawEllipse(QPointF(c.x() - w * 0.12, c.y() - h * 0.2), w * 0.16, w * 0.16);
}

void eyeBall(QPainter &p, QPointF c, qreal w, qreal h, QPointF pupil, qreal radius)
{
    p.setPen(QPen(ink(), 3));
    p.setBrush(Qt::white);
    p.drawEllipse(c, w / 2, h / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink());
    p.drawEllipse(pupil, radius, radius);
}

// `via` is a control point: the line bends towards it but gets only half way there.
void curve(QPainter &p, QPointF from, QPointF via, QPointF to, qreal width, const QColor &colour)
{
    QPainterPath path(from);
    path.quadTo(via, to);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void line(QPainter &p, QPointF from, QPointF to, qreal width, const QColor &colour)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
}

void shape(QPainter &p, const QPainterPath &path, const QBrush &fill, const QColor &outline, qreal width)
{
    // A QPen of width 0 would still draw a hairline, so no outline needs Qt::NoPen.
    p.setPen(width > 0 ? QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

QLinearGradient shade(const QRectF &r, const QColor &light, const QColor &dark)
{
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    gradient.setColorAt(0, light);
    gradient.setColorAt(1, dark);
    return gradient;
}

void draw(QPainter &p, int index, const QRectF &target)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(target.topLeft());
    p.scale(target.width() / 100.0, target.height() / 100.0);
    // `index` must lie in 0 to 38. Number 25 becomes entry 2 of things().
    if (index < int(faces().size()))
        faces()[size_t(index)](p);
    else
        things()[size_t(index) - faces().size()](p);
    p.restore();
}

}
