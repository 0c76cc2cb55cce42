// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/identities.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class EventLog;
class UserRegistry;

/// The bans in force: who is banned, by whom, since when and until when, kept in
/// bans.txt (see BanFile) so a restart lifts none.
///
/// A user's BanTime stays what refuses a login and what the ban timer counts down:
/// a ban is 29 of its 10 s ticks. The list follows those ticks: a ban ends at the
/// tick that brings BanTime to 0, so its end is the time of that tick, reckoned from
/// the timer's next tick when the ban is set. The file keeps only the end; after a
/// restart the time it was set is the end less the ban's length.
class BanList : public QObject
{
    Q_OBJECT
public:
    /// A ban's length in ticks of the ban timer, and the timer's period.
    static constexpr qint16 Ticks = 29;
    static constexpr qint64 TickMs = 10000;

    struct Ban
    {
        QString name;
        QString issuer;  ///< the administrator who banned first; a renewal keeps it
        QDateTime since; ///< UTC: set, or last renewed
        QDateTime end;   ///< UTC: the tick that ends it
    };
    /// The current time (UTC); tests set their own.
    using Clock = std::function<QDateTime()>;
    /// Milliseconds until the ban timer's next tick.
    using NextTick = std::function<qint64()>;

    BanList(UserRegistry &users, EventLog &log, const QString &folder, QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    /// Without one, the next tick is taken to be a whole period away.
    void setNextTick(NextTick nextTick) { m_nextTick = std::move(nextTick); }

    struct LoadResult
    {
        int restored = 0;
        /// Why bans.txt could not be used (nothing was taken from it), or empty.
        QString problem;
    };
    /// Reads bans.txt after the user table was loaded: every ban that has not ended,
    /// of a registered user, holds again with the ticks left until its end (at most
    /// a whole ban). Ended bans and those of names no longer registered are dropped,
    /// and the file is rewritten without them. A damaged file is left as it is.
    LoadResult load();

    /// "ban": the target's BanTime becomes a whole ban and the list gets its entry,
    /// or, when the target is banned already, a new end with the first issuer kept.
    void ban(UserIndex target, const QString &issuer);
    /// Lifts the ban of `name` at once and logs "<by> hat die Sperre von <name>
    /// aufgehoben". False, and nothing logged, when `name` is not banned.
    bool lift(const QString &name, const QString &by);
    /// After the ban timer's tick counted BanTime down: bans at 0 leave the list.
    void afterTick();

    /// In the order they were set.
    const QVector<Ban> &bans() const { return m_bans; }
    /// Whole seconds until the ban ends, rounded up; 0 once its end has passed.
    qint64 secondsLeft(const Ban &ban) const;
    QDateTime now() const { return m_clock(); }

signals:
    /// The list or its countdown changed (also after every tick).
    void changed();

private:
    qint64 msToNextTick() const;
    /// The end of a ban that has `ticks` ticks left from now.
    QDateTime endAfter(qint16 ticks) const;
    /// Rewrites bans.txt; a failure is logged and the bans hold in this run all the same.
    void save();

    UserRegistry &m_users;
    EventLog &m_log;
    QString m_folder;
    Clock m_clock;
    NextTick m_nextTick;
    QVector<Ban> m_bans;
};
