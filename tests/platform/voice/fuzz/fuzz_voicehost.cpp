// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the running VoiceHost: each input is a script that
// voicehostscript.h plays against one host in this process. Built by the "fuzz"
// preset only; see README.md in this folder.
#include "tests/platform/voice/fuzz/voicehostscript.h"

#include <cstdio>
#include <cstdlib>

namespace {
VoiceHost *s_host = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_LOGGING_RULES", "*=false");
    static QCoreApplication app(*argc, *argv);
    static VoiceHost host;
    host.setAdmissionCheck(VoiceHostScript::admit);
    if (!host.start(QHostAddress::LocalHost, 0, QStringLiteral("Zwatter_VoiceServer")))
        std::abort();
    s_host = &host;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *failure = VoiceHostScript::play(*s_host, QByteArrayView(data, qsizetype(size)))) {
        std::fprintf(stderr, "%s\n", failure);
        std::abort();
    }
    return 0;
}
