// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

/// The about box's clock: every 20 ms it asks for the credits to be scrolled to the
/// next pixel row, from row 0 on; after row 1249 it stops and asks for the box to
/// close (about 25 seconds). It runs from construction; tests call tick() directly.
class CreditsScroller : public QObject
{
    Q_OBJECT
public:
    static constexpr int TickInterval = 20; ///< ms
    static constexpr int LastTick = 1250;   ///< the counter value that ends the scrolling

    explicit CreditsScroller(QObject *parent = nullptr);

    /// The row the next tick scrolls to.
    int counter() const { return m_counter; }
    bool isRunning() const { return m_tmrScroll.isActive(); }
    const QTimer &timer() const { return m_tmrScroll; }
    void stop() { m_tmrScroll.stop(); }

public slots:
    void tick();

signals:
    /// Scroll the credits so that this pixel row is at the top.
    void scrollRequested(int row);
    /// The last row was shown: the about box closes.
    void finished();

private:
    QTimer m_tmrScroll;
    int m_counter = 0;
};
