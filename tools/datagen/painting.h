// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>

/// Drawing helpers for the emoticon artwork. Every picture is drawn on a 100×100 grid
/// and scaled to its real size by the caller, so one drawing serves every size.
namespace Art {

struct Skin
{
    QColor light; // the highlight, top left
    QColor base;
    QColor edge; // the shade towards the rim
    QColor outline;
};

Skin yellow();
Skin red();
Skin green();
Skin blue();

QColor ink(); // eyes, mouths, brows
QColor mouthInside();

/// A round face (or any blob) with a soft highlight and a dark rim.
void face(QPainter &p, const Skin &skin = yellow(), const QRectF &r = QRectF(5, 5, 90, 90));
/// A filled oval eye with a small glint.
void eye(QPainter &p, QPointF centre, qreal width = 10, qreal height = 17);
/// A white eye ball with its pupil at `pupil`.
void eyeBall(QPainter &p, QPointF centre, qreal width, qreal height, QPointF pupil, qreal pupilRadius = 5.5);
/// A curved line through the three points (a mouth, a brow, a closed eye).
void curve(QPainter &p, QPointF from, QPointF via, QPointF to, qreal width = 6, const QColor &colour = ink());
void line(QPainter &p, QPointF from, QPointF to, qreal width = 6, const QColor &colour = ink());
/// Fills the path and draws its outline on top.
void shape(QPainter &p, const QPainterPath &path, const QBrush &fill, const QColor &outline, qreal width);
/// A gradient from light (top left) to dark (bottom right) across the rectangle.
QLinearGradient shade(const QRectF &r, const QColor &light, const QColor &dark);

using Drawing = void (*)(QPainter &);
/// Pictures 0 to 22 (the faces) and 23 to 38 (hearts, animals, things).
const std::array<Drawing, 23> &faces();
const std::array<Drawing, 16> &things();

/// Draws picture `index` into `target` (the 100×100 grid scaled onto it).
void draw(QPainter &p, int index, const QRectF &target);

}
