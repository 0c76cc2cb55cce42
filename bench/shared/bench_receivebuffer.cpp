// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting messages out of a receive buffer: one 200 KB message arriving in 1 KB
// reads (with a cut attempt after each read, as the receive timer does), and
// 10 000 small messages arriving in one read.
#include "shared/receivebuffer.h"

#include <benchmark/benchmark.h>

static void BM_LargeMessageInSmallReads(benchmark::State &state)
{
    const QByteArray wire = "message|" + QByteArray(200 * 1024, 'x') + "|||";
    for (auto _ : state) {
        ReceiveBuffer buffer;
        qsizetype messages = 0;
        for (qsizetype at = 0; at < wire.size(); at += 1024) {
            buffer.append(QByteArrayView(wire).sliced(at, std::min<qsizetype>(1024, wire.size() - at)));
            while (buffer.takeMessage())
                ++messages;
        }
        if (messages != 1)
            state.SkipWithError("message lost");
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_LargeMessageInSmallReads);

static void BM_ManySmallMessagesInOneRead(benchmark::State &state)
{
    QByteArray wire;
    for (int i = 0; i < 10000; ++i)
        wire += "typing|true|||";
    for (auto _ : state) {
        ReceiveBuffer buffer;
        buffer.append(wire);
        qsizetype messages = 0;
        while (buffer.takeMessage())
            ++messages;
        if (messages != 10000)
            state.SkipWithError("message lost");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_ManySmallMessagesInOneRead);

BENCHMARK_MAIN();
