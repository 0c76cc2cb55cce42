// SPDX-License-Identifier: GPL-3.0-or-later
// The history search over five years of history: 1800 days of generated chat (about
// 90 MB of RTF, written by the transcript itself, with emoticon pictures), then
//   - reading the files alone, with the text pass and through the RTF reader's document
//     (CPU time of this thread), and whether both give the same lines;
//   - the first build of the index: wall time, the index thread's CPU time, MB/s;
//   - queries for a word and for a phrase: 95th percentile of the round trip;
//   - the index's size on disk;
//   - the cost of one received message: reading its lines from the transcript on the
//     UI thread, and the index thread's insert, each per message.
//
//   bench_history [days] [folder]
// With a folder, the generated days are kept there and reused by the next run.
#include "bench/support/benchtools.h"
#include "client/core/transcript.h"
#include "client/history/historyindex.h"
#include "client/smilies/smilietable.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <time.h>
#include <vector>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/// A vocabulary of made-up German-looking words with umlauts, used with a skewed
/// frequency as real chat is: a few words very often, most rarely.
QStringList vocabulary()
{
    const QStringList syllables{"ka",  "ber", "lin", "stra",  "mo",    "gen",  "hal",  "lo",   "mül",  "ler", "tee",
                                "kaf", "fee", "bä",  "cker",  "schu",  "le",   "ar",   "beit", "zeit", "wo",  "che",
                                "en",  "de",  "fer", "ien",   "rot",   "grün", "weiß", "haus", "gar",  "ten", "ü",
                                "ber", "mor", "ge",  "abend", "nacht", "tag",  "ö",    "fen",  "sonn", "tag"};
    QStringList words{"ich", "du", "und", "der", "die", "das", "ist", "nicht", "ja", "nein", "heute", "morgen"};
    QRandomGenerator random(31);
    while (words.size() < 6000) {
        QString word;
        const int parts = 2 + int(random.bounded(3));
        for (int i = 0; i < parts; ++i)
            word += syllables.at(int(random.bounded(syllables.size())));
        if (!words.contains(word))
            words << word;
    }
    return words;
}

QString pickWord(const QStringList &words, QRandomGenerator &random)
{
    // Squared: the first words of the list come far more often.
    const double u = random.generateDouble();
    return words.at(int(u * u * (words.size() - 1)));
}

QString sentence(const QStringList &words, QRandomGenerator &random, int length)
{
    QStringList parts;
    for (int i = 0; i < length; ++i)
        parts << pickWord(words, random);
    QString text = parts.join(u' ');
    text[0] = text[0].toUpper();
    return text;
}

QString body(const QString &text)
{
    QString escaped;
    for (const QChar c : text)
        escaped += c.unicode() >= 0x80 ? QStringLiteral("\\'%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
                          "{\\colortbl ;\\red0\\green0\\blue128;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20 ")
           + escaped + QStringLiteral("\\par}");
}

/// Writes the days `first` … `last` (numbers counted back from 2026-12-31).
void writeDays(const QString &folder, int first, int last, const SmilieTable &smilies, const QStringList &words)
{
    const QStringList people{"Anna", "Bernd", "Carla", "Dora", "Emil", "Fritz", "Gül", "Hanna"};
    for (int day = first; day < last; ++day) {
        QRandomGenerator random(quint32(day) * 7919u + 1);
        QTextDocument document;
        Transcript transcript(&document);
        transcript.setSmilieReplacer([&smilies](const QString &b) { return smilies.replaceSmilieCodes(b); });
        const int messages = 150 + int(random.bounded(60));
        for (int i = 0; i < messages; ++i) {
            QString text = sentence(words, random, 4 + int(random.bounded(14)));
            if (random.bounded(16) == 0)
                text += QStringLiteral(" :)");
            transcript.showChatMessage(people.at(int(random.bounded(people.size()))), body(text),
                                       random.bounded(20) == 0, false);
            if (random.bounded(40) == 0)
                transcript.appendNotice(people.at(0) + QStringLiteral(" hat ") + people.at(1)
                                        + QStringLiteral(" gekicked!"));
        }
        const QDate date = QDate(2026, 12, 31).addDays(-day);
        // Two of the date forms a folder kept across a change of language holds.
        const QString name = day % 5 == 0 ? date.toString(Qt::ISODate) : date.toString(QStringLiteral("dd.MM.yyyy"));
        const QString path = folder + u'/' + name + QStringLiteral(".rtf");
        transcript.saveHistory(path);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(date.startOfDay().addSecs(22 * 3600), QFileDevice::FileModificationTime);
    }
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, {QStringLiteral("*.rtf")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5)));
}

/// Runs the event loop until `done` holds, woken by `sender`'s `signal` (no polling
/// delay in the figures); at most 10 s.
template <typename Signal>
void waitForSignal(const HistoryIndex *sender, Signal signal, const std::function<bool()> &done)
{
    QEventLoop loop;
    const QMetaObject::Connection c = QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    QObject::disconnect(c);
}

/// One search's round trip through the index thread, milliseconds; the hits in `hits`.
double timedSearch(HistoryIndex &index, const QString &text, int *hits)
{
    quint64 request = 0;
    bool done = false;
    const QMetaObject::Connection c =
        QObject::connect(&index, &HistoryIndex::searchFinished, [&](const HistorySearchResult &r) {
            if (r.request == request) {
                done = true;
                *hits = int(r.hits.size());
            }
        });
    QElapsedTimer clock;
    clock.start();
    request = index.search(text);
    waitForSignal(&index, &HistoryIndex::searchFinished, [&] { return done; });
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int days = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1800;
    QTemporaryDir temporary;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const QString history = base + QStringLiteral("/history");
    const QString indexPath = temporary.filePath(QStringLiteral("cache/history.sqlite"));
    QDir().mkpath(history);

    SmilieTable smilies;
    smilies.loadSmilieTable(QStringLiteral(ZW_SOURCE_DIR "/data"));
    EmoticonCodes codes;
    for (int i = 0; i < SmilieTable::Count; ++i)
        codes.add(smilies.entry(i).code, smilies.entry(i).pictureRtf);
    const QStringList words = vocabulary();

    if (QDir(history).entryList({QStringLiteral("*.rtf")}, QDir::Files).size() < days) {
        QElapsedTimer clock;
        clock.start();
        // One thread: the emoticon replacement works on the UI thread only.
        const int threads = 1;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(
                [&, t] { writeDays(history, days * t / threads, days * (t + 1) / threads, smilies, words); });
        for (std::thread &w : workers)
            w.join();
        std::printf("generated %d days in %.1f s\n", days, clock.elapsed() / 1000.0);
    }
    const qint64 bytes = folderBytes(history);
    std::printf("history: %d files, %.1f MB of RTF\n",
                int(QDir(history).entryList({QStringLiteral("*.rtf")}, QDir::Files).size()), bytes / 1e6);

    // Reading alone: the text pass against the document, file by file.
    {
        HistoryReader reader(codes);
        double passSeconds = 0, documentSeconds = 0;
        int files = 0, otherwise = 0, differ = 0;
        QList<HistoryLine> pass, document;
        QString error;
        QDirIterator it(history, {QStringLiteral("*.rtf")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            double before = threadCpuSeconds();
            reader.readFile(path, &pass, &error, HistoryReader::Method::TextPass);
            passSeconds += threadCpuSeconds() - before;
            if (!reader.readByTextPass())
                ++otherwise;
            before = threadCpuSeconds();
            reader.readFile(path, &document, &error, HistoryReader::Method::Document);
            documentSeconds += threadCpuSeconds() - before;
            if (pass != document) {
                ++differ;
                std::printf("  the text pass reads %s otherwise\n", qPrintable(path));
            }
        }
        std::printf("reading alone: text pass %.1f MB/s (CPU), through the document %.1f MB/s (CPU); "
                    "%d of %d files left to the document, %d read differently\n",
                    bytes / 1e6 / passSeconds, bytes / 1e6 / documentSeconds, otherwise, files, differ);
    }

    // First build.
    {
        HistoryIndex index(history, indexPath, codes);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuSeconds();
        index.start();
        waitFor([&] { return index.state() == HistoryIndex::State::Ready; }, 30 * 60 * 1000);
        const double wall = clock.elapsed() / 1000.0;
        // The UI thread only waits meanwhile: the process's CPU is the index thread's.
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("first build: %.2f s wall, %.2f s CPU, %.1f MB/s (wall), %.1f MB/s (CPU)\n", wall, cpu,
                    bytes / 1e6 / wall, bytes / 1e6 / cpu);

        // Queries: words of every frequency, and phrases of two words.
        QRandomGenerator random(99);
        std::vector<double> wordTimes, phraseTimes, prefixTimes;
        int hits = 0;
        qint64 wordHits = 0, phraseHits = 0;
        for (int i = 0; i < 300; ++i) {
            wordTimes.push_back(timedSearch(index, pickWord(words, random), &hits));
            wordHits += hits;
            const QString phrase = u'"' + pickWord(words, random) + u' ' + pickWord(words, random) + u'"';
            phraseTimes.push_back(timedSearch(index, phrase, &hits));
            phraseHits += hits;
            prefixTimes.push_back(timedSearch(index, pickWord(words, random).left(4) + u'*', &hits));
        }
        std::printf("query word:   p50 %.2f ms, p95 %.2f ms, max %.2f ms (mean %.0f hits, at most %d)\n",
                    percentile(wordTimes, 0.5), percentile(wordTimes, 0.95), percentile(wordTimes, 1.0),
                    wordHits / 300.0, HistoryIndex::HitLimit);
        std::printf("query phrase: p50 %.2f ms, p95 %.2f ms, max %.2f ms (mean %.0f hits)\n",
                    percentile(phraseTimes, 0.5), percentile(phraseTimes, 0.95), percentile(phraseTimes, 1.0),
                    phraseHits / 300.0);
        std::printf("query prefix: p50 %.2f ms, p95 %.2f ms\n", percentile(prefixTimes, 0.5),
                    percentile(prefixTimes, 0.95));

        qint64 size = 0;
        for (const char *suffix : {"", "-wal", "-shm"})
            size += QFileInfo(indexPath + QLatin1String(suffix)).size();
        std::printf("index size: %.1f MB (%.0f %% of the RTF; the log %.1f MB of it)\n", size / 1e6,
                    100.0 * size / bytes, QFileInfo(indexPath + QStringLiteral("-wal")).size() / 1e6);

        // Received messages, one at a time, as the transcript shows them.
        QTextDocument document;
        Transcript transcript(&document);
        HistoryReader reader(codes);
        const int messages = 1000;
        int added = 0;
        QObject::connect(&index, &HistoryIndex::linesAdded, [&](const QDate &, int) { ++added; });
        double readSeconds = 0;
        QElapsedTimer clock2;
        clock2.start();
        int next = 0;
        for (int i = 0; i < messages; ++i) {
            transcript.showChatMessage(QStringLiteral("Anna"), body(sentence(words, random, 10)), false, false);
            const double before = threadCpuSeconds();
            const QList<HistoryLine> lines = reader.read(document, next);
            next = document.blockCount() - 1;
            readSeconds += threadCpuSeconds() - before;
            index.addLines(QDate::currentDate(), lines);
            // Each message waits for its commit: the cost of one, not of a batch.
            const int expected = i + 1;
            waitForSignal(&index, &HistoryIndex::linesAdded, [&] { return added >= expected; });
        }
        const double perMessage = clock2.nsecsElapsed() / 1e6 / messages;
        std::printf("received message: %.3f ms reading on the UI thread, %.3f ms round trip with the index "
                    "insert and commit\n",
                    readSeconds * 1000 / messages, perMessage);
    }
    return 0;
}
