// SPDX-License-Identifier: GPL-3.0-or-later
// Connections that never log in cannot hold the server: deadlines for a silent
// connection and for a stalled TLS handshake, a bound per source address, the
// open-file limit raised at start, and no busy loop once descriptors run out
// (the last three on the built ZWT9Server, where they were found).
#include "shared/wire.h"
#include "tests/support/programfolder.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

/// An open connection from `from` that sends nothing; null when it did not connect.
std::unique_ptr<QTcpSocket> silentConnection(quint16 port, const QHostAddress &from)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(from, 0))
        return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

/// The server ended the connection within the bound (the event loop runs meanwhile,
/// for a server in this process).
bool endedByServer(QTcpSocket &socket, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] { return socket.state() != QAbstractSocket::ConnectedState; }, timeoutMs);
}

/// The process's soft and hard limits of open files, from /proc.
QStringList openFileLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            return QString::fromLatin1(line.mid(26)).split(u' ', Qt::SkipEmptyParts).mid(0, 2);
    }
    return {};
}

/// CPU seconds the process has used, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

bool loginAnswered(quint16 port, const QString &name, const QString &password, int timeoutMs = 10000)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(5000))
        return false;
    client.write(Wire::frame(QStringLiteral("login|") + name + u'|' + password));
    QByteArray answer;
    while (!answer.contains("|||") && client.waitForReadyRead(timeoutMs))
        answer += client.readAll();
    return answer.startsWith("login|accept|||");
}

} // namespace

class tst_SilentConnections : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void silentConnectionWithoutUserIsClosed();
    void stalledTlsHandshakeIsClosed();
    void perAddressLimitAndRaisedFileLimit();
    void noBusyLoopWhenDescriptorsRunOut();
};

void tst_SilentConnections::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server")), "ZWT9Server is not built");
}

void tst_SilentConnections::silentConnectionWithoutUserIsClosed()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false}});
    QVERIFY(server.start());
    server.core().guard().setDeadlines(60000, 300);
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    auto silent = silentConnection(server.port(), QHostAddress::LocalHost);
    QVERIFY(silent);
    QVERIFY(endedByServer(*silent));
    // A user who says nothing stays: only connections without a user have a deadline.
    QVERIFY(server.core().connections().isConnected(0));
    QVERIFY(server.deliver(*anna, QStringLiteral("message|noch da")));
}

void tst_SilentConnections::stalledTlsHandshakeIsClosed()
{
    ServerFixture server;
    QVERIFY(server.start());
    QVERIFY(server.core().tlsIdentity().isValid());
    // Only the handshake's deadline is short: the silence one cannot be what ends it.
    server.core().guard().setDeadlines(300, 600000);
    auto stalled = silentConnection(server.port(), QHostAddress::LocalHost);
    QVERIFY(stalled);
    stalled->write("\x16", 1); // the first byte of a TLS hello, and nothing more
    QVERIFY(stalled->waitForBytesWritten(5000));
    auto plain = silentConnection(server.port(), QHostAddress::LocalHost);
    QVERIFY(plain);
    QVERIFY(endedByServer(*stalled));
    QCOMPARE(plain->state(), QAbstractSocket::ConnectedState);
}

void tst_SilentConnections::perAddressLimitAndRaisedFileLimit()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QVERIFY(ServerFixture::writeUsers(folder.path(), {{QStringLiteral("Anna"), QStringLiteral("pw"), false}}, true));
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 256)
        QSKIP("The hard limit of open files leaves nothing to raise.");
    const quint16 port = freePort();
    ServerProcess server(folder.path(), runtime.path());
    // The usual soft limit, below the hard one, as a login shell gives it.
    server.process().setChildProcessModifier([] {
        rlimit low{};
        ::getrlimit(RLIMIT_NOFILE, &low);
        low.rlim_cur = 256;
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    const QStringList limits = openFileLimits(server.process().processId());
    QCOMPARE(limits.size(), 2);
    QCOMPARE(limits.at(0), limits.at(1));

    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(silentConnection(port, stranger));
        QVERIFY(held.back());
    }
    for (int i = 0; i < 5; ++i) {
        auto refused = silentConnection(port, stranger);
        QVERIFY(refused);
        QVERIFY(endedByServer(*refused));
    }
    const QString logLine = QStringLiteral("Mehr als 16 Verbindungen ohne Anmeldung von 127.0.0.2");
    QVERIFY(server.waitForOutput(logLine));
    // Another address logs in at once; the sixteen are still held.
    QVERIFY(loginAnswered(port, QStringLiteral("Anna"), QStringLiteral("pw")));
    for (const auto &socket : held)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server.output().count(logLine), 1); // once a minute per address, not per connection
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
}

// With no descriptor left, the server neither spins nor stops accepting: waiting
// connections end at once, and once descriptors are free again logins are answered.
void tst_SilentConnections::noBusyLoopWhenDescriptorsRunOut()
{
    TestProgramFolder folder;
    QTemporaryDir runtime;
    QVERIFY(ServerFixture::writeUsers(folder.path(), {{QStringLiteral("Anna"), QStringLiteral("pw"), false}}, true));
    const quint16 port = freePort();
    ServerProcess server(folder.path(), runtime.path());
    server.process().setChildProcessModifier([] {
        const rlimit few{96, 96}; // nothing to raise
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    server.start(port);
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen")));
    // Ten per address, within the bound: the descriptors run out first.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 140; ++i) {
        held.push_back(silentConnection(port, QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i / 10))));
        QVERIFY(held.back());
    }
    const auto anyEnded = [&] {
        return std::any_of(held.begin(), held.end(),
                           [](const auto &socket) { return socket->state() != QAbstractSocket::ConnectedState; });
    };
    QVERIFY2(QTest::qWaitFor(anyEnded, 10000), "the server never ran out of descriptors");
    // A connection that waits while none is free: the server stays idle meanwhile.
    auto waiting = silentConnection(port, QHostAddress(QStringLiteral("127.0.2.1")));
    QVERIFY(waiting);
    const qint64 pid = server.process().processId();
    const double before = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    QVERIFY(endedByServer(*waiting));
    QTest::qWait(1000);
    const double used = cpuSeconds(pid) - before;
    QVERIFY2(used < 0.5 * double(wall.elapsed()) / 1000.0, qPrintable(QStringLiteral("%1 s CPU").arg(used)));

    held.clear(); // the descriptors come back
    QVERIFY2(
        QTest::qWaitFor([&] { return loginAnswered(port, QStringLiteral("Anna"), QStringLiteral("pw"), 1000); }, 10000),
        qPrintable(server.output()));
    server.signal(SIGTERM);
    QVERIFY(server.waitForFinished());
}

QTEST_GUILESS_MAIN(tst_SilentConnections)
#include "tst_silentconnections.moc"
