// SPDX-License-Identifier: GPL-3.0-or-later
// Time from the client's start to the login dialog on screen, with a 10 MB
// history file of today to load first (offscreen platform).
#include "bench/support/benchmain.h"
#include "client/app/clientapp.h"
#include "client/core/clienthelpers.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/transcript.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir *s_folder = nullptr;

/// A day's history as the client writes it: grey headers, black bodies, about 10 MB.
bool writeHistory(const QString &path, qint64 targetBytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
               "{\\colortbl ;\\red84\\green84\\blue84;\\red0\\green0\\blue0;}\\f0\\fs18 ");
    const QByteArray line = "\\cf1\\i0 bernd sagt:\\par \\cf2 Guten Morgen, hier ist wieder eine Zeile mit etwas "
                            "Text, damit die Datei w\\'e4chst und der Verlauf lang wird.\\par ";
    for (qint64 written = 0; written < targetBytes; written += line.size())
        file.write(line);
    file.write("}");
    return true;
}

void BM_StartToLoginDialog(benchmark::State &state)
{
    const QString history = Transcript::historyFilePath(s_folder->path(), ClientHelpers::dateFileName());
    if (!writeHistory(history, 10 * 1024 * 1024)) {
        state.SkipWithError("history file not written");
        return;
    }
    ClientApp::Options options;
    options.programFolder = s_folder->path();
    int characters = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto client = std::make_unique<ClientApp>(options);
        client->start();
        while (!client->connectDialog() || !client->connectDialog()->isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        characters = client->transcript().document()->characterCount();
        // Deleted, not closed: the closing sequence would write the history back.
        client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["history_MB"] = double(QFileInfo(history).size()) / (1024 * 1024);
    state.counters["characters"] = characters;
}
BENCHMARK(BM_StartToLoginDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/// The history load alone, into a document no view shows: what start-up spends
/// before any widget is involved.
void BM_LoadHistoryOnly(benchmark::State &state)
{
    const QString history = Transcript::historyFilePath(s_folder->path(), ClientHelpers::dateFileName());
    if (!writeHistory(history, 10 * 1024 * 1024)) {
        state.SkipWithError("history file not written");
        return;
    }
    for (auto _ : state) {
        QTextDocument document;
        Transcript transcript(&document);
        benchmark::DoNotOptimize(transcript.loadDailyHistory(s_folder->path(), true));
    }
}
BENCHMARK(BM_LoadHistoryOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QTemporaryDir folder;
    s_folder = &folder;
    return runGuiBenchmarks<QApplication>(argc, argv);
}
