// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/banlist.h"

#include "server/banfile.h"
#include "server/eventlog.h"
#include "server/userregistry.h"

#include <algorithm>

// Keeps a list of bans in step with each user's BanTime counter and stores the list in bans.txt.
// ban and lift change both sides, while afterTick only reads the counters and drops the entries
// that reached 0, so it must run after the countdown. load rebuilds both sides from the file and
// needs the users registered first. Ends are reckoned in ticks of the ban timer, so that list and
// counter run out together.
BanList::BanList(UserRegistry &users, EventLog &log, const QString &folder, QObject *parent)
    : QObject(parent), m_users(users), m_log(log), m_folder(folder),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

// A value outside 0 to TickMs, such as the -1 used when no callback is set, falls back to a whole
// period.
qint64 BanList::msToNextTick() const
{
    const qint64 ms = m_nextTick ? m_nextTick() : -1;
    return ms >= 0 && ms <= TickMs ? ms : TickMs;
}

// The first tick comes after msToNextTick and the rest a period apart, hence ticks - 1: 29 ticks
// with the next one 3 s away end after 3 + 28 * 10 = 283 s.
QDateTime BanList::endAfter(qint16 ticks) const
{
    return now().addMSecs(msToNextTick() + (ticks - 1) * TickMs);
}

qint64 BanList::secondsLeft(const Ban &ban) const
{
    const qint64 ms = now().msecsTo(ban.end);
    return ms <= 0 ? 0 : (ms + 999) / 1000;
}

BanList::LoadResult BanList::load()
{
    LoadResult result;
    m_bans.clear();
    const BanFile::Contents contents = BanFile::read(m_folder);
    if (!contents.problem.isEmpty()) {
        result.problem = contents.problem;
        emit changed();
        return result;
    }
    const QDateTime start = now();
    const qint64 next = msToNextTick();
    bool dropped = false;
    for (const BanFileEntry &entry : contents.entries) {
        const int user = m_users.findUserByName(entry.name);
        // The first line for a name wins, because two entries would share one BanTime.
        const bool twice =
            std::any_of(m_bans.cbegin(), m_bans.cend(), [&](const Ban &ban) { return ban.name == entry.name; });
        const qint64 left = start.msecsTo(entry.end);
        if (user < 0 || twice || left <= 0) {
            dropped = true;
            continue;
        }
        // The tick at or after the end ends it; never more than a whole ban.
        const qint64 ticks = std::clamp<qint64>((left - next + TickMs - 1) / TickMs + 1, 1, Ticks);
        // With 25 s left and the next tick 10 s away, (25000 - 10000 + 9999) / 10000 + 1 gives 3
        // ticks, so the ban ends after 30 s.
        m_users.user(user).banTime = qint16(ticks);
        m_bans.append({entry.name, entry.issuer, entry.end.addMSecs(-Ticks * TickMs), endAfter(qint16(ticks))});
    }
    result.restored = int(m_bans.size());
    if (dropped)
        save();
    emit changed();
    return result;
}

void BanList::ban(UserIndex target, const QString &issuer)
{
    UserRecord &record = m_users.user(target);
    record.banTime = Ticks;
    const auto existing =
        std::find_if(m_bans.begin(), m_bans.end(), [&](const Ban &ban) { return ban.name == record.name; });
    const QDateTime end = endAfter(Ticks);
    if (existing != m_bans.end()) {
        existing->since = now();
        existing->end = end;
    } else {
        m_bans.append({record.name, issuer, now(), end});
    }
    save();
    emit changed();
}

bool BanList::lift(const QString &name, const QString &by)
{
    const int user = m_users.findUserByName(name);
    const auto entry = std::find_if(m_bans.begin(), m_bans.end(), [&](const Ban &ban) { return ban.name == name; });
    // Either trace is enough to lift: a BanTime without an entry, or an entry without a running
    // BanTime.
    const bool banned = user >= 0 && m_users.user(user).banTime != 0;
    if (!banned && entry == m_bans.end())
        return false;
    if (user >= 0)
        m_users.user(user).banTime = 0;
    if (entry != m_bans.end()) {
        m_bans.erase(entry);
        save();
    }
    m_log.addLogLine(by + QStringLiteral(" hat die Sperre von ") + name + QStringLiteral(" aufgehoben"),
                     EventLog::Kind::Server);
    emit changed();
    return true;
}

void BanList::afterTick()
{
    // Entries whose user is gone leave too, as they have no BanTime to follow. remove_if keeps the
    // others in order.
    const auto ended = std::remove_if(m_bans.begin(), m_bans.end(), [this](const Ban &ban) {
        const int user = m_users.findUserByName(ban.name);
        return user < 0 || m_users.user(user).banTime == 0;
    });
    if (ended != m_bans.end()) {
        m_bans.erase(ended, m_bans.end());
        save();
    }
    emit changed();
}

void BanList::save()
{
    QVector<BanFileEntry> entries;
    entries.reserve(m_bans.size());
    for (const Ban &ban : std::as_const(m_bans))
        entries.append({ban.name, ban.issuer, ban.end});
    if (!BanFile::write(m_folder, entries))
        m_log.addLogLine(QStringLiteral("bans.txt konnte nicht geschrieben werden; die Änderung an den Sperren "
                                        "gilt nur bis zum Neustart des Servers"),
                         EventLog::Kind::Error);
}
