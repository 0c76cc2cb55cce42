// One file over loopback, twice in the same run: through the two transfer cores
// (FileChannel sender here, FileChannel receiver in a child process), and as a raw
// copy through a plain TCP socket pair (a read/write loop on each side, the
// receiver again a child writing to disk). Prints both rates, their ratio and the
// receivers' peak memory.
//
//   bench_transfer [MiB] [folder] [rounds]   default 1024 MiB, a temporary folder, 3 rounds

#include "client/transfer/filechannel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// VmHWM is the highest resident memory the calling process has reached so far, so the receiving
// child has to ask for it itself, at the end of its work. -1 means the figure wasn't available.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Listening on port 0 lets the system pick a port. The probe closes on return, so the sender can
// listen on that number and the child can be told it in advance.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Child: the transfer core's receiving side. Prints "<ms> <complete> <peak KiB>".
int receiveWithChannel(quint16 port, const QString &folder)
{
    FileChannel receiver({false, QStringLiteral("bench"), QStringLiteral("127.0.0.1"), folder, port});
    QElapsedTimer clock;
    // Timing starts at the connection, so starting the child process and waiting for the peer
    // don't count towards the rate.
    QObject::connect(&receiver, &FileChannel::connected, [&] { clock.start(); });
    QObject::connect(&receiver, &FileChannel::finished, [&](const QString &, bool complete) {
        // readChild expects exactly these three fields, separated by single spaces, as the only
        // text on standard output.
        std::printf("%lld %d %lld\n", qint64(clock.elapsed()), complete ? 1 : 0, peakResidentKiB());
        QCoreApplication::exit(complete ? 0 : 1);
    });
    receiver.start();
    return QCoreApplication::exec();
}

// Child: a raw receiver: connect, read until the peer closes, write each read.
int receiveRaw(quint16 port, const QString &path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The early exits print nothing, so the parent's Result keeps its defaults and the rate comes
    // out as 0.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 2;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    QElapsedTimer clock;
    clock.start();
    QByteArray buffer(MiB, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // 0 means that the peer has closed the connection, which is how the end of the file is
        // signalled here; an error ends the loop as well.
        if (n <= 0)
            break;
        file.write(buffer.constData(), n);
        total += n;
    }
    // Closing writes out what QFile still buffers, so it comes before the clock is read and its
    // time is counted.
    file.close();
    ::close(fd);
    // The 1 only fills the field that readChild expects. Whether the copy is right is decided in
    // main by comparing hashes.
    std::printf("%lld 1 %lld\n", qint64(clock.elapsed()), peakResidentKiB());
    return 0;
}

// The defaults stand for a child that gave no usable line.
struct Result
{
    qint64 ms = -1;
    bool complete = false;
    qint64 peakKiB = -1;
};

Result readChild(QProcess &child)
{
    // No time limit, since the duration depends on the file size. The output "812 1 20480" then
    // reads as 812 ms, complete, and a peak of 20480 KiB.
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    Result result;
    if (parts.size() == 3) {
        result.ms = parts[0].toLongLong();
        result.complete = parts[1] == "1";
        result.peakKiB = parts[2].toLongLong();
    }
    return result;
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The file is hashed piece by piece, not loaded whole. One that can't be opened gives the hash
    // of no data, which doesn't match that of a source with content.
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

Result runChannels(const QString &source, const QString &folder)
{
    const quint16 port = freePort();
    FileChannel sender({true, QStringLiteral("bench"), QStringLiteral("127.0.0.1"), source, port});
    QProcess child;
    QObject::connect(&sender, &FileChannel::finished, [](const QString &, bool) {});
    sender.tickStart();   // listening before the child connects
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--receive-channel"), QString::number(port), folder});
    QObject::connect(&child, &QProcess::finished, [] { QCoreApplication::exit(0); });
    // The sender does its work in this loop, which runs until the child has exited, not merely
    // until the sender has finished; the result line is complete by then.
    QCoreApplication::exec();
    return readChild(child);
}

Result runRaw(const QString &source, const QString &target)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 again leaves the choice to the system, and getsockname reads the chosen number back
    // for the child's command line. The socket already listens when the child starts, so its
    // connection is queued until accept takes it.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--receive-raw"), QString::number(ntohs(address.sin_port)), target});
    const int fd = ::accept(listener, nullptr, nullptr);
    QFile file(source);
    file.open(QIODevice::ReadOnly);
    QByteArray buffer(MiB, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        // write may take only part of what it is given, so the rest of the block follows from
        // where it stopped: if 300,000 bytes of a block went out, the next call starts at byte
        // 300,000.
        for (qint64 done = 0; done < n;) {
            const ssize_t sent = ::write(fd, buffer.constData() + done, n - done);
            if (sent <= 0)
                break;
            done += sent;
        }
    }
    ::close(fd);
    ::close(listener);
    // Only after fd is closed does the child's read return 0 and its loop end, so waiting for it
    // before that point would never finish.
    return readChild(child);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // runChannels and runRaw start this same program again with these switches, so the child roles
    // are handled before the arguments are read as size, folder and rounds.
    if (args.size() == 4 && args[1] == u"--receive-channel")
        return receiveWithChannel(quint16(args[2].toUInt()), args[3]);
    if (args.size() == 4 && args[1] == u"--receive-raw")
        return receiveRaw(quint16(args[2].toUInt()), args[3]);

    const qint64 size = (args.size() > 1 ? args[1].toLongLong() : 1024) * MiB;
    QTemporaryDir temporary(args.size() > 2 ? args[2] + QStringLiteral("/bench_transfer-XXXXXX") : QString());
    const QString source = temporary.filePath(QStringLiteral("quelle.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(16 * MiB, Qt::Uninitialized);
        // The last block is cut to the size asked for. fillRange counts 32-bit values, hence the
        // division by 4.
        for (qint64 written = 0; written < size; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        }
    }
    const QByteArray expected = sha256(source);   // also warms the page cache for both runs

    // The channel's receiver stores the file under its original name, so it needs a folder of its
    // own next to the source.
    QDir(temporary.path()).mkdir(QStringLiteral("kern"));
    // MB here are 10^6 bytes: 1024 MiB in 1000 ms gives 1073.7 MB/s. A missing time (-1) or 0 ms
    // gives 0 instead of a division.
    auto rate = [size](const Result &r) { return r.ms > 0 ? double(size) / 1e6 / (double(r.ms) / 1000.0) : 0.0; };
    std::printf("file: %lld MiB\n", size / MiB);
    // The first pass also pays for memory the machine touches for the first time;
    // the rounds after it compare like with like. The last round is the result.
    const int rounds = args.size() > 3 ? args[3].toInt() : 3;
    Result cores, raw;
    bool coresEqual = false, rawEqual = false;
    for (int round = 1; round <= rounds; ++round) {
        const QString received = temporary.filePath(QStringLiteral("kern/quelle.bin"));
        const QString copied = temporary.filePath(QStringLiteral("raw.bin"));
        cores = runChannels(source, temporary.filePath(QStringLiteral("kern")));
        coresEqual = sha256(received) == expected;
        // Each copy is removed once hashed, so every round writes a new file and at most one copy
        // lies beside the source. Hashing falls outside the times, which the children take
        // themselves.
        QFile::remove(received);
        raw = runRaw(source, copied);
        rawEqual = sha256(copied) == expected;
        QFile::remove(copied);
        std::printf("round %d\n", round);
        std::printf("  transfer cores:  %7.1f MB/s  %5lld ms  complete %s  same bytes %s  receiver peak RSS %.1f MB\n",
                    rate(cores), cores.ms, cores.complete ? "yes" : "no", coresEqual ? "yes" : "no",
                    double(cores.peakKiB) / 1024.0);
        std::printf("  raw socket copy: %7.1f MB/s  %5lld ms  same bytes %s  receiver peak RSS %.1f MB\n", rate(raw),
                    raw.ms, rawEqual ? "yes" : "no", double(raw.peakKiB) / 1024.0);
        std::printf("  ratio: %.1f %%\n", rate(raw) > 0 ? 100.0 * rate(cores) / rate(raw) : 0.0);
        std::fflush(stdout);
    }
    // These variables hold the last round only, so an earlier bad round shows in the printout but
    // not in the exit code.
    return cores.complete && coresEqual && rawEqual ? 0 : 1;
}
