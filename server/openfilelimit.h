// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Raises the soft limit of open files to the hard one, so every connection the
/// machine allows can be taken (the usual soft limit is 1024). Returns the soft
/// limit now in force, or -1 when it cannot be read.
long raiseOpenFileLimit();
