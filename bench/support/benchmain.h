// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main of the benchmarks that need a Qt GUI application: fonts and layout need
// one, a display does not.
#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

/// Runs the registered benchmarks under an `Application` (QGuiApplication or
/// QApplication) on the offscreen platform unless QT_QPA_PLATFORM names another.
template <typename Application> int runGuiBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
