// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/about/creditsscroller.h"

CreditsScroller::CreditsScroller(QObject *parent) : QObject(parent)
{
    m_tmrScroll.setInterval(TickInterval);
    connect(&m_tmrScroll, &QTimer::timeout, this, &CreditsScroller::tick);
    m_tmrScroll.start();
}

void CreditsScroller::tick()
{
    // A tick queued before the stop does nothing more.
    if (m_counter >= LastTick)
        return;
    emit scrollRequested(m_counter);
    ++m_counter;
    if (m_counter >= LastTick) {
        m_tmrScroll.stop();
        emit finished();
    }
}
