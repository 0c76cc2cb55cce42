// SPDX-License-Identifier: GPL-3.0-or-later
// The 23 faces, in table order. Coordinates are on the 100×100 grid; at the real size
// of 25 pixels one unit is a quarter pixel, so features keep to 4 units or more.
#include "tools/datagen/painting.h"

namespace Art {

namespace {

// Paints the round emoticons, one function per picture. Each function works from back to front, so
// a later call covers an earlier one and reordering changes what is visible. The helpers from
// painting.h leave their pen and brush set, so a direct drawing call here must set its own or
// knowingly inherit theirs. Clips are undone inside the function that sets them; the remaining
// painter state is restored by draw(), which picks a function by its position in the table behind
// faces().
const QPointF LeftEye(36, 40);
const QPointF RightEye(64, 40);

// Places a matching pair 14 units either side of the middle line x = 50. `w` and `h` are full
// extents, which eye() halves into radii.
void eyes(QPainter &p, qreal y = 40, qreal w = 10, qreal h = 17)
{
    eye(p, QPointF(36, y), w, h);
    eye(p, QPointF(64, y), w, h);
}

// Builds a closed mouth, usable as fill, clip and outline alike. The sags move control points, not
// the edges themselves: the upper edge sinks by half of `topSag`, the lower by three quarters of
// `bottomSag`. In laughing(), 4 and 46 below y = 52 give a mouth from 54 to 86.5 at its middle.
// Both corners are expected at the same height.
QPainterPath mouthShape(QPointF left, QPointF right, qreal topSag, qreal bottomSag)
{
    const qreal mid = (left.x() + right.x()) / 2;
    QPainterPath path(left);
    path.quadTo(QPointF(mid, left.y() + topSag), right);
    // The control points sit 2 units inside the corners, so the edge leaves them almost straight
    // down and the mouth stays wide.
    path.cubicTo(QPointF(right.x() - 2, right.y() + bottomSag), QPointF(left.x() + 2, left.y() + bottomSag), left);
    return path;
}

void smiling(QPainter &p)
{
    face(p);
    eyes(p);
    // A curve reaches half way to its middle point: with ends at 58 and the control at 84, the
    // smile bottoms out at 71.
    curve(p, {27, 58}, {50, 84}, {73, 58}, 6.5);
}

void laughing(QPainter &p)
{
    face(p);
    curve(p, {28, 38}, {36, 28}, {44, 38}, 5.5);
    curve(p, {56, 38}, {64, 28}, {72, 38}, 5.5);
    const QPainterPath mouth = mouthShape({22, 52}, {78, 52}, 4, 46);
    // Width 0 fills without an outline. The outline waits until the teeth and tongue are in, as
    // they would paint over its inner half.
    shape(p, mouth, mouthInside(), ink(), 0);
    p.save();
    // Teeth and tongue are plain shapes that overrun the mouth, and the clip trims them: the
    // tongue reaches down to 93, the mouth only to 86.5. The clip must be lifted before the final
    // outline, or the outer half of that stroke would be cut away.
    p.setClipPath(mouth);
    p.fillRect(QRectF(15, 45, 70, 17), Qt::white);
    p.setBrush(QColor(0xf2, 0x6a, 0x78));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(50, 84), 16, 9);
    p.restore();
    shape(p, mouth, Qt::NoBrush, ink(), 4.5);
}

void surprised(QPainter &p)
{
    face(p);
    eye(p, {36, 40}, 12, 20);
    eye(p, {64, 40}, 12, 20);
    curve(p, {26, 24}, {35, 15}, {44, 21}, 4.5);
    curve(p, {56, 21}, {65, 15}, {74, 24}, 4.5);
    shape(
        p,
        [] {
            QPainterPath m;
            m.addEllipse(QPointF(50, 71), 10, 13);
            return m;
        }(),
        mouthInside(), ink(), 4.5);
}

void winking(QPainter &p)
{
    face(p);
    eye(p, LeftEye);
    curve(p, {55, 42}, {64, 31}, {74, 42}, 5.5);
    // The right end sits 4 units higher than the left, which makes the grin lopsided.
    curve(p, {26, 58}, {54, 86}, {75, 54}, 6.5);
}

void sunglasses(QPainter &p)
{
    face(p);
    // Drawn before the lenses, which hide most of it: what stays visible is the bridge between 47
    // and 53 and a short temple at either side.
    line(p, {12, 38}, {88, 38}, 4);
    // Both lenses share one path, so a single gradient runs across the pair.
    QPainterPath glasses;
    glasses.addRoundedRect(QRectF(17, 30, 30, 20), 6, 8);
    glasses.addRoundedRect(QRectF(53, 30, 30, 20), 6, 8);
    shape(p, glasses, shade(QRectF(17, 30, 66, 20), QColor(0x40, 0x40, 0x48), QColor(0x08, 0x08, 0x10)),
          QColor(0x10, 0x10, 0x10), 3);
    line(p, {22, 35}, {29, 35}, 3, QColor(255, 255, 255, 190));
    line(p, {58, 35}, {65, 35}, 3, QColor(255, 255, 255, 190));
    const QPainterPath mouth = mouthShape({25, 60}, {75, 60}, 9, 30);
    shape(p, mouth, Qt::white, ink(), 4.5);
    p.save();
    p.setClipPath(mouth);
    line(p, {22, 70}, {78, 70}, 2.5, QColor(0xa0, 0x80, 0x60));
    p.restore();
}

void tongue(QPainter &p)
{
    face(p);
    eyes(p, 38);
    // The path stays open at the top: the fill closes it, but no outline is drawn there. The mouth
    // line, drawn last, covers that bare edge.
    QPainterPath t(QPointF(38, 63));
    t.cubicTo(QPointF(38, 90), QPointF(62, 90), QPointF(62, 63));
    shape(p, t, QColor(0xf0, 0x5a, 0x78), QColor(0xa0, 0x1c, 0x38), 3.5);
    line(p, {50, 66}, {50, 76}, 2.5, QColor(0xb0, 0x24, 0x44));
    curve(p, {27, 60}, {50, 70}, {73, 60}, 6);
}

void confused(QPainter &p)
{
    face(p);
    eyes(p, 42, 10, 15);
    line(p, {27, 28}, {44, 24}, 4.5);
    line(p, {56, 27}, {73, 29}, 4.5);
    QPainterPath wave(QPointF(26, 70));
    wave.cubicTo(QPointF(34, 58), QPointF(42, 58), QPointF(50, 69));
    wave.cubicTo(QPointF(58, 80), QPointF(66, 80), QPointF(74, 67));
    p.setPen(QPen(ink(), 5.5, Qt::SolidLine, Qt::RoundCap));
    // Without this the open wave would be filled with the brush left over from the eyes' glints.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

void angry(QPainter &p)
{
    face(p, red());
    // The inner ends lie 11 units lower than the outer ones, giving the scowl; sad() slants its
    // brows the other way.
    line(p, {22, 30}, {44, 41}, 7);
    line(p, {78, 30}, {56, 41}, 7);
    eye(p, {37, 50}, 9, 12);
    eye(p, {63, 50}, 9, 12);
    curve(p, {30, 78}, {50, 60}, {70, 78}, 6.5);
}

void sad(QPainter &p)
{
    face(p);
    line(p, {26, 30}, {42, 25}, 4);
    line(p, {58, 25}, {74, 30}, 4);
    eyes(p, 42, 10, 16);
    curve(p, {30, 76}, {50, 58}, {70, 76}, 6.5);
}

void blushing(QPainter &p)
{
    face(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x40, 0x50, 150));
    p.drawEllipse(QPointF(24, 60), 11, 7);
    p.drawEllipse(QPointF(76, 60), 11, 7);
    eye(p, {36, 44}, 9, 13);
    eye(p, {64, 44}, 9, 13);
    curve(p, {27, 30}, {35, 26}, {43, 30}, 3.5);
    curve(p, {57, 30}, {65, 26}, {73, 30}, 3.5);
    curve(p, {38, 68}, {50, 77}, {62, 68}, 5.5);
}

void wideEyed(QPainter &p)
{
    face(p);
    eyeBall(p, {35, 40}, 22, 24, {35, 41}, 5.5);
    eyeBall(p, {65, 40}, 22, 24, {65, 41}, 5.5);
    line(p, {34, 70}, {66, 70}, 6);
}

void crying(QPainter &p)
{
    face(p);
    curve(p, {27, 44}, {36, 35}, {45, 44}, 5);
    curve(p, {55, 44}, {64, 35}, {73, 44}, 5);
    // Both halves meet at a slant at the top, giving a point, and run level at the bottom, giving
    // a round drop.
    QPainterPath tear(QPointF(30, 48));
    tear.cubicTo(QPointF(24, 60), QPointF(24, 68), QPointF(30, 68));
    tear.cubicTo(QPointF(36, 68), QPointF(36, 60), QPointF(30, 48));
    shape(p, tear, QColor(0x6a, 0xc4, 0xff), QColor(0x20, 0x70, 0xc8), 2.5);
    curve(p, {36, 80}, {50, 64}, {66, 80}, 6);
}

void clenched(QPainter &p)
{
    face(p);
    eyes(p, 36, 10, 15);
    QPainterPath mouth;
    mouth.addRoundedRect(QRectF(22, 56, 56, 22), 8, 8);
    shape(p, mouth, Qt::white, ink(), 0);
    p.save();
    p.setClipPath(mouth);
    const QColor gap(0x90, 0x78, 0x60);
    line(p, {20, 67}, {80, 67}, 2.5, gap);
    // The gaps divide the 56 units of mouth into six teeth 9 or 10 wide. Their ends overrun the
    // mouth and are clipped.
    for (const qreal x : {31.0, 40.0, 50.0, 60.0, 69.0})
        line(p, {x, 54}, {x, 80}, 2.5, gap);
    p.restore();
    shape(p, mouth, Qt::NoBrush, ink(), 4.5);
}

void angel(QPainter &p)
{
    // The head is smaller and lower than the default to make room for the halo.
    face(p, yellow(), QRectF(9, 16, 82, 82));
    p.setBrush(Qt::NoBrush);
    // The ring is stroked twice: the 4.5 wide light stroke leaves 2.25 units of the dark one
    // showing on each side.
    p.setPen(QPen(QColor(0xc8, 0x90, 0x00), 9));
    p.drawEllipse(QPointF(50, 12), 27, 8);
    p.setPen(QPen(QColor(0xff, 0xee, 0x70), 4.5));
    p.drawEllipse(QPointF(50, 12), 27, 8);
    curve(p, {29, 52}, {37, 44}, {45, 52}, 5);
    curve(p, {55, 52}, {63, 44}, {71, 52}, 5);
    curve(p, {32, 68}, {50, 86}, {68, 68}, 6);
}

void sick(QPainter &p)
{
    face(p, green());
    const Skin skin = green();
    for (const qreal x : {36.0, 64.0}) {
        eye(p, {x, 42}, 11, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(skin.base);
        // The lid is a patch in the skin's base colour over the upper half of a complete eye. The
        // eye spans 34.5 to 49.5 and the patch ends at its centre, 42, hiding the glint too; the
        // line below marks the lid's edge.
        p.drawRect(QRectF(x - 8, 33, 16, 9));
        line(p, {x - 7, 42}, {x + 7, 42}, 4.5, skin.outline);
    }
    QPainterPath wave(QPointF(28, 72));
    wave.cubicTo(QPointF(34, 64), QPointF(40, 64), QPointF(45, 72));
    wave.cubicTo(QPointF(50, 80), QPointF(56, 80), QPointF(61, 72));
    wave.quadTo(QPointF(66, 65), QPointF(72, 70));
    p.setPen(QPen(skin.outline, 5.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

void glasses(QPainter &p)
{
    face(p);
    eye(p, {35, 42}, 8, 12);
    eye(p, {65, 42}, 8, 12);
    // Mostly transparent, so the eyes drawn before stay visible through the lenses.
    p.setBrush(QColor(0xc8, 0xe8, 0xff, 90));
    p.setPen(QPen(QColor(0x20, 0x20, 0x28), 4.5));
    p.drawEllipse(QPointF(34, 42), 13, 12);
    p.drawEllipse(QPointF(66, 42), 13, 12);
    curve(p, {46, 40}, {50, 35}, {54, 40}, 4, QColor(0x20, 0x20, 0x28));
    line(p, {21, 40}, {10, 36}, 4, QColor(0x20, 0x20, 0x28));
    line(p, {79, 40}, {90, 36}, 4, QColor(0x20, 0x20, 0x28));
    line(p, {38, 70}, {62, 70}, 6);
}

void party(QPainter &p)
{
    face(p, yellow(), QRectF(6, 22, 76, 76));
    // The hat, tilted, with stripes and a bobble.
    QPainterPath hat(QPointF(24, 34));
    hat.lineTo(QPointF(52, 2));
    hat.lineTo(QPointF(62, 28));
    hat.quadTo(QPointF(44, 38), QPointF(24, 34));
    shape(p, hat, QColor(0x3c, 0x8c, 0xff), QColor(0x12, 0x3c, 0x90), 3.5);
    p.save();
    p.setClipPath(hat);
    line(p, {30, 14}, {62, 22}, 5, QColor(0xff, 0xe0, 0x30));
    line(p, {20, 28}, {62, 36}, 5, QColor(0xff, 0xe0, 0x30));
    p.restore();
    shape(
        p,
        [] {
            QPainterPath b;
            b.addEllipse(QPointF(52, 4), 6, 6);
            return b;
        }(),
        QColor(0xff, 0x40, 0x60), QColor(0x90, 0x10, 0x20), 2.5);
    eye(p, {34, 56}, 8, 13);
    eye(p, {56, 56}, 8, 13);
    // The blower from the mouth to the right, striped, with its rolled end.
    line(p, {52, 80}, {86, 74}, 8, QColor(0x9a, 0x10, 0x50));
    line(p, {52, 80}, {86, 74}, 5, QColor(0xff, 0x50, 0xa0));
    // `t` is the fraction of the way along the blower, which runs 34 right and 6 up: 0.3 puts a
    // stripe at (62.2, 78.2).
    for (const qreal t : {0.3, 0.6, 0.9})
        line(p, {52 + 34 * t - 1.5, 80 - 6 * t}, {52 + 34 * t + 1.5, 80 - 6 * t}, 5, QColor(0xff, 0xe0, 0x30));
    QPainterPath flare(QPointF(86, 74));
    flare.lineTo(QPointF(97, 66));
    flare.lineTo(QPointF(97, 82));
    flare.closeSubpath();
    shape(p, flare, QColor(0xff, 0xe0, 0x30), QColor(0xa0, 0x60, 0x00), 2.5);
    // Drawn after the blower so that the mouth covers its near end.
    shape(
        p,
        [] {
            QPainterPath m;
            m.addEllipse(QPointF(48, 80), 6, 6);
            return m;
        }(),
        mouthInside(), ink(), 3.5);
}

void sleepy(QPainter &p)
{
    face(p);
    for (const qreal x : {36.0, 64.0}) {
        // Flat on top and sagging to 51.5, this is the lower half of an eye; the line drawn over
        // it is the lid.
        QPainterPath lid(QPointF(x - 9, 44));
        lid.cubicTo(QPointF(x - 8, 54), QPointF(x + 8, 54), QPointF(x + 9, 44));
        lid.closeSubpath();
        shape(p, lid, ink(), ink(), 0);
        line(p, {x - 10, 44}, {x + 10, 44}, 4.5);
    }
    curve(p, {40, 72}, {50, 66}, {60, 72}, 5.5);
    // "z z" drifting up from the face.
    const QColor zColour(0x30, 0x64, 0xd0);
    QPainterPath z;
    z.moveTo(70, 6);
    z.lineTo(84, 6);
    z.lineTo(70, 20);
    z.lineTo(84, 20);
    // The wide white stroke leaves a border around the blue one, which keeps the letter readable
    // on the face. No brush is set here: curve() above left none, so the path is not filled.
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(z);
    p.setPen(QPen(zColour, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(z);
}

void thinking(QPainter &p)
{
    face(p);
    eyeBall(p, {37, 40}, 15, 20, {40, 34}, 5);
    eyeBall(p, {63, 40}, 15, 20, {66, 34}, 5);
    curve(p, {28, 26}, {36, 20}, {45, 25}, 4);
    line(p, {56, 22}, {72, 24}, 4);
    line(p, {42, 70}, {62, 66}, 5.5);
    // The hand under the chin, one finger pointing up to the mouth.
    QPainterPath hand;
    hand.addRoundedRect(QRectF(22, 74, 26, 22), 10, 10);
    QPainterPath finger;
    finger.addRoundedRect(QRectF(38, 64, 9, 20), 4.5, 4.5);
    const Skin skin = yellow();
    // Uniting the two outlines first avoids a line where the finger joins the hand.
    shape(p, hand.united(finger), skin.base, skin.outline, 4);
}

void zipped(QPainter &p)
{
    face(p);
    eyes(p, 38);
    line(p, {24, 66}, {72, 66}, 9, QColor(0x70, 0x70, 0x78));
    line(p, {24, 66}, {72, 66}, 5, QColor(0xc8, 0xc8, 0xd0));
    // Eight teeth, from x = 27 to 69; the steps are whole numbers, so the floating-point loop
    // count is exact.
    for (qreal x = 27; x < 70; x += 6)
        line(p, {x, 62}, {x, 70}, 2, QColor(0x50, 0x50, 0x58));
    QPainterPath tab;
    tab.addRoundedRect(QRectF(70, 62, 10, 17), 3, 3);
    shape(p, tab, QColor(0xd0, 0xd0, 0xd8), QColor(0x50, 0x50, 0x58), 3);
}

void whispering(QPainter &p)
{
    // The listener, right and higher, looks out of the picture; the whisperer leans
    // in from the lower left with its mouth at the listener's cheek.
    face(p, yellow(), QRectF(38, 6, 60, 60));
    eyeBall(p, {62, 30}, 11, 14, {59, 31}, 3.5);
    eyeBall(p, {80, 30}, 11, 14, {77, 31}, 3.5);
    curve(p, {62, 50}, {72, 56}, {82, 48}, 4.5);
    // Drawn second, so this head covers the listener's where the two overlap, between x = 38 and
    // 58.
    face(p, yellow(), QRectF(2, 40, 56, 56));
    curve(p, {18, 60}, {24, 54}, {30, 60}, 4.5);
    curve(p, {34, 60}, {40, 54}, {46, 60}, 4.5);
    shape(
        p,
        [] {
            QPainterPath m;
            m.addEllipse(QPointF(46, 77), 5, 4.5);
            return m;
        }(),
        mouthInside(), ink(), 3);
    // The hand cupped between mouth and ear.
    QPainterPath hand(QPointF(50, 66));
    hand.quadTo(QPointF(62, 66), QPointF(60, 84));
    hand.quadTo(QPointF(54, 88), QPointF(50, 84));
    hand.closeSubpath();
    shape(p, hand, yellow().base, yellow().outline, 3.5);
}

void eyebrow(QPainter &p)
{
    face(p);
    eye(p, {36, 44}, 10, 15);
    eye(p, {64, 42}, 10, 17);
    line(p, {26, 33}, {45, 33}, 5);
    curve(p, {53, 28}, {64, 12}, {76, 26}, 5);
    curve(p, {36, 72}, {52, 72}, {66, 64}, 5.5);
}

void rollingEyes(QPainter &p)
{
    face(p);
    // The pupils sit 8 units above the centre. They overlap the upper rim, and merge with it
    // because both are drawn in ink().
    eyeBall(p, {36, 40}, 19, 24, {37, 32}, 5.5);
    eyeBall(p, {64, 40}, 19, 24, {65, 32}, 5.5);
    curve(p, {36, 72}, {50, 68}, {64, 72}, 5.5);
}

} // namespace

// The position in the table is the picture number, and draw() takes the table's size as the number
// of the first thing, so reordering or resizing renumbers pictures. The array length is fixed:
// leaving out an entry would compile and put a null pointer at the end.
const std::array<Drawing, 23> &faces()
{
    static constexpr std::array<Drawing, 23> table{
        smiling, laughing, surprised, winking, sunglasses, tongue,  confused,    angry,
        sad,     blushing, wideEyed,  crying,  clenched,   angel,   sick,        glasses,
        party,   sleepy,   thinking,  zipped,  whispering, eyebrow, rollingEyes,
    };
    return table;
}

}
