// SPDX-License-Identifier: GPL-3.0-or-later
// Freed heap memory goes back to the operating system: after many connections
// close (a burst of stalled TLS handshakes holds ~78 KB each), the server's size
// returns to what it was instead of staying at its peak.
#include "server/freememory.h"

#include <QFile>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

namespace {

/// Resident anonymous memory of this process in KiB, from /proc.
qint64 residentAnonymousKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class tst_FreeMemory : public QObject
{
    Q_OBJECT
private slots:
    void freedHeapGoesBack();
};

void tst_FreeMemory::freedHeapGoesBack()
{
    if (residentAnonymousKiB() < 0)
        QSKIP("No /proc/self/status here.");
    // 100 MB in small blocks (never mapped one by one), touched, then freed below
    // one block that stays: the heap's top is in use, so only an explicit return
    // hands the freed pages back.
    std::vector<std::unique_ptr<char[]>> blocks;
    constexpr int Count = 100000;
    constexpr int Size = 1000;
    blocks.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        blocks.emplace_back(new char[Size]);
        std::memset(blocks.back().get(), i & 0xff, Size);
    }
    auto pin = std::make_unique<char[]>(64);
    pin[0] = 1;
    const qint64 peak = residentAnonymousKiB();
    blocks.clear();
    blocks.shrink_to_fit();
    const qint64 freed = residentAnonymousKiB();
    returnFreedMemory();
    const qint64 returned = residentAnonymousKiB();
    QVERIFY2(
        peak - returned > 50 * 1024,
        qPrintable(QStringLiteral("peak %1 KiB, freed %2 KiB, returned %3 KiB").arg(peak).arg(freed).arg(returned)));
    QVERIFY(pin[0] == 1);
}

QTEST_GUILESS_MAIN(tst_FreeMemory)
#include "tst_freememory.moc"
