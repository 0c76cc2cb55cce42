// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace LogText {

/// Characters of client text a log line keeps.
inline constexpr int MaxClientChars = 200;

/// Text a client sent, as a log line shows it: up to 200 characters, a longer
/// text cut with "… (N Zeichen)" naming its full length. A peer must not be able
/// to make the log (kept for the whole run, and its file) grow by what it sends.
QString clientText(const QString &text);

} // namespace LogText
