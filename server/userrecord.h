// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <limits>

/// One registered user: what user.txt holds plus the run-time state of this run.
struct UserRecord
{
    QString name;              ///< the table's key, compared exactly
    QString password;          ///< line 2 as stored: a legacy signed decimal CRC or an Argon2id string
    bool admin = false;        ///< current rights; runtime changes never reach the file
    qint32 wscID = -1;         ///< connection slot while online, -1 while offline
    qint16 banTime = 0;        ///< remaining ban in ticks of the ban timer, 0 = not banned
    bool voiceEnabled = false; ///< granted the voice chat
    qint32 voiceID = -1;       ///< player number in the voice session, -1 for none
    QString voiceToken;        ///< the grant's token until its VoiceHello is admitted
    qint32 bytesReceived = 0;  ///< two per character, as the session table shows it
    qint32 bytesSent = 0;
    qint32 voiceBytesReceived = 0; ///< summed over ended voice connections
    qint32 voiceBytesSent = 0;
};

/// Adds to a 32-bit traffic counter, stopping at its maximum instead of wrapping
/// into negative figures after about a gigabyte.
inline void addSaturated(qint32 &counter, qint64 amount)
{
    const qint64 sum = qint64(counter) + amount;
    counter = qint32(std::clamp<qint64>(sum, 0, std::numeric_limits<qint32>::max()));
}
