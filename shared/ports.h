// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

/// The fixed ports of the three channels. Every class that listens or connects takes
/// its port as a parameter; these are the values the programs pass.
namespace Ports {
constexpr quint16 Chat = 81;         ///< client ↔ server text protocol
constexpr quint16 FileData = 18252;  ///< direct file data between two clients
constexpr quint16 Voice = 9897;      ///< the voice session hosted by the server
constexpr quint16 FileRelay = 18253; ///< file data through the server when no direct path exists
}
