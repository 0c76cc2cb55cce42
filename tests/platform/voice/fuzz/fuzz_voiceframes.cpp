// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the voice codec: any byte stream cut into control frames, and
// any datagram, must behave as VoiceFuzzCheck says. Built by the "fuzz" preset only;
// see README.md in this folder.
#include "tests/platform/voice/fuzz/voicefuzzcheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!VoiceFuzzCheck::checkFrames(input)) {
        std::fprintf(stderr, "frame check failed\n");
        std::abort();
    }
    if (!VoiceFuzzCheck::checkDatagrams(input)) {
        std::fprintf(stderr, "datagram check failed\n");
        std::abort();
    }
    return 0;
}
