// SPDX-License-Identifier: GPL-3.0-or-later
// The rich-text paths the chat waits on: a 200 KB message with 50 pictures read and
// inserted at the end of a transcript that already holds 5 MB of history (with the
// link detection the transcript runs over the new part; laid_out:1 also lays the new
// lines out at a window's width), the 200 KB input box written as RTF, and a 10 MB
// history file loaded into an empty transcript.
#include "bench/support/benchmain.h"
#include "platform/richtext/linkdetector.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QByteArray pngHex(QColor colour)
{
    QImage image(25, 25, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            if ((x - 12) * (x - 12) + (y - 12) * (y - 12) < 144)
                image.setPixelColor(x, y, colour.lighter(100 + (x + y) * 2));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray hex = png.toHex();
    for (qsizetype at = 128; at < hex.size(); at += 130)
        hex.insert(at, "\r\n");
    return hex;
}

QByteArray picture(QColor colour)
{
    return "{\\pict\\pngblip\\picw25\\pich25\\picwgoal375\\pichgoal375\r\n" + pngHex(colour) + "}";
}

const QByteArray Head =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 Verdana;}"
    "{\\f2\\fnil\\fcharset0 Comic Sans MS;}}\r\n{\\colortbl ;\\red84\\green84\\blue84;\\red0\\green0\\blue0;"
    "\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n\\uc1\\pard";

const QByteArray Sentence = "Na, wie geht's? Schau mal auf www.example.de/seite oder http://zwatter.example/x "
                            "\\'fc\\'e4\\'f6 Gr\\'fc\\'dfe \\u8364? und weiter im Text. ";

// A message body as the input box writes it: runs of changing format, 50 different
// emoticon pictures spread over it, about 200 KB in all.
QByteArray message()
{
    QByteArray body;
    const QByteArray styles[] = {"\\cf3\\b\\f1\\fs20 ", "\\cf4\\b0\\i\\f2\\fs24 ", "\\cf2\\i0\\ul\\f0\\fs18 ",
                                 "\\ulnone\\strike ", "\\strike0\\f1\\fs20 "};
    int style = 0;
    for (int i = 0; i < 50; ++i) {
        body += picture(QColor::fromHsv(i * 7, 200, 230));
        while (body.size() < (i + 1) * 4000) {
            body += styles[style++ % 5];
            body += Sentence;
        }
        if (i % 10 == 9)
            body += "\\par\r\n";
    }
    return Head + body + "\\par\r\n}\r\n";
}

// A day's history in the form the transcript saves it, about `bytes` long: header
// lines, bodies, now and then one of five emoticons.
QByteArray history(qsizetype bytes)
{
    QByteArray pictures[5];
    for (int i = 0; i < 5; ++i)
        pictures[i] = picture(QColor::fromHsv(i * 60, 255, 255));
    QByteArray rtf = Head;
    rtf.reserve(bytes + 4096);
    for (int n = 0; rtf.size() < bytes; ++n) {
        rtf += "\\cf1\\f0\\fs18 Anna sagt:\\par\r\n\\cf2\\f1\\fs20 ";
        rtf += Sentence;
        if (n % 3 == 0)
            rtf += "\\cf3\\b fett\\b0 ";
        if (n % 20 == 0)
            rtf += pictures[n / 20 % 5];
        rtf += Sentence;
        rtf += "\\par\r\n";
    }
    return rtf + "}\r\n";
}

void loadInto(QTextDocument &document, const QByteArray &rtf)
{
    document.clear();
    QTextCursor cursor(&document);
    RtfReader::insert(cursor, QByteArrayView(rtf));
    LinkDetector::markLinks(&document, 0);
}

}

static void BM_MessageIntoFullTranscript(benchmark::State &state)
{
    const bool laidOut = state.range(0) != 0;
    const QByteArray body = message();
    QTextDocument transcript;
    transcript.setUndoRedoEnabled(false); // as the transcript has it
    loadInto(transcript, history(5 * 1024 * 1024));
    if (laidOut) {
        // As in the transcript window: a width to lay the text out in, all of it laid out.
        transcript.setTextWidth(600);
        benchmark::DoNotOptimize(transcript.documentLayout()->documentSize());
    }
    const int before = transcript.characterCount();
    for (auto _ : state) {
        QTextCursor cursor(&transcript);
        cursor.movePosition(QTextCursor::End);
        const int start = cursor.position();
        RtfReader::insert(cursor, QByteArrayView(body));
        cursor.insertBlock();
        LinkDetector::markLinks(&transcript, start);
        if (laidOut) // the new lines laid out, so they can be shown
            benchmark::DoNotOptimize(transcript.documentLayout()->blockBoundingRect(transcript.lastBlock()));
        state.PauseTiming();
        cursor.setPosition(start);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (transcript.characterCount() != before)
            state.SkipWithError("transcript not restored");
        if (laidOut) // the removal's own layout work is not the message's
            benchmark::DoNotOptimize(transcript.documentLayout()->blockBoundingRect(transcript.lastBlock()));
        state.ResumeTiming();
    }
    state.counters["message_bytes"] = double(body.size());
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_MessageIntoFullTranscript)->Arg(0)->Arg(1)->ArgName("laid_out")->Unit(benchmark::kMillisecond);

static void BM_WriteInputBox(benchmark::State &state)
{
    QTextDocument input;
    {
        QTextCursor cursor(&input);
        RtfReader::insert(cursor, QByteArrayView(message()));
    }
    QByteArray rtf;
    for (auto _ : state) {
        rtf = RtfWriter::write(input);
        benchmark::DoNotOptimize(rtf.data());
    }
    state.counters["rtf_bytes"] = double(rtf.size());
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_WriteInputBox)->Unit(benchmark::kMillisecond);

static void BM_LoadHistory(benchmark::State &state)
{
    const QByteArray rtf = history(10 * 1024 * 1024);
    QTextDocument transcript;
    transcript.setUndoRedoEnabled(false);
    for (auto _ : state)
        loadInto(transcript, rtf);
    state.counters["history_bytes"] = double(rtf.size());
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_LoadHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runGuiBenchmarks<QGuiApplication>(argc, argv);
}
