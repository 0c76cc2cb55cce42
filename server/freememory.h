// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Hands memory the program has freed back to the operating system. glibc keeps
/// freed heap pages for reuse, so after a burst of large connections the server
/// would otherwise stay at its peak size for the rest of the run. Does nothing
/// with other C libraries.
void returnFreedMemory();
