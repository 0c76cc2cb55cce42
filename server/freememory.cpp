// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/freememory.h"

// Defines __GLIBC__ (through <features.h>): without a C library header first, the
// test below is always false and nothing is ever handed back.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
