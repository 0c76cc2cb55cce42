// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

/// The voice window's pictures, drawn rather than shipped: the list's two icons
/// (imgLst 1 silent, 2 speaking), the loudspeaker and the microphone beside the bars.
namespace VoiceIcons {
QPixmap silent();
QPixmap speaking();
QPixmap loudspeaker();
QPixmap microphone();
}
