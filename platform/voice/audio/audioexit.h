// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of a process that used Qt Multimedia's audio.

/// Ends the process with `code` without running the exit handlers. Qt Multimedia 6.4
/// releases its PulseAudio connection in an exit handler, disconnecting and freeing
/// the context without the lock of that connection's own thread, which may still be
/// dispatching a late event on it: now and then libpulse aborts there. Everything of
/// the program must be closed and written before this call; standard output and error
/// are flushed, and a leak-checking build still checks for leaks.
[[noreturn]] void exitWithoutAudioTeardown(int code);
