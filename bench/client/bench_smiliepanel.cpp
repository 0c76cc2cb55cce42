// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the emoticon panel: the menu's toggle and the panel's first paint, as one
// frame of the window would hold them.
#include "bench/support/benchmain.h"
#include "client/smilies/ui/smiliepanel.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

// Counts the paints, so the figure is known to include one per opening.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void openPanel(benchmark::State &state)
{
    QWidget window;
    window.resize(611, 407);
    auto *transcript = new QTextEdit(&window);
    transcript->setGeometry(5, 4, 455, 317);
    auto *panel = new SmiliePanel(&window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("the window was never shown");
    PaintCounter counter;
    panel->installEventFilter(&counter);
    for (auto _ : state) {
        panel->toggle();
        panel->repaint();
        state.PauseTiming();
        panel->toggle();
        state.ResumeTiming();
    }
    state.counters["paintsPerOpen"] = double(counter.paints) / double(state.iterations());
}
BENCHMARK(openPanel)->Name("SmiliePanel/open")->Unit(benchmark::kMicrosecond);

// The panel made anew (the pictures read from the resources), then opened.
void createAndOpenPanel(benchmark::State &state)
{
    QWidget window;
    window.resize(611, 407);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("the window was never shown");
    for (auto _ : state) {
        auto *panel = new SmiliePanel(&window);
        panel->toggle();
        panel->repaint();
        state.PauseTiming();
        delete panel;
        state.ResumeTiming();
    }
}
BENCHMARK(createAndOpenPanel)->Name("SmiliePanel/createAndOpen")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks<QApplication>(argc, argv);
}
