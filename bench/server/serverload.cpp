// SPDX-License-Identifier: GPL-3.0-or-later
// Load tool for the chat server. Starts bench_serverhost in a temporary program
// folder with generated users, connects clients over loopback and measures the
// server process's CPU share and resident memory from /proc.
//
//   bench_serverload chat  <clients> <senders> <rate/s> <seconds>
//       every client logs in; the senders send "message" at the total rate; every
//       connection receives every message. Reports delivered/s, end-to-end latency
//       percentiles, losses, server CPU % and RSS.
//   bench_serverload steady <clients> <seconds> [login]
//       every client sends one small message per second ("nudge" to itself when
//       logged in, else "message", which the server drops for strangers).
//   bench_serverload churn <connections>
//       that many connections accepted and closed, 100 at a time; RSS before/after.
#include "server/userfile.h"
#include "shared/clscrc.h"
#include "shared/receivebuffer.h"
#include "shared/wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Monotonic, so a change of the system time cannot distort a latency. The values can be compared
// because the same process stamps a message and reads it back.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until `done` holds or the time is up. The loop sleeps between
// checks: spinning on processEvents would poll every socket without pause and make
// the load tool, not the server, the bottleneck.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // A condition that already holds returns without running the loop. One that never holds turns
    // the call into a pause that still serves sockets and timers, which the runs below use to let
    // things settle.
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start(2);
    loop.exec();
    // Evaluated once more, so the result reflects the state on return and not whether the time ran
    // out.
    return done();
}

// The CPU time is a running total, so callers subtract two samples; the resident memory is the
// level at that moment.
struct ProcessSample
{
    double cpuSeconds = 0;
    qint64 rssKiB = 0;
};

// A file that cannot be opened leaves its value at 0.
ProcessSample sample(qint64 pid)
{
    ProcessSample result;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command name in parentheses; utime and stime are 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const double ticks = double(sysconf(_SC_CLK_TCK));
        // The cut text starts at field 3, so fields 14 and 15 are at indexes 11 and 12. Searching
        // for the last parenthesis keeps a command name with spaces or parentheses from shifting
        // them. At 100 ticks per second, 250 ticks are 2.5 s.
        result.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // For "VmRSS:  5120 kB" the text after the colon is trimmed and cut at the space,
            // which leaves 5120.
            if (line.startsWith("VmRSS:"))
                result.rssKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return result;
}

// One simulated connection. Incoming bytes collect in the buffer, complete messages are counted,
// and the run functions read the counters between turns of the event loop.
class Client : public QObject
{
public:
    explicit Client(int index) : index(index)
    {
        // Without TCP_NODELAY on the sending side too, a sender's second small
        // message waits for the server's delayed acknowledgement (up to 40 ms).
        connect(&socket, &QTcpSocket::connected, this,
                [this] { socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        // One read can hold several messages or only part of one, so the loop takes out whatever
        // is complete and leaves the rest in the buffer for the next read.
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            buffer.append(socket.readAll());
            while (const auto message = buffer.takeMessage())
                onMessage(*message);
        });
    }

    void onMessage(const QByteArray &message)
    {
        if (message.startsWith("message|")) {
            // message|<sender>|<sent ns>|<flag>
            const QList<QByteArray> fields = message.split('|');
            const qint64 sent = fields.value(2).toLongLong();
            // Text that is not a number converts to 0 and is not timed, though the message is
            // still counted. A run whose messages carry timestamps must have set latenciesNs
            // before they arrive.
            if (sent > 0)
                latenciesNs->push_back(nowNs() - sent);
            ++received;
        } else if (message == "login|accept") {
            loggedIn = true;
        } else if (message.startsWith("nudge")) {
            ++received;
        }
    }

    // Adds the terminator, so callers pass the bare message. The write only queues the bytes; the
    // event loop has to run for them to leave.
    void send(const QByteArray &message) { socket.write(message + "|||"); }

    // Selects the generated name and password this client logs in with.
    int index;
    QTcpSocket socket;
    ReceiveBuffer buffer;
    bool loggedIn = false;
    qint64 received = 0;
    // Not owned: the clients of a run share one list, which must outlive them. Null when the run
    // measures no latency.
    std::vector<qint64> *latenciesNs = nullptr;
};

// The user file and the login message both build their names and passwords from these two
// functions, so the two sides agree for the same index.
QString userName(int i)
{
    return QStringLiteral("u%1").arg(i);
}
QString password(int i)
{
    return QStringLiteral("p%1").arg(i);
}

// Owns the program folder and the server process running in it. The process is declared after the
// folder and stopped in the destructor, so it ends before the folder is removed.
class Harness
{
public:
    bool start(int users)
    {
        QVector<UserFileEntry> entries;
        for (int i = 0; i < users; ++i)
            entries.append({userName(i), QString::number(*clsCRC::passwordDigest(password(i), userName(i))),
                            QStringLiteral("false")});
        // The user file has to be in place before the server is started on this folder.
        if (!m_folder.isValid() || !UserFile::write(m_folder.path(), entries))
            return false;
        const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_serverhost");
        // The event log is thrown away so that it does not pile up in this process; standard error
        // stays a pipe, because the port is announced there.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(host, {m_folder.path(), QStringLiteral("0")});
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray err;
        // Waits for a whole line, since the announcement can arrive in pieces and half a port
        // number would still parse.
        if (!waitUntil(
                [&] {
                    err += m_process.readAllStandardError();
                    return err.contains('\n');
                },
                10000))
            return false;
        const int at = err.indexOf("PORT ");
        if (at < 0)
            return false;
        // The rest of the text must be the number alone: "PORT 40123" gives 40123, anything else
        // converts to 0 and the start counts as failed.
        port = quint16(err.mid(at + 5).trimmed().toUInt());
        return port != 0;
    }
    ~Harness()
    {
        // The server runs until it is killed, so it is not asked to quit first.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }

    quint16 port = 0;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

// Starts the connections side by side and waits up to 20 s for them. The clients are returned even
// when the time runs out. They are held by pointer because their signal handlers capture their
// address, which must not move as the vector grows.
std::vector<std::unique_ptr<Client>> connectClients(quint16 port, int count, std::vector<qint64> *latencies)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<Client>(i));
        // Set before connecting, so the list is there before a message can arrive.
        clients.back()->latenciesNs = latencies;
        clients.back()->socket.connectToHost(QHostAddress::LocalHost, port);
    }
    waitUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto &c) { return c->socket.state() == QAbstractSocket::ConnectedState; });
        },
        20000);
    return clients;
}

// The logins go out together. A refusal is not recognised as such; it shows as a missing
// acceptance when the 60 s are over.
bool logIn(std::vector<std::unique_ptr<Client>> &clients)
{
    for (auto &client : clients)
        client->send(("login|" + userName(client->index) + "|" + password(client->index)).toLatin1());
    return waitUntil(
        [&] { return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->loggedIn; }); }, 60000);
}

// Reorders the caller's list, which does not matter between calls, and puts just the wanted
// element in its sorted place instead of sorting everything. For 1000 values p99 picks index 990.
// The result is in milliseconds, 0 for an empty list.
double percentile(std::vector<qint64> &values, double p)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return double(values[at]) / 1e6;
}

// Returns 0 when the delivered count matches exactly, 3 when it does not and 1 when the setup
// failed. The number of senders must be between 1 and the number of clients, because it picks them
// by remainder.
int runChat(int clientCount, int senders, int rate, int seconds)
{
    Harness harness;
    if (!harness.start(clientCount))
        return 1;
    std::vector<qint64> latencies;
    auto clients = connectClients(harness.port, clientCount, &latencies);
    if (!logIn(clients))
        return std::fprintf(stderr, "login failed\n"), 1;
    waitUntil([] { return false; }, 500); // the roster traffic settles
    for (auto &client : clients)
        client->received = 0;
    latencies.clear();
    // One entry per message and receiver: 100 messages/s for 10 s to 50 clients are 50000.
    // Reserving them keeps the list from growing while latencies are taken.
    latencies.reserve(size_t(rate) * size_t(seconds) * size_t(clientCount));

    qint64 sent = 0;
    const ProcessSample before = sample(harness.pid());
    QElapsedTimer wall;
    wall.start();
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        // The target follows the elapsed time, not the number of ticks, so a late tick catches up.
        // At 200/s, 50 ms make 10 due; with 8 sent, two more go out.
        const qint64 due = qint64(double(rate) * double(wall.nsecsElapsed()) / 1e9);
        while (sent < due) {
            Client &from = *clients[size_t(sent % senders)];
            // Stamped just before sending, so time spent queued in this process counts as latency.
            from.send("message|" + QByteArray::number(nowNs()));
            ++sent;
        }
        if (wall.elapsed() >= qint64(seconds) * 1000)
            pacer.stop();
    });
    pacer.start(1);
    waitUntil([&] { return !pacer.isActive(); }, seconds * 1000 + 5000);
    // Taken before the wait for stragglers, so the delivery rate refers to the sending period
    // alone.
    const double sendSeconds = double(wall.nsecsElapsed()) / 1e9;
    // Senders receive their own messages too: 100 sent with 50 clients make 5000 deliveries.
    const qint64 expected = sent * clientCount;
    const auto delivered = [&] {
        qint64 total = 0;
        for (const auto &client : clients)
            total += client->received;
        return total;
    };
    // Whatever has not arrived after these 3 s is reported as lost.
    waitUntil([&] { return delivered() >= expected; }, 3000);
    const ProcessSample after = sample(harness.pid());
    // The CPU share covers the wait as well, because the second sample was taken after it.
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const qint64 got = delivered();
    // The maximum is the 0.99999 percentile: the last element for 1000 values, but index 999990
    // for a million, with nine entries above it.
    std::printf("chat N=%d senders=%d rate=%d/s: sent %lld, delivered %lld (%.0f/s over %.1f s), lost %lld, "
                "p50 %.1f ms, p99 %.1f ms, max %.1f ms, server CPU %.1f %%, RSS %lld KiB\n",
                clientCount, senders, rate, (long long)sent, (long long)got, double(got) / sendSeconds, sendSeconds,
                (long long)(expected - got), percentile(latencies, 0.50), percentile(latencies, 0.99),
                percentile(latencies, 0.99999), 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed,
                (long long)after.rssKiB);
    return expected == got ? 0 : 3;
}

int runSteady(int clientCount, int seconds, bool login)
{
    Harness harness;
    if (!harness.start(clientCount))
        return 1;
    // No latency list is needed here, since these messages carry no timestamp.
    auto clients = connectClients(harness.port, clientCount, nullptr);
    if (login && !logIn(clients))
        return std::fprintf(stderr, "login failed\n"), 1;
    waitUntil([] { return false; }, 1000);
    const ProcessSample before = sample(harness.pid());
    QElapsedTimer wall;
    wall.start();
    // Every client once per second, spread evenly over the second.
    qint64 sent = 0;
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        // With 200 clients one message falls due every 5 ms. Going through the clients in order
        // then brings each its turn once per second.
        const qint64 due = qint64(double(clientCount) * double(wall.nsecsElapsed()) / 1e9);
        while (sent < due) {
            Client &from = *clients[size_t(sent % clientCount)];
            from.send(login ? ("nudge|" + userName(from.index)).toLatin1() : QByteArray("message|hallo"));
            ++sent;
        }
        if (wall.elapsed() >= qint64(seconds) * 1000)
            pacer.stop();
    });
    pacer.start(5);
    waitUntil([&] { return !pacer.isActive(); }, seconds * 1000 + 5000);
    const ProcessSample after = sample(harness.pid());
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    std::printf("steady %d clients (%s), one message per client per second for %.1f s: sent %lld, server CPU %.1f %%, "
                "RSS %lld KiB\n",
                clientCount, login ? "logged in, nudge" : "not logged in", elapsed, (long long)sent,
                100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed, (long long)after.rssKiB);
    // Replies are not checked; the run reports load and does not judge delivery.
    return 0;
}

int runChurn(int connections)
{
    Harness harness;
    // Without users nobody can log in, so the messages below come from strangers.
    if (!harness.start(0))
        return 1;
    waitUntil([] { return false; }, 300);
    const ProcessSample before = sample(harness.pid());
    for (int done = 0; done < connections; done += 100) {
        // The last batch takes the remainder: 250 connections run as 100, 100 and 50.
        auto batch = connectClients(harness.port, std::min(100, connections - done), nullptr);
        for (auto &client : batch)
            client->send("message|hallo");
        waitUntil([] { return false; }, 60); // one receive tick sees the data
        for (auto &client : batch)
            client->socket.disconnectFromHost();
        // The batch is destroyed at the end of this pass, so the sockets get up to 5 s to finish
        // closing in order first.
        waitUntil(
            [&] {
                return std::all_of(batch.begin(), batch.end(), [](const auto &c) {
                    return c->socket.state() == QAbstractSocket::UnconnectedState;
                });
            },
            5000);
    }
    waitUntil([] { return false; }, 6000); // past a connection check
    const ProcessSample after = sample(harness.pid());
    std::printf("churn: %d connections accepted and closed: RSS before %lld KiB, after %lld KiB\n", connections,
                (long long)before.rssKiB, (long long)after.rssKiB);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    // The count includes the program name and the mode, so 6 means four values after "chat".
    if (mode == QLatin1String("chat") && args.size() >= 6)
        return runChat(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt());
    // value(4) is empty when the argument is absent, which means no login.
    if (mode == QLatin1String("steady") && args.size() >= 4)
        return runSteady(args.at(2).toInt(), args.at(3).toInt(), args.value(4) == QLatin1String("login"));
    if (mode == QLatin1String("churn") && args.size() >= 3)
        return runChurn(args.at(2).toInt());
    std::fprintf(stderr, "usage: bench_serverload chat <clients> <senders> <rate> <seconds>\n"
                         "       bench_serverload steady <clients> <seconds> [login]\n"
                         "       bench_serverload churn <connections>\n");
    return 2;
}
