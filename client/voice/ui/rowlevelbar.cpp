// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/rowlevelbar.h"

#include <QPainter>

#include <algorithm>

// Paints one level and a muted state; the setters ignore unchanged values, so frequent level
// reports cost a repaint only when something differs.
RowLevelBar::RowLevelBar(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(30, 10);
}

void RowLevelBar::setLevel(int level)
{
    level = std::clamp(level, 0, 100);
    if (level == m_level)
        return;
    m_level = level;
    update();
}

void RowLevelBar::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    setToolTip(muted ? QStringLiteral("Stumm") : QString());
    update();
}

void RowLevelBar::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    // Centred in the row, a little less tall than the text.
    const int h = std::min(height() - 2, 10);
    const QRect frame(0, (height() - h) / 2, width() - 1, h);
    g.fillRect(frame, QColor(255, 255, 255));
    // At the hinted 48 by 12 pixels the frame is 47 wide, so level 50 fills 46 * 50 / 100 = 23
    // pixels.
    const QRect bar(frame.left() + 1, frame.top() + 1, (frame.width() - 1) * m_level / 100, frame.height() - 1);
    // Muting changes the colour, not the length: the level goes on moving under the text.
    g.fillRect(bar, m_muted ? QColor(175, 175, 175) : QColor(40, 170, 60));
    g.setPen(QColor(100, 100, 100));
    g.drawRect(frame);
    if (m_muted) {
        QFont small = font();
        // In a low row the text stays at 8 pixels.
        small.setPixelSize(std::max(8, h));
        small.setBold(true);
        g.setFont(small);
        g.setPen(QColor(170, 30, 30));
        g.drawText(rect(), Qt::AlignCenter, QStringLiteral("stumm"));
    }
}
