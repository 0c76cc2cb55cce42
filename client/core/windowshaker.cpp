// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/windowshaker.h"

#include <QTime>

#include <cmath>

// Moves a window about its place in shrinking steps. shakeWindow() remembers the place as a run
// and starts the shared timer; tick() then makes one move per run, drops the runs that are used
// up, and stops the timer with the last one. Places are kept in units and become pixels just
// before a move.
WindowShaker::WindowShaker(Target target, QObject *parent) : QObject(parent), m_target(std::move(target))
{
    m_timer.setInterval(DefaultStepMs);
    connect(&m_timer, &QTimer::timeout, this, &WindowShaker::tick);
}

void WindowShaker::shakeWindow(int divisor, int start, int step)
{
    // A start below the step would give no move at all, and the division in tick() needs a divisor
    // other than zero.
    if (divisor == 0 || step <= 0 || start < step || !m_target.position || !m_target.move)
        return;
    // A flood of nudges shakes once: the same shake still running takes the new one in.
    for (const Run &run : std::as_const(m_runs)) {
        if (run.divisor == divisor && run.firstStart == start && run.step == step)
            return;
    }
    m_random.seed(quint32(QTime::currentTime().msecsSinceStartOfDay()));
    const double upp = m_target.unitsPerPixel ? m_target.unitsPerPixel() : 15.0;
    const QPoint pixels = m_target.position();
    // At 15 units per pixel a left edge of 100 pixels is remembered as 1500.
    m_runs.append(Run{QPoint(int(std::lround(pixels.x() * upp)), int(std::lround(pixels.y() * upp))), divisor, start,
                      step, start});
    if (!m_timer.isActive())
        m_timer.start();
}

int WindowShaker::nextDirection()
{
    if (m_direction)
        return m_direction();
    return int(m_random.bounded(1, 5));
}

void WindowShaker::tick()
{
    if (m_runs.isEmpty())
        return;
    const double upp = m_target.unitsPerPixel ? m_target.unitsPerPixel() : 15.0;
    for (auto run = m_runs.begin(); run != m_runs.end();) {
        const int offset = run->start / run->divisor;
        const int direction = nextDirection();
        // Each move starts from the remembered place, not the last one, so the offsets do not add
        // up.
        QPoint units = run->unitsOrigin;
        switch (direction) {
        case 1:
            units.ry() -= offset;
            break;
        case 2:
            units.ry() += offset;
            break;
        case 3:
            units.rx() += offset;
            break;
        default:
            units.rx() -= offset;
            break;
        }
        // Rounded, not cut off: with the default shake the last offset of 2 units gives 1498 / 15,
        // which is pixel 100 again.
        const QPoint pixels(int(std::lround(units.x() / upp)), int(std::lround(units.y() / upp)));
        m_target.move(pixels);
        emit moved(pixels, direction, offset);
        run->start -= run->step;
        if (run->start < run->step)
            run = m_runs.erase(run);
        else
            ++run;
    }
    if (m_runs.isEmpty()) {
        m_timer.stop();
        emit finished();
    }
}
