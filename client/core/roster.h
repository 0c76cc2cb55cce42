// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

/// The rows of the buddy list as the roster sees them (1-based, like the control).
class RosterList
{
public:
    virtual ~RosterList() = default;
    virtual int count() const = 0;
    /// The empty text for a position without a row.
    virtual QString item(int index) const = 0;
    virtual void add(const QString &name) = 0;
    virtual void remove(int index) = 0;
};

/// Keeps the buddy list in step with the server's "userlst" reports. Names are
/// compared exactly; the online sound plays for every online report, also for a
/// name already listed.
class Roster
{
public:
    /// Plays an alert sound by its number (2 is "online.wav").
    using SoundHook = std::function<void(int sound)>;
    static constexpr int OnlineSound = 2;

    explicit Roster(RosterList &list, SoundHook playSound = {});
    void setSoundHook(SoundHook playSound) { m_playSound = std::move(playSound); }

    void updateRoster(const QString &name, bool online);
    /// The first row equal to the name, or 0.
    int find(const QString &name) const;

private:
    RosterList &m_list;
    SoundHook m_playSound;
};
