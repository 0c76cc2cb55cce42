// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/voiceicons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Paints small pictures in code, on a transparent square of this side length. The coordinates in
// the drawing functions are written for 16 pixels, so a different size here would crop or leave
// space rather than scale them.
constexpr int Size = 16;

QPixmap canvas()
{
    QPixmap p(Size, Size);
    // A new pixmap's contents are undefined until it is filled.
    p.fill(Qt::transparent);
    return p;
}

// A head in profile; the speaking one has sound waves before its mouth.
QPixmap head(bool speaking)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(speaking ? QColor(40, 150, 60) : QColor(128, 128, 128));
    g.drawEllipse(QRectF(1, 2, 9, 10));
    g.drawRect(QRectF(3, 11, 5, 4));
    if (speaking) {
        g.setPen(QPen(QColor(40, 150, 60), 1.3));
        g.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from
        // -60 degrees over 120 gives a wave bulging to the right.
        g.drawArc(QRectF(8, 4, 5, 6), -60 * 16, 120 * 16);
        g.drawArc(QRectF(8, 1, 8, 12), -60 * 16, 120 * 16);
    }
    return p;
}
} // namespace

namespace VoiceIcons {

QPixmap silent()
{
    return head(false);
}

QPixmap speaking()
{
    return head(true);
}

QPixmap loudspeaker()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(60, 60, 60));
    QPainterPath cone;
    cone.moveTo(1, 6);
    cone.lineTo(4, 6);
    cone.lineTo(9, 2);
    cone.lineTo(9, 14);
    cone.lineTo(4, 10);
    cone.lineTo(1, 10);
    cone.closeSubpath();
    g.drawPath(cone);
    g.setPen(QPen(QColor(60, 60, 60), 1.2));
    g.setBrush(Qt::NoBrush);
    g.drawArc(QRectF(8, 5, 4, 6), -60 * 16, 120 * 16);
    g.drawArc(QRectF(8, 2, 7, 12), -60 * 16, 120 * 16);
    return p;
}

QPixmap microphone()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(60, 60, 60));
    g.drawRoundedRect(QRectF(5, 1, 6, 9), 3, 3);
    g.setPen(QPen(QColor(60, 60, 60), 1.2));
    g.setBrush(Qt::NoBrush);
    // From nine o'clock anticlockwise over 180 degrees is the lower half, a cradle under the
    // capsule. Its lowest point is y = 4 + 9 = 13, where the stand begins.
    g.drawArc(QRectF(3, 4, 10, 9), 180 * 16, 180 * 16);
    g.drawLine(QPointF(8, 13), QPointF(8, 15));
    g.drawLine(QPointF(5, 15), QPointF(11, 15));
    return p;
}

}
