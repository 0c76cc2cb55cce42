// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/voicelevels.h"

#include <QList>

/// A voice client for the options tests: holds a configuration while "in a
/// session", refuses without one, and records every configuration written.
class FakeVoiceLevels : public VoiceLevels
{
public:
    std::optional<VoiceConfig> clientConfig() const override
    {
        ++reads;
        return inSession ? std::optional<VoiceConfig>(config) : std::nullopt;
    }
    bool setClientConfig(const VoiceConfig &next) override
    {
        if (!inSession)
            return false;
        written << next;
        if (!refuses)
            config = next;
        return !refuses;
    }

    bool inSession = true;
    bool refuses = false;
    VoiceConfig config{-100, -200, 20, 50};
    mutable int reads = 0;
    QList<VoiceConfig> written;
};

inline char *toString(const VoiceConfig &c)
{
    return qstrdup(QStringLiteral("rec %1 play %2 trigger %3 quality %4")
                       .arg(c.recordVolume)
                       .arg(c.playbackVolume)
                       .arg(c.threshold)
                       .arg(c.quality)
                       .toUtf8()
                       .constData());
}
