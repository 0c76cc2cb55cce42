// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One participant's volume on the playback side: a gain of 0-200 % after the decoder
// and a mute, applied before the mix.
#include <QMetaType>
#include <QtGlobal>

struct PlayerVolume
{
    static constexpr int MaxPercent = 200;

    int percent = 100; ///< 0-200; 100 leaves the decoded audio as it is
    bool muted = false;

    /// The same volume with the percentage pulled into 0-200.
    PlayerVolume clamped() const;
    /// Scales a frame in place. Above 100 % the samples beyond a knee are bent softly
    /// towards full scale instead of being cut; at or below 100 % it is a plain
    /// multiplication (bit-exact at 100 %). Muted or 0 % gives silence.
    void apply(qint16 *samples, int count) const;

    bool operator==(const PlayerVolume &o) const { return percent == o.percent && muted == o.muted; }
    bool operator!=(const PlayerVolume &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(PlayerVolume)
