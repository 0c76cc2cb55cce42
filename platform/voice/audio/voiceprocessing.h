// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which clean-up the microphone path runs. Header-only, so the client's settings use it
// without the audio engine.

/// echoCancel: the loudspeaker's mix is taken out of the microphone (speexdsp's echo
/// canceller, with the residual echo suppressed by its preprocessor); noiseSuppression:
/// the preprocessor's noise suppression. Both off in the engine until the owner says
/// otherwise; the client turns them on by default.
struct VoiceProcessing
{
    bool echoCancel = false;
    bool noiseSuppression = false;

    bool operator==(const VoiceProcessing &o) const
    {
        return echoCancel == o.echoCancel && noiseSuppression == o.noiseSuppression;
    }
    bool operator!=(const VoiceProcessing &o) const { return !(*this == o); }
};
