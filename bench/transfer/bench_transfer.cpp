// SPDX-License-Identifier: GPL-3.0-or-later
// One file over loopback, twice in the same run: through the two transfer cores
// (FileChannel sender here, FileChannel receiver in a child process), and as a raw
// copy through a plain TCP socket pair (a read/write loop on each side, the
// receiver again a child writing to disk). Prints both rates, their ratio and the
// receivers' peak memory.
//
// With --relay the same file also goes through the real ZWT9Server's relay (a
// child process on loopback, plain text): the two cores skip the direct attempts
// and meet at the server. Prints the relay's rate against the direct cores', the
// server's CPU time per 100 MB and its peak memory.
//
//   bench_transfer [MiB] [folder] [rounds] [--relay]   default 1024 MiB, a temporary folder, 3 rounds

#include "client/transfer/filechannel.h"
#include "shared/receivebuffer.h"
#include "shared/wire.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The program is its own partner: main writes a file of random bytes, and each run starts this
// same executable again with a --receive option, so sender and receiver live in separate processes
// and the reported memory peak is the receiver's alone. A child answers with one line of three
// numbers on standard output, which readChild turns into a Result. After each run main hashes the
// received copy against the source and deletes it before the next run. In relay mode one
// RelayServer child serves all rounds and is asked for a new pair of tokens before each transfer.
constexpr qint64 MiB = 1024 * 1024;

// Reads the kernel's high-water mark of resident memory, so one call at the end of a run covers
// the whole life of the process. Returns -1 if the file cannot be opened or has no such line.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   20480 kB" loses its first 6 characters, is trimmed to "20480
        // kB" and yields 20480.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Port 0 lets the system choose. The probe closes when the function returns, which releases the
// number for the real listener to bind.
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
    // The clock starts at the connection, not at process start, so launching the child does not
    // count towards the rate.
    QObject::connect(&receiver, &FileChannel::connected, [&] { clock.start(); });
    QObject::connect(&receiver, &FileChannel::finished, [&](const QString &, bool complete) {
        std::printf("%lld %d %lld\n", qint64(clock.elapsed()), complete ? 1 : 0, peakResidentKiB());
        QCoreApplication::exit(complete ? 0 : 1);
    });
    receiver.start();
    return QCoreApplication::exec();
}

// Child: the receiving core through the relay: no direct attempt, at once to the server.
int receiveThroughRelay(quint16 relayPort, const QString &token, const QString &folder)
{
    // The leading false makes this end the receiver, and the fourth value is then the folder to
    // write to; the sender passes true and the path of the file instead.
    FileChannel::Setup setup{false, QStringLiteral("bench"), QStringLiteral("127.0.0.9"), folder, freePort()};
    setup.relay = RelayTicket{QStringLiteral("bench"), token, relayPort, false};
    setup.relayHost = QStringLiteral("127.0.0.1");
    FileChannel receiver(setup);
    QElapsedTimer clock;
    QObject::connect(&receiver, &FileChannel::connected, [&] { clock.start(); });
    QObject::connect(&receiver, &FileChannel::finished, [&](const QString &, bool complete) {
        std::printf("%lld %d %lld\n", qint64(clock.elapsed()), complete ? 1 : 0, peakResidentKiB());
        QCoreApplication::exit(complete ? 0 : 1);
    });
    receiver.tickStart();
    // The attempts are counted off by hand before the event loop starts, instead of waiting for
    // them. The number comes from FileChannel itself, and runRelay does the same on the sending
    // side, so both ends turn to the server at once.
    for (int i = 0; i < FileChannel::RelayAfterAttempts; ++i)
        receiver.tickSuccess();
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
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 2;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    // Started after the connection and the open, so only the copying is timed.
    QElapsedTimer clock;
    clock.start();
    QByteArray buffer(MiB, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // 0 means that the sender has closed its socket, which is the only end mark in this copy:
        // no length is sent beforehand.
        if (n <= 0)
            break;
        file.write(buffer.constData(), n);
        total += n;
    }
    file.close();
    ::close(fd);
    // The time is taken after the file is closed, so data still held in QFile's buffer is counted.
    // The middle field is a constant that keeps the three-part form readChild expects; main judges
    // this copy by its hash.
    std::printf("%lld 1 %lld\n", qint64(clock.elapsed()), peakResidentKiB());
    return 0;
}

// The defaults stand for a child that reported nothing: rate() in main turns a time of -1 into 0
// MB/s.
struct Result
{
    qint64 ms = -1;
    bool complete = false;
    qint64 peakKiB = -1;
};

// Waits without limit for the child to end, then parses its line. For example "2000 1 20480"
// becomes 2000 ms, complete, 20480 KiB. Output that does not have exactly three parts leaves the
// defaults in place.
Result readChild(QProcess &child)
{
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

// A file that cannot be opened gives the digest of no data, so a missing copy does not match a
// source that has content.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

// The sender runs in this process and needs the event loop to make progress. The loop ends when
// the child exits, not when the sender reports that it has finished, because the receiver's
// figures are the ones wanted.
Result runChannels(const QString &source, const QString &folder)
{
    const quint16 port = freePort();
    FileChannel sender({true, QStringLiteral("bench"), QStringLiteral("127.0.0.1"), source, port});
    QProcess child;
    QObject::connect(&sender, &FileChannel::finished, [](const QString &, bool) {});
    sender.tickStart(); // listening before the child connects
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--receive-channel"), QString::number(port), folder});
    // No events are processed between start and this line, so the child's end cannot be signalled
    // before the connection exists.
    QObject::connect(&child, &QProcess::finished, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return readChild(child);
}

Result runRaw(const QString &source, const QString &target)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The system picks the port, and getsockname writes it back into the same structure. It is in
    // network byte order there, hence the ntohs when it is passed to the child.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    QProcess child;
    // The socket is already listening, so the child's connect can succeed even before accept is
    // reached.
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
        // A write may take only part of the block. If 400000 of 1048576 bytes go out, the next
        // call starts at offset 400000 with 648576 left.
        for (qint64 done = 0; done < n;) {
            const ssize_t sent = ::write(fd, buffer.constData() + done, n - done);
            if (sent <= 0)
                break;
            done += sent;
        }
    }
    ::close(fd);
    ::close(listener);
    // The socket has to be closed before this wait: the child reads until the end of the stream,
    // and would otherwise wait for us while we wait for it.
    return readChild(child);
}

/// The real server as a child, with two users who announced the relay.
struct RelayServer
{
    // Declared first and therefore destroyed last, so the folder is removed only after the process
    // that works in it is gone.
    QTemporaryDir folder;
    QProcess process;
    quint16 chatPort = 0;
    quint16 relayPort = 0;
    QTcpSocket anna;
    QTcpSocket bernd;

    // Polls for up to 10 seconds for a message that begins with head. Messages before it are taken
    // out and dropped, while later ones stay in the buffer for the next call, so callers must wait
    // for messages in the order in which they arrive.
    static bool waitFor(QTcpSocket &socket, ReceiveBuffer &buffer, const QString &head, QString *found)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            // Complete messages left over from an earlier read are looked at first, before the
            // socket is asked for more.
            while (const auto message = buffer.takeMessage()) {
                const QString text = Wire::decode(*message);
                if (text.startsWith(head)) {
                    if (found)
                        *found = text;
                    return true;
                }
            }
            // Bytes may wait already (read in while the other socket was awaited).
            const QByteArray waiting = socket.readAll();
            if (waiting.isEmpty())
                socket.waitForReadyRead(100);
            else
                buffer.append(waiting);
        }
        return false;
    }

    bool start()
    {
        // Each user is created by a separate run of the server program that must end with code 0
        // before the server proper starts on the same folder. The password goes in through
        // standard input and has to match the one that tickets() logs in with.
        for (const char *name : {"anna", "bernd"}) {
            QProcess add;
            add.start(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server"),
                      {QStringLiteral("--folder"), folder.path(), QStringLiteral("--add-user"), QLatin1String(name)});
            add.write("geheim1\n");
            add.closeWriteChannel();
            if (!add.waitForFinished(30000) || add.exitCode() != 0)
                return false;
        }
        chatPort = freePort();
        relayPort = freePort();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(name));
        // With the display variables removed, this Qt platform lets the server run without any
        // screen.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A runtime folder of its own, so a server already running here does not count.
        const QString runtime = folder.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server"),
                      {QStringLiteral("--port"), QString::number(chatPort), QStringLiteral("--relay-port"),
                       QString::number(relayPort), QStringLiteral("--voice-port"), QStringLiteral("0"),
                       QStringLiteral("--folder"), folder.path()});
        if (!process.waitForStarted(10000))
            return false;
        // A started process is not yet a listening one, so the chat port is tried until it
        // accepts. Refused attempts are followed by a pause of 100 ms, about 10 seconds in all.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, chatPort);
            if (probe.waitForConnected(1000))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    /// One accepted offer: the tokens of sender and receiver.
    /// Without an event loop a write leaves only when asked to.
    static void send(QTcpSocket &socket, const QString &message)
    {
        socket.write(Wire::frame(message));
        socket.waitForBytesWritten(5000);
    }

    // Plays both users through one file offer: log in, announce the features, offer, accept, then
    // read the relay message each side receives. Returns nothing as soon as one step fails or
    // times out.
    std::optional<std::pair<QString, QString>> tickets(const QString &fileName)
    {
        // New buffers on each call, so a half-read message from an earlier round cannot mix with
        // this one.
        ReceiveBuffer annaIn, berndIn;
        for (QTcpSocket *socket : {&anna, &bernd}) {
            // The sockets are members and are used again in each round; abort drops whatever
            // connection the last round left and returns them to a state from which they can
            // connect.
            socket->abort();
            socket->connectToHost(QHostAddress::LocalHost, chatPort);
            if (!socket->waitForConnected(5000))
                return std::nullopt;
        }
        send(anna, QStringLiteral("login|anna|geheim1"));
        if (!waitFor(anna, annaIn, QStringLiteral("login|accept"), nullptr))
            return std::nullopt;
        send(bernd, QStringLiteral("login|bernd|geheim1"));
        if (!waitFor(bernd, berndIn, QStringLiteral("login|accept"), nullptr))
            return std::nullopt;
        send(anna, QStringLiteral("features|relay|resume"));
        send(bernd, QStringLiteral("features|relay|resume"));
        send(anna, QStringLiteral("file|bernd|") + fileName + QStringLiteral("|1 MB"));
        // Bernd may accept only what he has been offered, so the offer is awaited before the
        // answer is sent.
        if (!waitFor(bernd, berndIn, QStringLiteral("file|anna|"), nullptr))
            return std::nullopt;
        send(bernd, QStringLiteral("acceptfile|anna|true"));
        QString annaTicket, berndTicket;
        if (!waitFor(anna, annaIn, QStringLiteral("relay|"), &annaTicket)
            || !waitFor(bernd, berndIn, QStringLiteral("relay|"), &berndTicket))
            return std::nullopt;
        anna.disconnectFromHost();
        bernd.disconnectFromHost();
        // Sections count from 0, so "relay|x|T" gives "T". Anna offered the file, so her token
        // comes first and belongs to the sender.
        return std::make_pair(annaTicket.section(u'|', 2, 2), berndTicket.section(u'|', 2, 2));
    }

    /// User and system CPU time of the server so far, in ms.
    qint64 cpuMs() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // The program name stands in parentheses and may itself contain spaces or a parenthesis,
        // so splitting starts two characters after the last one. Index 0 is then the state, the
        // third field of the line, and indexes 11 and 12 are fields 14 and 15, user and system
        // time.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const long ticks = sysconf(_SC_CLK_TCK);
        // Clock ticks to milliseconds: with 100 ticks a second, 150 + 50 ticks are 2000 ms.
        return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / ticks;
    }

    // The mark covers the server's life so far, not one round, so a later round also shows the
    // peak of the earlier ones.
    qint64 peakKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return -1;
    }

    // Asks the server to end and gives it 10 seconds before killing it.
    ~RelayServer()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }
};

// Like runChannels, but both ends get a token and meet at the server. Without tickets the default
// Result comes back, whose complete is false, so main ends with code 1 if this happens in the last
// round.
Result runRelay(RelayServer &server, const QString &source, const QString &folder)
{
    const auto tickets = server.tickets(QStringLiteral("quelle.bin"));
    if (!tickets) {
        std::printf("  no relay tickets from the server\n");
        return {};
    }
    FileChannel::Setup setup{true, QStringLiteral("bench"), QStringLiteral("127.0.0.9"), source, freePort()};
    setup.relay = RelayTicket{QStringLiteral("bench"), tickets->first, server.relayPort, false};
    setup.relayHost = QStringLiteral("127.0.0.1");
    FileChannel sender(setup);
    sender.tickStart();
    for (int i = 0; i < FileChannel::RelayAfterAttempts; ++i)
        sender.tickSuccess();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--receive-relay"), QString::number(server.relayPort), tickets->second, folder});
    QObject::connect(&child, &QProcess::finished, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return readChild(child);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes come first and match on the exact number of arguments, so a receiver never
    // reaches the code that creates a file and starts children.
    if (args.size() == 4 && args[1] == u"--receive-channel")
        return receiveWithChannel(quint16(args[2].toUInt()), args[3]);
    if (args.size() == 4 && args[1] == u"--receive-raw")
        return receiveRaw(quint16(args[2].toUInt()), args[3]);
    if (args.size() == 5 && args[1] == u"--receive-relay")
        return receiveThroughRelay(quint16(args[2].toUInt()), args[3], args[4]);
    QStringList plain = args;
    // Removed wherever it stands, so size, folder and rounds keep their positions.
    const bool relayMode = plain.removeAll(QStringLiteral("--relay")) > 0;

    const qint64 size = (plain.size() > 1 ? plain[1].toLongLong() : 1024) * MiB;
    QTemporaryDir temporary(plain.size() > 2 ? plain[2] + QStringLiteral("/bench_transfer-XXXXXX") : QString());
    const QString source = temporary.filePath(QStringLiteral("quelle.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(16 * MiB, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            // The last block is cut to the exact size: for 20 MiB the first pass writes 16 MiB and
            // the second only 4.
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        }
    }
    const QByteArray expected = sha256(source); // also warms the page cache for both runs

    // The receiving core stores the file under the name it has at the sender, so it needs a folder
    // apart from the source.
    QDir(temporary.path()).mkdir(QStringLiteral("kern"));
    // Decimal megabytes per second, although the size is given in MiB: 1024 MiB are 1073.7 MB, and
    // in 2000 ms that makes 536.9 MB/s.
    auto rate = [size](const Result &r) { return r.ms > 0 ? double(size) / 1e6 / (double(r.ms) / 1000.0) : 0.0; };
    std::printf("file: %lld MiB\n", size / MiB);
    // The first pass also pays for memory the machine touches for the first time;
    // the rounds after it compare like with like. The last round is the result.
    const int rounds = plain.size() > 3 ? plain[3].toInt() : 3;
    Result cores, raw, relayed;
    // relayEqual starts as true so that a run without the relay does not fail the final check.
    bool coresEqual = false, rawEqual = false, relayEqual = true;
    std::unique_ptr<RelayServer> server;
    if (relayMode) {
        server = std::make_unique<RelayServer>();
        if (!server->start()) {
            std::printf("the server did not start\n");
            return 1;
        }
    }
    for (int round = 1; round <= rounds; ++round) {
        const QString received = temporary.filePath(QStringLiteral("kern/quelle.bin"));
        const QString copied = temporary.filePath(QStringLiteral("raw.bin"));
        cores = runChannels(source, temporary.filePath(QStringLiteral("kern")));
        coresEqual = sha256(received) == expected;
        // The relay run writes to this same path. Were the file left here, a relay transfer that
        // produced nothing could be judged by the old copy.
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
        if (server) {
            // Only the difference counts, which leaves out the server's start and earlier rounds
            // but includes the logins and the offer made for this transfer.
            const qint64 cpuBefore = server->cpuMs();
            relayed = runRelay(*server, source, temporary.filePath(QStringLiteral("kern")));
            const qint64 cpu = server->cpuMs() - cpuBefore;
            relayEqual = sha256(received) == expected;
            QFile::remove(received);
            std::printf("  through the server's relay: %7.1f MB/s  %5lld ms  complete %s  same bytes %s  "
                        "receiver peak RSS %.1f MB\n",
                        rate(relayed), relayed.ms, relayed.complete ? "yes" : "no", relayEqual ? "yes" : "no",
                        double(relayed.peakKiB) / 1024.0);
            // CPU time is scaled to 100 million bytes: 500 ms for 1024 MiB prints as 47 ms.
            std::printf("  relay / direct cores: %.1f %%  server CPU %.0f ms per 100 MB  server peak RSS %.1f MB\n",
                        rate(cores) > 0 ? 100.0 * rate(relayed) / rate(cores) : 0.0, double(cpu) * 100e6 / double(size),
                        double(server->peakKiB()) / 1024.0);
        }
        std::fflush(stdout);
    }
    // The variables hold the last round only, so a failure in an earlier round shows in the
    // printout but not in the exit code.
    return cores.complete && coresEqual && rawEqual && relayEqual && (!server || relayed.complete) ? 0 : 1;
}
