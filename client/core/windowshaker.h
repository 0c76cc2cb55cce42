// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

/// Shakes a window: while start >= step, the window is put at its remembered place
/// moved by start / divisor units of 1/1440 inch up, down, right or left (a random
/// direction each time), then start -= step. With 5, 1000 and 10 that is 100 moves
/// shrinking from 200 units to 2. Each shake works from the place it remembered at
/// its own start, so shakes that overlap still end where the window was. A shake
/// asked for while the same one (divisor, start and step) still runs is taken
/// into that one.
///
/// The moves are timer steps, so the event loop runs (and the window repaints)
/// between them; tick() makes one step for every running shake.
class WindowShaker : public QObject
{
    Q_OBJECT
public:
    struct Target
    {
        std::function<QPoint()> position;         ///< window's outer top-left, pixels
        std::function<void(const QPoint &)> move; ///< pixels
        std::function<double()> unitsPerPixel;    ///< 15 at 96 dots per inch
    };

    /// Between two moves; short enough to look like one shake, long enough to be seen.
    static constexpr int DefaultStepMs = 10;

    explicit WindowShaker(Target target, QObject *parent = nullptr);

    void shakeWindow(int divisor = 5, int start = 1000, int step = 10);

    void setStepInterval(int ms) { m_timer.setInterval(ms); }
    /// Picks 1 up, 2 down, 3 right, 4 left; the default is random, seeded from the
    /// time of day at every shake.
    void setDirectionSource(std::function<int()> source) { m_direction = std::move(source); }
    bool isShaking() const { return !m_runs.isEmpty(); }

    /// One move of every running shake.
    void tick();

signals:
    void moved(const QPoint &pixels, int direction, int offsetUnits);
    void finished();

private:
    struct Run
    {
        QPoint unitsOrigin; // remembered left and top, whole units
        int divisor;
        int start;
        int step;
        int firstStart; // as asked for: the same shake asked again joins this one
    };
    int nextDirection();

    Target m_target;
    QList<Run> m_runs;
    QTimer m_timer;
    QRandomGenerator m_random;
    std::function<int()> m_direction;
};
