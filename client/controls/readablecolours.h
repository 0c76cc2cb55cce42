// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QPalette;
class QWidget;

/// Colours that stay readable under any desktop palette, dark themes included.
/// Where a window keeps a fixed light background of its own (the chat's white page,
/// the beige window, the grey voice window), its text colours are fixed with it, so
/// a dark palette's light text never lands on them; the senders' colours were
/// chosen on white and stay readable there.
namespace ReadableColours {

/// WCAG contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

/// Sets `window` as the widget's background and pairs every background it shows
/// (window, text fields, lists) with black text; buttons keep the palette's own pair.
void setLightPage(QWidget *widget, const QColor &window);
void setLightPage(QPalette &palette, const QColor &window);

/// `preferred` where it reaches a contrast of 4.5 against `background`; otherwise
/// the same hue lightened (on dark) or darkened (on light) until it does.
QColor readableOn(const QColor &preferred, const QColor &background);

}
