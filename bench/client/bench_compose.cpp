// SPDX-License-Identifier: GPL-3.0-or-later
// FastReplace over whole message bodies, and key presses in a full input box.
#include "bench/support/benchmain.h"
#include "client/core/fastreplace.h"
#include "client/core/ui/inputbox.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// The index ties a code to its picture: replaceAll gives code i the picture made from i. No code
// is part of another, so the order of the replacements does not change the result.
const QStringList &smilieCodes()
{
    static const QStringList codes{":)",  ":D",  ":-O", ";)",  "(H)",  ":P",   ":S",   ":@",  ":(",   ":$",
                                   ":I",  ":'(", "8oI", "(A)", "+o(",  "8-I",  "<:o)", "I-)", "*-)",  ":-#",
                                   ":-*", "^o)", "8-)", "(L)", "(U)",  "(M)",  "(@)",  "(&)", "(SN)", "(SH)",
                                   "(S)", "(*)", "(#)", "(R)", "(h-)", "(-h)", "(K)",  "(F)", "(O)"};
    return codes;
}

// A picture document of about 1.5 KB, as the smilie files hold them.
QString pictureRtf(int index)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\pict\\pngblip\\picw25\\pich25 ");
    // 7 and 16 share no factor, so the run passes through all sixteen digits before it repeats:
    // index 0 gives 0, 7, e, 5, index 1 gives 1, 8, f, 6.
    for (int i = 0; i < 1500; ++i)
        rtf += QLatin1Char("0123456789abcdef"[(i * 7 + index) % 16]);
    return rtf + QStringLiteral("}}");
}

// An RTF-like body of exactly 204800 characters; every `every` characters one code.
QString body(int every)
{
    QString text;
    text.reserve(204800);
    const QString words = QStringLiteral("{\\f0\\fs20 Hallo zusammen, das ist ein Test. }\\par ");
    int code = 0;
    while (text.size() < 204800) {
        text += words;
        // True when this append reached or crossed a multiple of `every`. With 40960 and lines of
        // 50 characters, 819 lines end at 40950 and fail; 820 end at 41000, remainder 40, and a
        // code follows. The check for 0 comes first, as a remainder by zero is undefined.
        if (every > 0 && text.size() % every < words.size())
            text += smilieCodes().at(code++ % smilieCodes().size());
    }
    text.truncate(204800);
    return text;
}

void replaceAll(benchmark::State &state, const QString &text)
{
    QStringList pictures;
    for (int i = 0; i < smilieCodes().size(); ++i)
        pictures << pictureRtf(i);
    for (auto _ : state) {
        QString result = text;
        // Each pass searches the output of the one before, inserted pictures included; these hold
        // no code, so no picture is replaced again.
        for (int i = 0; i < smilieCodes().size(); ++i)
            result = fastReplace(result, smilieCodes().at(i), pictures.at(i));
        benchmark::DoNotOptimize(result.constData());
    }
}

void BM_FastReplace39Codes_NoCodes(benchmark::State &state)
{
    replaceAll(state, body(0));
}
BENCHMARK(BM_FastReplace39Codes_NoCodes)->Unit(benchmark::kMillisecond);

void BM_FastReplace39Codes_FiveCodes(benchmark::State &state)
{
    replaceAll(state, body(40960));
}
BENCHMARK(BM_FastReplace39Codes_FiveCodes)->Unit(benchmark::kMillisecond);

void BM_FastReplace39Codes_FiftyCodes(benchmark::State &state)
{
    replaceAll(state, body(4096));
}
BENCHMARK(BM_FastReplace39Codes_FiftyCodes)->Unit(benchmark::kMillisecond);

void BM_FastReplaceBars(benchmark::State &state)
{
    // The composer's own call: every "|" out of a 200 KB body.
    QString text = body(0);
    // Overwrites instead of inserting, so the size stays 204800: 2048 bars, and 202752 characters
    // once they are replaced by nothing.
    for (int i = 0; i < text.size(); i += 100)
        text[i] = u'|';
    for (auto _ : state) {
        QString result = fastReplace(text, QStringLiteral("|"), QString());
        benchmark::DoNotOptimize(result.constData());
    }
}
BENCHMARK(BM_FastReplaceBars)->Unit(benchmark::kMillisecond);

// One key press, and the repaint that shows it, in a box that holds 200 KB.
void keyPresses(benchmark::State &state, const QString &content)
{
    InputBox box;
    box.resize(500, 120);
    box.show();
    box.setPlainText(content);
    box.moveCursor(QTextCursor::End);
    // Keeps the first paint of the full box out of the timed loop.
    box.repaint();
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        // A letter on even counts, Backspace on odd ones, so the text does not grow with the
        // number of iterations.
        QTest::keyClick(&box, n++ % 2 ? Qt::Key_Backspace : Qt::Key_A);
        box.repaint();
    }
}

void BM_KeyPressIn200KB_Lines(benchmark::State &state)
{
    QString text;
    while (text.size() < 204800)
        text += QStringLiteral("Eine Zeile Text, wie man sie in einer langen Nachricht schreibt.\n");
    // 3150 lines of 65 characters and 50 characters of the next: the keys land in a short last
    // paragraph.
    keyPresses(state, text.left(204800));
}
BENCHMARK(BM_KeyPressIn200KB_Lines)->Unit(benchmark::kMicrosecond);

void BM_KeyPressIn200KB_OneParagraph(benchmark::State &state)
{
    QString text;
    while (text.size() < 204800)
        text += QStringLiteral("ein Wort nach dem anderen ");
    // No line break anywhere, so the keys change a paragraph of 204800 characters.
    keyPresses(state, text.left(204800));
}
BENCHMARK(BM_KeyPressIn200KB_OneParagraph)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char **argv)
{
    return runGuiBenchmarks<QApplication>(argc, argv);
}
