// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>

/// Lines for whoever watches the server's terminal.
namespace ConsoleOutput {

/// Writes `text` and a line break in the local encoding and flushes at once, so the
/// line is out before the next one is made.
void printLine(std::FILE *stream, const QString &text);

} // namespace ConsoleOutput
