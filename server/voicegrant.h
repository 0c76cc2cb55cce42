// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The token that binds a voice grant to the chat connection it was given on.
namespace VoiceGrant {
/// 32 lower-case hex digits from libsodium's randombytes; empty if libsodium cannot start.
QString newToken();
}
