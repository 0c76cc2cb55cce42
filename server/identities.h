// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

/// A connection's slot number (see ConnectionSlots): its own type, so a slot and a
/// user index can never be swapped in a signature. -1 is no slot.
enum class SlotId : qint32 {};

/// A user's row in the user table (see UserRegistry); -1 is nobody.
enum class UserIndex : int {};

inline constexpr UserIndex NoUser{-1};

constexpr qint32 slotNumber(SlotId slot)
{
    return qint32(slot);
}

constexpr int userNumber(UserIndex user)
{
    return int(user);
}
