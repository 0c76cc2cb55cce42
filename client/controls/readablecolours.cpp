// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/readablecolours.h"

#include <QPalette>
#include <QWidget>

#include <cmath>

namespace ReadableColours {

namespace {

// Undoes the sRGB curve for a channel from 0 to 1, as luminance needs linear light.
double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lowest ratio readableOn() accepts, on a scale from 1 to 21.
constexpr double Readable = 4.5;

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the argument order irrelevant. Black and white give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text is black whatever `window` is, so callers must pass a light colour.
void setLightPage(QPalette &palette, const QColor &window)
{
    const QColor text(Qt::black);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xF0, 0xF0, 0xF0));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x6E, 0x6E, 0x6E));
    }
    // Greyed-out text is still meant to be seen, a step lighter.
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6A, 0x6A, 0x6A));
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6A, 0x6A, 0x6A));
}

void setLightPage(QWidget *widget, const QColor &window)
{
    // Works on a copy of the widget's palette, so roles not set above, such as buttons, keep their
    // colours.
    QPalette palette = widget->palette();
    setLightPage(palette, window);
    widget->setPalette(palette);
}

QColor readableOn(const QColor &preferred, const QColor &background)
{
    QColor colour = preferred;
    const bool darkBackground = contrastRatio(background, Qt::black) < contrastRatio(background, Qt::white);
    // Shifts the brightness in small steps to stay close to the preferred colour; one that is
    // readable already comes back unchanged.
    for (int step = 0; step < 20 && contrastRatio(colour, background) < Readable; ++step)
        colour = darkBackground ? colour.lighter(115) : colour.darker(115);
    // Needed for black on a dark background, which lighter() cannot brighten. The better of black
    // and white reaches at least the square root of 21, about 4.58, on any background, so raising
    // Readable beyond that would break the guarantee.
    if (contrastRatio(colour, background) < Readable)
        colour = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    return colour;
}

} // namespace ReadableColours
