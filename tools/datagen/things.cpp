// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures 23 to 38: hearts, figures, animals and things, on the 100×100 grid.
#include "tools/datagen/painting.h"

#include <QtMath>

namespace Art {

namespace {

// Paints the pictures that are not plain faces, each by layering filled paths, strokes and the
// helpers from painting.h. Parts that should look joined are drawn early and covered by a later
// part, so the order of calls matters throughout. Several functions move or rotate the painter for
// one part and undo that with save() and restore(); pen and brush are left as they fall, for
// draw() to reset. The table at the end makes the functions reachable by number.
QPainterPath heartPath()
{
    QPainterPath h(QPointF(50, 90));
    h.cubicTo(QPointF(16, 66), QPointF(4, 46), QPointF(6, 32));
    h.cubicTo(QPointF(8, 14), QPointF(34, 6), QPointF(50, 26));
    h.cubicTo(QPointF(66, 6), QPointF(92, 14), QPointF(94, 32));
    h.cubicTo(QPointF(96, 46), QPointF(84, 66), QPointF(50, 90));
    return h;
}

// Shared by the whole heart and the two broken halves. The gradient is tied to a fixed rectangle,
// not to the path, so each half is shaded like the matching part of the whole.
void heartFill(QPainter &p, const QPainterPath &path)
{
    shape(p, path, shade(QRectF(10, 10, 80, 80), QColor(0xff, 0x6a, 0x78), QColor(0xc0, 0x08, 0x20)),
          QColor(0x78, 0x00, 0x10), 4.5);
}

void heart(QPainter &p)
{
    heartFill(p, heartPath());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(27, 30), 9, 6);
}

void brokenHeart(QPainter &p)
{
    // The zigzag starts above the heart's notch at 26 and ends below its tip at 90, so it cuts
    // right through.
    const QPolygonF crack{{50, 22}, {42, 40}, {54, 52}, {44, 66}, {51, 78}, {50, 96}};
    // The crack is extended round the corners of the grid to enclose everything on one side of it.
    // Both polygons share the same crack points, so the two halves fit together exactly.
    QPolygonF left = crack;
    left << QPointF(0, 96) << QPointF(0, 0) << QPointF(50, 0);
    QPolygonF right = crack;
    right << QPointF(100, 96) << QPointF(100, 0) << QPointF(50, 0);
    QPainterPath l;
    l.addPolygon(left);
    QPainterPath r;
    r.addPolygon(right);
    const QPainterPath heartShape = heartPath();
    p.save();
    p.translate(-5, 2);
    // The rotation is about the grid's origin, not the heart's centre, and the shift before it
    // brings the half back to the middle. After both moves the top of the crack lies near x = 47
    // on this half and 53 on the other, so the heart gapes at the top. Changing an angle means
    // adjusting its shift.
    p.rotate(-6);
    heartFill(p, heartShape.intersected(l));
    p.restore();
    // Starts again from the plain grid; without the restore() before it, this half would inherit
    // the first one's tilt.
    p.save();
    p.translate(6, -3);
    p.rotate(6);
    heartFill(p, heartShape.intersected(r));
    p.restore();
}

// A buddy figure: head and shoulders, the shoulders cut off by the picture's edge.
void buddy(QPainter &p, const Skin &skin, QPointF head, qreal size)
{
    // The body is a circle 3.2 times `size` across, its top just inside the head's lower edge. The
    // head is drawn afterwards and covers the overlap. With size 15 and the head at y = 36 the
    // body spans 50.25 to 98.25.
    face(p, skin, QRectF(head.x() - size * 1.6, head.y() + size * 0.95, size * 3.2, size * 3.2));
    face(p, skin, QRectF(head.x() - size, head.y() - size, size * 2, size * 2));
}

void twoFigures(QPainter &p)
{
    p.save();
    QPainterPath visible;
    visible.addRect(QRectF(0, 0, 100, 95));
    // Cuts the front figure's body off at y = 95, which turns the circle into shoulders.
    p.setClipPath(visible);
    // The figure behind goes first; the green one then overlaps it.
    buddy(p, blue(), {66, 24}, 14);
    buddy(p, green(), {36, 36}, 15);
    p.restore();
}

void cat(QPainter &p)
{
    const QColor fur(0xf2, 0xa0, 0x3a);
    const QColor dark(0x8a, 0x4a, 0x08);
    QPainterPath ears;
    // These triangles are not closed, so their lower side gets no outline. It lies within the
    // head, which is drawn over it.
    ears.addPolygon(QPolygonF{{12, 50}, {16, 6}, {46, 26}});
    ears.addPolygon(QPolygonF{{88, 50}, {84, 6}, {54, 26}});
    shape(p, ears, fur, dark, 4.5);
    QPainterPath inner;
    inner.addPolygon(QPolygonF{{20, 36}, {21, 16}, {36, 26}});
    inner.addPolygon(QPolygonF{{80, 36}, {79, 16}, {64, 26}});
    shape(p, inner, QColor(0xff, 0xb0, 0xb8), QColor(0xff, 0xb0, 0xb8), 0);
    // The colours follow the order of Skin: light, base, edge, outline.
    face(p, {QColor(0xff, 0xe0, 0xb0), fur, QColor(0xd8, 0x78, 0x10), dark}, QRectF(6, 18, 88, 76));
    for (const qreal x : {42.0, 50.0, 58.0})
        line(p, {x, 24}, {x, 33}, 3.5, dark);
    for (const qreal x : {34.0, 66.0}) {
        p.setPen(QPen(ink(), 2));
        p.setBrush(QColor(0x8c, 0xd0, 0x30));
        p.drawEllipse(QPointF(x, 52), 7, 8);
        // A narrow upright stroke over the green iris makes the slit pupil.
        line(p, {x, 46}, {x, 58}, 3.5);
    }
    shape(p, QPainterPath([] {
              QPainterPath n(QPointF(44, 64));
              n.lineTo(56, 64);
              n.lineTo(50, 71);
              // Closing the path gives the outline its third side and a proper corner.
              n.closeSubpath();
              return n;
          }()),
          QColor(0xff, 0x70, 0x88), QColor(0xa0, 0x20, 0x38), 2.5);
    // The two halves of the mouth meet at (50, 72), just below the tip of the nose.
    curve(p, {40, 76}, {45, 81}, {50, 72}, 3);
    curve(p, {50, 72}, {55, 81}, {60, 76}, 3);
    const QColor whisker(0x50, 0x30, 0x10);
    for (const qreal dy : {-3.0, 4.0}) {
        // The offset counts double at the outer end, so the whiskers fan out: the upper one goes
        // from 67 to 60, the lower one stays level at 74.
        line(p, {30, 70 + dy}, {4, 66 + dy * 2}, 2, whisker);
        line(p, {70, 70 + dy}, {96, 66 + dy * 2}, 2, whisker);
    }
}

void dog(QPainter &p)
{
    const QColor fur(0xd8, 0x9c, 0x5c);
    const QColor ear(0x7a, 0x46, 0x1e);
    face(p, {QColor(0xf6, 0xd8, 0xac), fur, QColor(0xb0, 0x72, 0x34), QColor(0x5c, 0x34, 0x10)}, QRectF(14, 8, 72, 84));
    p.save();
    // The ear is an ellipse around the origin, so it turns about its own centre once the origin
    // has been moved there. Rotating before translating would swing the position as well. The
    // other ear uses the mirrored x and the opposite angle, and both splay outwards at the bottom.
    p.translate(18, 42);
    p.rotate(18);
    shape(
        p,
        [] {
            QPainterPath e;
            e.addEllipse(QPointF(0, 0), 11, 25);
            return e;
        }(),
        ear, QColor(0x40, 0x20, 0x08), 4);
    p.restore();
    p.save();
    p.translate(82, 42);
    p.rotate(-18);
    shape(
        p,
        [] {
            QPainterPath e;
            e.addEllipse(QPointF(0, 0), 11, 25);
            return e;
        }(),
        ear, QColor(0x40, 0x20, 0x08), 4);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf8, 0xe4, 0xc4));
    p.drawEllipse(QPointF(50, 68), 22, 18);
    eye(p, {37, 40}, 10, 13);
    eye(p, {63, 40}, 10, 13);
    // Open at the top like the tongue in faces.cpp; the mouth curves drawn next run over that
    // edge.
    QPainterPath tongue(QPointF(44, 78));
    tongue.cubicTo(QPointF(44, 94), QPointF(56, 94), QPointF(56, 78));
    shape(p, tongue, QColor(0xf0, 0x5a, 0x78), QColor(0xa0, 0x1c, 0x38), 2.5);
    curve(p, {38, 74}, {44, 82}, {50, 72}, 3.5);
    curve(p, {50, 72}, {56, 82}, {62, 74}, 3.5);
    shape(
        p,
        [] {
            QPainterPath n;
            n.addEllipse(QPointF(50, 62), 9, 7);
            return n;
        }(),
        ink(), ink(), 0);
    // Relies on the nose above having been drawn with width 0, which leaves the painter without a
    // pen; otherwise the glint would get an outline.
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(47, 60), 3, 2);
}

void snail(QPainter &p)
{
    const QColor body(0xb8, 0xcc, 0x7c);
    const QColor bodyLine(0x5a, 0x6e, 0x22);
    QPainterPath foot(QPointF(4, 88));
    foot.quadTo(QPointF(40, 78), QPointF(70, 78));
    foot.quadTo(QPointF(78, 60), QPointF(84, 54));
    foot.quadTo(QPointF(96, 56), QPointF(94, 70));
    foot.quadTo(QPointF(92, 90), QPointF(62, 92));
    foot.quadTo(QPointF(30, 94), QPointF(4, 88));
    // The stalks come before the body, which covers their lower ends.
    line(p, {82, 58}, {78, 30}, 3.5, bodyLine);
    line(p, {88, 58}, {96, 34}, 3.5, bodyLine);
    shape(p, foot, body, bodyLine, 4);
    for (const QPointF tip : {QPointF(78, 30), QPointF(96, 34)}) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink());
        p.drawEllipse(tip, 4.5, 4.5);
    }
    eye(p, {88, 64}, 4, 6);
    // The gradient's centre lies above and to the left of the shell's, at (42, 52), so the light
    // seems to fall from there.
    QRadialGradient shell(38, 40, 44);
    shell.setColorAt(0, QColor(0xff, 0xc0, 0x6a));
    shell.setColorAt(0.6, QColor(0xd8, 0x7a, 0x1e));
    shell.setColorAt(1, QColor(0xa0, 0x4c, 0x08));
    p.setPen(QPen(QColor(0x6a, 0x30, 0x04), 4.5));
    p.setBrush(shell);
    p.drawEllipse(QPointF(42, 52), 32, 31);
    QPainterPath spiral;
    // Joins 61 points by short straight lines. The angle runs to 12 radians, nearly two turns,
    // while the radius grows from 3 to 25.8, which keeps the spiral inside the shell's radii of 32
    // and 31.
    for (int i = 0; i <= 60; ++i) {
        const qreal a = i * 0.2;
        const qreal r = 3 + i * 0.38;
        const QPointF point(44 + r * qCos(a), 52 + r * qSin(a));
        if (i == 0)
            spiral.moveTo(point);
        else
            spiral.lineTo(point);
    }
    p.setPen(QPen(QColor(0x6a, 0x30, 0x04), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(spiral);
}

void sheep(QPainter &p)
{
    const QColor woolEdge(0x90, 0x90, 0x98);
    QPainterPath wool;
    // Ten overlapping circles around an oval make the fleece's bumpy edge; the large ellipse added
    // afterwards fills the middle.
    for (int i = 0; i < 10; ++i) {
        const qreal a = i * 2 * M_PI / 10;
        wool.addEllipse(QPointF(50 + 34 * qCos(a), 50 + 30 * qSin(a)), 16, 16);
    }
    wool.addEllipse(QPointF(50, 50), 36, 32);
    // Merges the ellipses into one outline. Without it every circle's edge would be stroked inside
    // the fleece, and the path's default odd-even rule would leave holes where two of them
    // overlap.
    wool = wool.simplified();
    // The legs go under the wool, so their upper ends need no exact fit.
    line(p, {38, 80}, {38, 96}, 7);
    line(p, {62, 80}, {62, 96}, 7);
    shape(p, wool, shade(QRectF(0, 0, 100, 100), Qt::white, QColor(0xe0, 0xe0, 0xe6)), woolEdge, 4);
    const QColor black(0x24, 0x22, 0x26);
    QPainterPath ears;
    ears.addEllipse(QPointF(26, 44), 11, 6);
    ears.addEllipse(QPointF(74, 44), 11, 6);
    shape(p, ears, black, black, 0);
    QPainterPath head;
    head.addEllipse(QRectF(32, 28, 36, 48));
    shape(p, head, shade(QRectF(32, 28, 36, 48), QColor(0x50, 0x4c, 0x54), black), black, 2);
    QPainterPath tuft;
    // Three merged ellipses over the top edge of the head, drawn after it so that the wool seems
    // to hang over the forehead.
    for (const qreal x : {38.0, 50.0, 62.0})
        tuft.addEllipse(QPointF(x, 28), 9, 8);
    shape(p, tuft.simplified(), Qt::white, woolEdge, 3);
    for (const qreal x : {42.0, 58.0}) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(x, 46), 5, 5.5);
        p.setBrush(black);
        // One unit lower than the white, so the sheep looks slightly down.
        p.drawEllipse(QPointF(x, 47), 2.5, 3);
    }
    curve(p, {44, 64}, {50, 69}, {56, 64}, 3, QColor(0x9a, 0x9a, 0xa0));
}

void moon(QPainter &p)
{
    QPainterPath outer;
    outer.addEllipse(QPointF(48, 50), 44, 44);
    QPainterPath bite;
    bite.addEllipse(QPointF(72, 40), 36, 38);
    // The ellipse taken away sits to the right and higher, so the crescent is thickest at the
    // lower left, where the face goes.
    const QPainterPath crescent = outer.subtracted(bite);
    shape(p, crescent, shade(QRectF(4, 6, 70, 88), QColor(0xff, 0xf2, 0x90), QColor(0xf0, 0xb4, 0x00)),
          QColor(0x9c, 0x6c, 0x00), 4.5);
    curve(p, {16, 44}, {22, 50}, {29, 45}, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x80, 0x60, 140));
    p.drawEllipse(QPointF(22, 60), 6, 4);
    curve(p, {26, 70}, {34, 74}, {40, 68}, 4.5);
    const QColor star(0xff, 0xc8, 0x20);
    for (const QPointF c : {QPointF(80, 78), QPointF(90, 58)}) {
        // Each small star is two crossed strokes, 10 units long before their round caps.
        line(p, c - QPointF(5, 0), c + QPointF(5, 0), 3, star);
        line(p, c - QPointF(0, 5), c + QPointF(0, 5), 3, star);
    }
}

// Alternates between the two radii every 36 degrees, starting straight up, since y grows
// downwards. For star() the first point is (50, 7) and the second about (62.3, 37). Closing the
// path draws the last edge and joins the top point cleanly.
QPainterPath starPath(QPointF centre, qreal outer, qreal inner)
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal r = i % 2 ? inner : outer;
        points << QPointF(centre.x() + r * qCos(a), centre.y() + r * qSin(a));
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

void star(QPainter &p)
{
    // A five-pointed star reaches 47 up but only about 38 down from its centre. Placing that
    // centre at 54 makes it span 7 to 92, roughly the middle of the grid.
    shape(p, starPath({50, 54}, 47, 21),
          shade(QRectF(10, 10, 80, 80), QColor(0xff, 0xf0, 0x80), QColor(0xff, 0xa8, 0x00)), QColor(0xa8, 0x6a, 0x00),
          4.5);
}

void sun(QPainter &p)
{
    QPainterPath rays;
    // Twelve triangles, 30 degrees apart, with tips at radius 48. Their base corners lie at radius
    // 30, the edge of the disc drawn next, so the disc hides the bases.
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        const qreal s = 0.17;
        rays.addPolygon(QPolygonF{{50 + 30 * qCos(a - s), 50 + 30 * qSin(a - s)},
                                  {50 + 48 * qCos(a), 50 + 48 * qSin(a)},
                                  {50 + 30 * qCos(a + s), 50 + 30 * qSin(a + s)}});
    }
    shape(p, rays.simplified(), QColor(0xff, 0xb8, 0x10), QColor(0xc0, 0x70, 0x00), 3);
    face(p, {QColor(0xff, 0xf8, 0xb0), QColor(0xff, 0xd0, 0x20), QColor(0xff, 0x98, 0x00), QColor(0xc0, 0x70, 0x00)},
         QRectF(20, 20, 60, 60));
}

// Merges three overlapping ellipses, placed relative to `c`, so that only the outer contour is
// outlined.
void cloud(QPainter &p, QPointF c)
{
    QPainterPath puff;
    puff.addEllipse(c + QPointF(-9, 2), 10, 8);
    puff.addEllipse(c + QPointF(0, -3), 10, 10);
    puff.addEllipse(c + QPointF(9, 2), 10, 8);
    shape(p, puff.simplified(), Qt::white, QColor(0x98, 0xa8, 0xb8), 3);
}

void rainbow(QPainter &p)
{
    const QColor bands[] = {QColor(0xe8, 0x20, 0x20), QColor(0xff, 0x8c, 0x10), QColor(0xff, 0xe0, 0x20),
                            QColor(0x38, 0xb8, 0x38), QColor(0x28, 0x78, 0xe8), QColor(0x88, 0x40, 0xc8)};
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) {
        // Each radius shrinks by 6.5 while the pen is 7 wide, so neighbouring bands overlap by
        // half a unit and no background shows between them. The radii run from 43 to 10.5.
        const qreal r = 43 - i * 6.5;
        p.setPen(QPen(bands[i], 7, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles in sixteenths of a degree, from three o'clock anticlockwise, so
        // this is the upper half circle. The flat caps end it exactly at y = 80.
        p.drawArc(QRectF(50 - r, 80 - r, 2 * r, 2 * r), 0, 180 * 16);
    }
    // The clouds come last, to sit over the outer ends of the bands.
    cloud(p, {13, 80});
    cloud(p, {87, 80});
}

// A figure reaching out to the right with both arms; `mirror` turns it round.
void reaching(QPainter &p, bool mirror)
{
    if (mirror) {
        // Together the two steps turn x into 100 - x. They stay in force for the whole figure;
        // draw() undoes them.
        p.translate(100, 0);
        p.scale(-1, 1);
    }
    const QColor shirt(0x30, 0x70, 0xd8);
    const QColor shirtDark(0x14, 0x3c, 0x88);
    const QColor trousers(0x34, 0x34, 0x54);
    const Skin skin = yellow();
    line(p, {28, 70}, {22, 95}, 10, trousers);
    line(p, {40, 70}, {44, 95}, 10, trousers);
    // Each pair holds a shoulder and the end of the arm. The light stroke over the wider dark one
    // leaves a 2.5 unit rim, and the torso drawn later hides the shoulder ends.
    for (const auto &arm : {std::pair{QPointF(40, 44), QPointF(86, 30)}, std::pair{QPointF(40, 54), QPointF(86, 60)}}) {
        line(p, arm.first, arm.second, 12, shirtDark);
        line(p, arm.first, arm.second, 7, shirt);
        p.setPen(QPen(skin.outline, 3));
        p.setBrush(skin.base);
        p.drawEllipse(arm.second + QPointF(4, 0), 6.5, 6.5);
    }
    QPainterPath torso;
    torso.addRoundedRect(QRectF(18, 36, 30, 38), 11, 11);
    shape(p, torso, shade(QRectF(18, 36, 30, 38), QColor(0x68, 0xa4, 0xf4), shirt), shirtDark, 4);
    face(p, skin, QRectF(14, 2, 36, 36));
    // Both eyes lie right of the head's centre at x = 32, which turns the face towards the
    // outstretched arms.
    eye(p, {36, 17}, 5, 8);
    eye(p, {45, 17}, 5, 8);
    curve(p, {32, 27}, {40, 32}, {47, 26}, 3.5);
}

// The table holds plain functions that take just a painter, so each direction needs its own
// wrapper.
void reachingRight(QPainter &p)
{
    reaching(p, false);
}
void reachingLeft(QPainter &p)
{
    reaching(p, true);
}

void lips(QPainter &p)
{
    // Both lips start and end in the same corners, (6, 54) and (94, 54). In the middle their
    // facing edges lie at 54 and 58; the 4 unit outlines each reach 2 units into that gap and
    // meet, forming the dark line between the lips.
    QPainterPath upper(QPointF(6, 54));
    upper.cubicTo(QPointF(20, 36), QPointF(34, 24), QPointF(44, 32));
    upper.quadTo(QPointF(50, 36), QPointF(56, 32));
    upper.cubicTo(QPointF(66, 24), QPointF(80, 36), QPointF(94, 54));
    upper.quadTo(QPointF(72, 50), QPointF(50, 54));
    upper.quadTo(QPointF(28, 50), QPointF(6, 54));
    QPainterPath lower(QPointF(6, 54));
    lower.quadTo(QPointF(28, 56), QPointF(50, 58));
    lower.quadTo(QPointF(72, 56), QPointF(94, 54));
    lower.cubicTo(QPointF(80, 84), QPointF(20, 84), QPointF(6, 54));
    const QColor outline(0x80, 0x00, 0x18);
    shape(p, lower, shade(QRectF(10, 50, 80, 30), QColor(0xff, 0x50, 0x68), QColor(0xc0, 0x00, 0x28)), outline, 4);
    shape(p, upper, shade(QRectF(10, 26, 80, 30), QColor(0xf8, 0x38, 0x50), QColor(0xb0, 0x00, 0x20)), outline, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 130));
    p.drawEllipse(QPointF(36, 67), 9, 4);
}

void rose(QPainter &p)
{
    const QColor stem(0x2e, 0x88, 0x28);
    const QColor stemDark(0x16, 0x50, 0x10);
    QPainterPath s(QPointF(52, 98));
    s.quadTo(QPointF(44, 70), QPointF(50, 40));
    // The stem is stroked twice along the same path, which leaves a dark rim 1.75 units wide on
    // each side. The bloom later covers its upper end.
    p.setPen(QPen(stemDark, 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
    p.setPen(QPen(stem, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(s);
    for (const auto &leaf : {std::tuple{QPointF(36, 72), -35.0}, std::tuple{QPointF(62, 80), 30.0}}) {
        p.save();
        // As with the dog's ears, the leaf is drawn around the origin and so tilts about its own
        // centre. Saving and restoring per leaf keeps the first one's tilt from reaching the
        // second.
        p.translate(std::get<0>(leaf));
        p.rotate(std::get<1>(leaf));
        QPainterPath l;
        l.addEllipse(QPointF(0, 0), 13, 6);
        shape(p, l, QColor(0x48, 0xb0, 0x38), stemDark, 3);
        p.restore();
    }
    QPainterPath bloom(QPointF(24, 18));
    bloom.quadTo(QPointF(37, 8), QPointF(50, 16));
    bloom.quadTo(QPointF(63, 6), QPointF(76, 18));
    bloom.cubicTo(QPointF(80, 40), QPointF(68, 52), QPointF(50, 52));
    bloom.cubicTo(QPointF(32, 52), QPointF(20, 40), QPointF(24, 18));
    const QColor petalLine(0x78, 0x00, 0x14);
    shape(p, bloom, shade(QRectF(22, 8, 56, 44), QColor(0xff, 0x50, 0x60), QColor(0xb0, 0x00, 0x1c)), petalLine, 4);
    curve(p, {32, 26}, {50, 46}, {68, 26}, 3.5, petalLine);
    curve(p, {40, 22}, {50, 34}, {60, 22}, 3.5, petalLine);
    curve(p, {44, 16}, {52, 24}, {56, 16}, 3, petalLine);
}

void clock(QPainter &p)
{
    p.setPen(QPen(QColor(0x14, 0x3c, 0x90), 4));
    p.setBrush(shade(QRectF(4, 4, 92, 92), QColor(0x70, 0xa8, 0xff), QColor(0x20, 0x58, 0xc0)));
    p.drawEllipse(QPointF(50, 50), 45, 45);
    p.setBrush(shade(QRectF(14, 14, 72, 72), Qt::white, QColor(0xe4, 0xea, 0xf2)));
    p.setPen(QPen(QColor(0x14, 0x3c, 0x90), 2.5));
    p.drawEllipse(QPointF(50, 50), 36, 36);
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        // Every third mark is a quarter: it starts at 26 instead of 30 and is drawn thicker. The
        // marks all end at 33, inside the dial's radius of 36.
        const qreal inner = i % 3 ? 30 : 26;
        line(p, {50 + inner * qCos(a), 50 + inner * qSin(a)}, {50 + 33 * qCos(a), 50 + 33 * qSin(a)}, i % 3 ? 2.5 : 4,
             QColor(0x30, 0x30, 0x40));
    }
    line(p, {50, 50}, {36, 36}, 6, QColor(0x20, 0x20, 0x28));
    line(p, {50, 50}, {50, 22}, 4.5, QColor(0x20, 0x20, 0x28));
    // The red hub is drawn last to cover the point where the hands meet.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x20, 0x20));
    p.drawEllipse(QPointF(50, 50), 5, 5);
}

} // namespace

// Positions here are picture numbers less 23, the size of the faces' table: the cat at 3 is
// picture 26 and the clock at 15 is picture 38. The order therefore has to match the numbering
// used for the codes and the picture files.
const std::array<Drawing, 16> &things()
{
    static constexpr std::array<Drawing, 16> table{
        heart, brokenHeart, twoFigures, cat,           dog,          snail, sheep, moon,
        star,  sun,         rainbow,    reachingRight, reachingLeft, lips,  rose,  clock,
    };
    return table;
}

}
