// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <QVector>

class UserRegistry;
class VoiceChat;

/// The session table's rows, the status bar's traffic text and the ban countdown.
class Statistics : public QObject
{
    Q_OBJECT
public:
    /// The statistics timer's period in seconds; the rates divide by it, not by the
    /// time actually passed.
    static constexpr int PeriodSeconds = 30;

    Statistics(UserRegistry &users, const VoiceChat &voice, QObject *parent = nullptr);

    /// Totals over every user, rates since the previous tick, and the status text.
    void statisticsTick();
    /// Counts every running ban down by one.
    void banTick();

    QString statusText() const { return m_statusText; }
    /// One row of eleven cells per user, in table order, for the session table.
    QVector<QStringList> sessionRows() const;
    static QStringList sessionHeaders();

    /// (delta / 1024 / 30) rounded to two decimals, written like sizes are.
    static QString formatRate(qint64 delta);

signals:
    void statusTextChanged(const QString &text);

private:
    qint64 liveVoiceSent(int user) const;
    qint64 liveVoiceReceived(int user) const;

    UserRegistry &m_users;
    const VoiceChat &m_voice;
    qint32 m_previousSent = 0;
    qint32 m_previousReceived = 0;
    QString m_statusText;
};
