// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/voice/audio/audioexit.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZW_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZW_LEAK_CHECK 1
#endif
#endif
#ifdef ZW_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void exitWithoutAudioTeardown(int code)
{
    std::fflush(nullptr);
#ifdef ZW_LEAK_CHECK
    // The leak check normally runs as an exit handler; it ends the process itself
    // when it finds a leak.
    __lsan_do_leak_check();
#endif
    ::_exit(code);
}
