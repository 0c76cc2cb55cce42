// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

/// The accept dialog's automatic refusal: a tick a second from the moment the dialog
/// loads; the refuse button's caption counts 59, 58 … 1 and shows 0 when the offer
/// is refused by itself after 60 seconds.
class AcceptCountdown : public QObject
{
    Q_OBJECT
public:
    static constexpr int Seconds = 60;
    static constexpr int IntervalMs = 1000;

    explicit AcceptCountdown(QObject *parent = nullptr);

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool isRunning() const { return m_timer.isActive(); }
    int count() const { return m_count; }
    QString denyCaption() const;
    static QString denyCaption(int secondsLeft);

    void tick();

signals:
    void denyCaptionChanged(const QString &caption);
    /// 60 seconds are over: refuse as the button does.
    void expired();

private:
    QTimer m_timer;
    int m_count = 0;
};
