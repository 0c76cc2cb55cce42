// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/voice/ui/levelmeter.h"

#include <QPainter>

#include <algorithm>

// Paints a level and a threshold as a bar with a mark: the setters clamp both to 0-100 and
// schedule a repaint, and paintEvent() turns them into pixels.
LevelMeter::LevelMeter(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(100, 14);
}

void LevelMeter::setLevel(int level)
{
    level = std::clamp(level, 0, 100);
    if (level == m_level)
        return;
    m_level = level;
    update();
}

void LevelMeter::setThreshold(int threshold)
{
    m_threshold = std::clamp(threshold, 0, 100);
    update();
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    g.fillRect(frame, QColor(255, 255, 255));
    const int inner = frame.width() - 1;
    // At the hinted width of 220 the frame is 219 wide and inner 218, so level 50 fills 109
    // pixels.
    const QRect bar(frame.left() + 1, frame.top() + 1, inner * m_level / 100, frame.height() - 1);
    // A level equal to the mark stays grey.
    g.fillRect(bar, m_level > m_threshold ? QColor(40, 170, 60) : QColor(150, 150, 150));
    g.setPen(QColor(100, 100, 100));
    g.drawRect(frame);
    // The threshold: above it the microphone transmits.
    const int x = frame.left() + 1 + inner * m_threshold / 100;
    g.setPen(QPen(QColor(200, 30, 30), 2));
    g.drawLine(x, frame.top(), x, frame.bottom());
}
