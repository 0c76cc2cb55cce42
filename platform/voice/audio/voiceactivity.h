// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Voice activation of the own microphone: speaking while the level is above the
// threshold, and for a hold time after it fell below, so word gaps are not cut.

class VoiceActivity
{
public:
    static constexpr int HoldMs = 200;

    /// What one 20 ms frame means for the talk spurt.
    struct Decision
    {
        bool send = false;    ///< the frame goes out
        bool started = false; ///< first frame of a spurt: recording is reported started before it
        bool last = false;    ///< last frame of the spurt (flagged): recording is reported stopped after it
    };

    /// Feeds the level (0-100) of the next frame against the threshold (0-99).
    Decision feed(int level, int threshold);
    bool isSpeaking() const { return m_speaking; }
    void reset();

private:
    bool m_speaking = false;
    int m_quietFrames = 0;
};
