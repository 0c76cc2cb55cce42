// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Where an alert sound goes: the desktop's sound output in the program, a recorder
/// in tests. Playing returns at once; a new sound cuts off the one still playing.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    /// `path` names an existing wave file.
    virtual void play(const QString &path) = 0;
};
