// SPDX-License-Identifier: GPL-3.0-or-later
// ReplaceSmilieCodes over a message body of the composer's largest size, with the
// shipped picture files.
#include "client/smilies/smilietable.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int BodySize = 204800;

// Loaded once, on the first call, and shared by the runs for both arguments.
const SmilieTable &table()
{
    static const SmilieTable loaded = [] {
        SmilieTable t;
        t.loadSmilieTable(QStringLiteral(ZW_SOURCE_DIR "/data"));
        return t;
    }();
    return loaded;
}

// An RTF body of exactly 204800 characters holding `codes` codes spread evenly.
QString body(int codes)
{
    const QString words = QStringLiteral("{\\f0\\fs20 Hallo zusammen, das ist ein Test mit etwas Text. }\\par\r\n");
    QString text = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Verdana;}}\r\n");
    // For 0 codes this only avoids a division by zero; `placed < codes` then never holds.
    const qsizetype every = codes > 0 ? BodySize / codes : BodySize * 2;
    int placed = 0;
    while (text.size() < BodySize - 1) {
        text += words;
        // A line is 66 characters. For 50 codes the marks lie 4096 apart, so the first code goes
        // in once the text has 4096 - 66 = 4030 characters: the header's 70 and 60 lines.
        if (placed < codes && text.size() >= every * (placed + 1) - words.size()) {
            text += SmilieTable::codes()[size_t(placed % SmilieTable::Count)];
            ++placed;
        }
    }
    // One character short of BodySize, so that the closing brace brings the text to exactly
    // 204800.
    text.truncate(BodySize - 1);
    text += u'}';
    return text;
}

void replaceCodes(benchmark::State &state)
{
    const QString text = body(int(state.range(0)));
    qsizetype shown = 0;
    for (auto _ : state) {
        const QString result = table().replaceSmilieCodes(text);
        // Kept outside the loop's scope for the counter below, which reports the length of the
        // last result.
        shown = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["body"] = double(text.size());
    state.counters["shown"] = double(shown);
}
BENCHMARK(replaceCodes)->Name("ReplaceSmilieCodes/codes")->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
