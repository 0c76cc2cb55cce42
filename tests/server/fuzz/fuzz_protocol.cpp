// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: the server's framing and router (protocolharness.h).
#include "tests/server/fuzz/protocolharness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runProtocolInput(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
