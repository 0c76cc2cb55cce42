// SPDX-License-Identifier: GPL-3.0-or-later
// The client's transcript under load: 1000 incoming chat messages of 1 KB each, cut
// out of the receive buffer, dispatched and appended to the transcript, until the
// document is laid out (shown); the same onto a transcript that already holds a
// long history; and loading a 10 MB history file at start.
#include "bench/support/benchmain.h"
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/transcript.h"
#include "shared/receivebuffer.h"
#include "shared/wire.h"

#include <QDir>
#include <QGuiApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// A body as the composer sends it: the input box's RTF, about 1 KB.
QString oneKilobyteBody(int n)
{
    // One web address per message, the rest plain words.
    QString words = QStringLiteral("Nachricht %1, siehe www.example.org/seite ").arg(n);
    while (words.size() < 880)
        words += QStringLiteral("Hallo zusammen, hier kommt noch etwas mehr Text zum Lesen. ");
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
                          "{\\colortbl ;\\red0\\green0\\blue255;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20 ")
           + words.left(880) + QStringLiteral("\\par}");
}

QByteArray thousandMessagesOnTheWire()
{
    QByteArray wire;
    for (int i = 0; i < 1000; ++i)
        wire += Wire::frame(QStringLiteral("message|anna|") + oneKilobyteBody(i) + QStringLiteral("|false"));
    return wire;
}

// Everything a receive tick does with the data, then the layout the view needs.
void showAll(const QByteArray &wire, QTextDocument &document, Transcript &transcript, benchmark::State &state)
{
    Dispatcher dispatcher(&transcript);
    ReceiveBuffer buffer;
    buffer.append(wire);
    int shown = 0;
    QObject::connect(&transcript, &Transcript::chatMessageShown, [&] { ++shown; });
    while (const auto message = buffer.takeMessage())
        dispatcher.dispatchServerMessage(Wire::decode(*message));
    // Setting the width lays out everything again, so only when it changes.
    if (document.textWidth() != 455)
        document.setTextWidth(455);
    benchmark::DoNotOptimize(document.size());
    if (shown != 1000)
        state.SkipWithError("messages lost");
}

QString historyFolder(qint64 atLeastBytes)
{
    static QTemporaryDir dir;
    static QString made;
    if (!made.isEmpty())
        return made;
    QTextDocument document;
    Transcript transcript(&document);
    int n = 0;
    for (;;) {
        for (int i = 0; i < 500; ++i, ++n)
            transcript.showChatMessage(QStringLiteral("anna"), oneKilobyteBody(n), n % 7 == 0, n % 5 == 0);
        QFile probe(dir.filePath(QStringLiteral("probe.rtf")));
        transcript.saveHistory(probe.fileName());
        if (probe.size() >= atLeastBytes)
            break;
    }
    QDir(dir.path()).rename(QStringLiteral("probe.rtf"), QStringLiteral("history.rtf"));
    made = dir.filePath(QStringLiteral("history.rtf"));
    return made;
}

} // namespace

static void BM_ThousandOneKilobyteMessagesShown(benchmark::State &state)
{
    const QByteArray wire = thousandMessagesOnTheWire();
    for (auto _ : state) {
        QTextDocument document;
        Transcript transcript(&document);
        showAll(wire, document, transcript, state);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_ThousandOneKilobyteMessagesShown)->Unit(benchmark::kMillisecond);

// The whole road on a real loopback socket: the server writes the 1000 messages,
// the client's socket, its 25 ms receive loop, the dispatcher and the transcript
// take them until the last one is shown and laid out.
static void BM_ThousandMessagesOverTheSocket(benchmark::State &state)
{
    const QByteArray wire = thousandMessagesOnTheWire();
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    ChatSession session;
    session.setPort(server.serverPort());
    session.connectTo(LoginRequest{QStringLiteral("bench"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"), false});
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&server, &QTcpServer::newConnection, &wait, &QEventLoop::quit);
    limit.start(5000);
    wait.exec();
    QTcpSocket *peer = server.nextPendingConnection();
    if (!peer) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        QTextDocument document;
        Transcript transcript(&document);
        Dispatcher dispatcher(&transcript, [&session] { return session.ownName(); });
        QObject::connect(&session, &ChatSession::messageReceived, &dispatcher, &Dispatcher::dispatchServerMessage);
        int shown = 0;
        QEventLoop done;
        QObject::connect(&transcript, &Transcript::chatMessageShown, &done, [&] {
            if (++shown == 1000)
                done.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &done, &QEventLoop::quit);
        limit.start(60000);
        peer->write(wire);
        done.exec();
        document.setTextWidth(455);
        benchmark::DoNotOptimize(document.size());
        if (shown != 1000)
            state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandMessagesOverTheSocket)->Unit(benchmark::kMillisecond);

static void BM_ThousandMessagesOntoLongHistory(benchmark::State &state)
{
    const QByteArray wire = thousandMessagesOnTheWire();
    const QString history = historyFolder(qint64(state.range(0)) * 1024 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument document;
        Transcript transcript(&document);
        transcript.loadHistory(history);
        // Laid out before, as a view that has shown the history already.
        document.setTextWidth(455);
        benchmark::DoNotOptimize(document.size());
        state.ResumeTiming();
        showAll(wire, document, transcript, state);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandMessagesOntoLongHistory)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_LoadTenMegabyteHistory(benchmark::State &state)
{
    const QString history = historyFolder(10 * 1024 * 1024);
    const qint64 bytes = QFileInfo(history).size();
    for (auto _ : state) {
        QTextDocument document;
        Transcript transcript(&document);
        if (!transcript.loadHistory(history))
            state.SkipWithError("history not read");
        if (state.range(0)) {
            document.setTextWidth(455);
            benchmark::DoNotOptimize(document.size());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = double(bytes) / (1024 * 1024);
}
// Argument: 0 reads the file into the document only, 1 also lays it out for the view.
BENCHMARK(BM_LoadTenMegabyteHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runGuiBenchmarks<QGuiApplication>(argc, argv);
}
