// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "shared/formatsize.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Files between two homes behind NAT routers that accept no incoming connection
// (tests/support/natrig.sh): the direct attempts fail, the real ZWT9Server relays
// the stream; a link cut mid-transfer, then the same file again: only the rest
// travels; a file changed meanwhile starts from 0. The ends are natpeer, a
// windowless client on Zwatter's own transfer code. Root only.
class tst_NatRelay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // The tests run in this order on the same server, peers and inbox. Each uses a file name of
    // its own, so none finds a part left by another.
    void relaysThroughTheServer();
    void resumesOnlyTheRest();
    void changedFileStartsFromZero();

private:
    struct Peer
    {
        std::unique_ptr<QProcess> process;
        // Whole lines from the peer's standard output. They are kept after being searched, so a
        // test can go back over them.
        QStringList lines;
        // Index of the first line nextLine() has not looked at yet.
        int seen = 0;
    };
    bool startPeer(Peer &peer, const QString &home, const QStringList &arguments);
    /// The next line of `peer` starting with `head`, read from where the last one was.
    std::optional<QString> nextLine(Peer &peer, const QString &head, int timeoutMs = 120000);
    // The peer is driven by lines on its standard input. That pipe does not pass through the rig's
    // network, so commands reach it even while a link is cut.
    void command(Peer &peer, const QString &line) { peer.process->write((line + u'\n').toUtf8()); }
    bool rig(const QString &action);
    static QByteArray sha256(const QString &path);
    static bool writeRandomFile(const QString &path, qint64 size, quint32 seed);
    /// The server's log lines on standard output so far.
    QStringList serverLines();
    /// The most memory the server has held since it started (VmHWM), in bytes.
    qint64 serverPeakRss() const;

    // Start of the namespace names: "-pub" is added for the server, "-h1" for anna's home and
    // "-h2" for bernd's.
    QString m_prefix;
    bool m_rigUp = false;
    QTemporaryDir m_dir;
    QString m_inbox;
    QProcess m_server;
    // Grows only while events are handled, as it is filled from a readyRead slot. The waiting
    // calls of Qt Test used here handle them.
    QByteArray m_serverOutput;
    Peer m_anna;
    Peer m_bernd;
};

namespace {

const QString Rig = QStringLiteral(ZW_SOURCE_DIR "/tests/support/natrig.sh");
const QString ServerAddress = QStringLiteral("10.77.9.1");
constexpr quint16 ChatPort = 8181;
// Decimal megabytes: 200000000, the number that must appear in the stream header.
constexpr qint64 BigFile = qint64(200) * 1000 * 1000;
constexpr qint64 CutFile = qint64(60) * 1000 * 1000;

} // namespace

bool tst_NatRelay::rig(const QString &action)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), {Rig, action, m_prefix});
    // The exit code means something only after a normal exit, so a crashed script is ruled out
    // first. A bash that does not start or needs longer than 30 s counts as failed too.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void tst_NatRelay::initTestCase()
{
    // Checked before anything is created, so a skipped run leaves no namespaces behind.
    if (geteuid() != 0)
        QSKIP("netns: making network namespaces and NAT routers needs root; run this test as root (CI does)");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty())
        QSKIP("netns: the tools ip (iproute2) and nft (nftables) are missing; scripts/install-deps.sh installs them");
    QVERIFY(m_dir.isValid());
    // The process id keeps two runs on the same machine from using the same namespace names.
    m_prefix = QStringLiteral("zwnat%1").arg(QCoreApplication::applicationPid());
    QVERIFY2(rig(QStringLiteral("up")), "the namespaces could not be made");
    // Set only after the script succeeded; cleanupTestCase() takes the rig down only then.
    m_rigUp = true;

    const QString serverFolder = m_dir.filePath(QStringLiteral("server"));
    QVERIFY(QDir().mkpath(serverFolder) && QDir().mkpath(m_dir.filePath(QStringLiteral("run"))));
    QVERIFY(ServerFixture::writeUsers(
        serverFolder,
        {{QStringLiteral("anna"), QStringLiteral("a1"), false}, {QStringLiteral("bernd"), QStringLiteral("b1"), false}},
        true));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these the server finds no display of the desktop the test was started from. It also
    // gets a runtime folder of its own below m_dir.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    m_server.setProcessEnvironment(environment);
    // Both output channels go into m_serverOutput, so a log line is found whichever of them it was
    // written to.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_server, &QProcess::readyRead, this, [this] { m_serverOutput += m_server.readAll(); });
    // ip netns exec runs the server in place: its process id is the server's.
    m_server.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), m_prefix + QStringLiteral("-pub"),
                    QStringLiteral(ZW_PROGRAM_FOLDER "/ZWT9Server"), QStringLiteral("--port"),
                    QString::number(ChatPort), QStringLiteral("--folder"), serverFolder, QStringLiteral("--voice-port"),
                    QStringLiteral("0")});
    QVERIFY(m_server.waitForStarted(10000));
    // A started process is not yet a server that accepts connections. This line in its log is
    // taken as the sign to go on and start the peers.
    QTRY_VERIFY_WITH_TIMEOUT(serverLines().join(u'\n').contains(QStringLiteral("TLS-Fingerabdruck")), 20000);

    m_inbox = m_dir.filePath(QStringLiteral("eingang"));
    QVERIFY(QDir().mkpath(m_inbox));
    // Milliseconds without movement after which a peer ends a transfer. 3 s is far below the 30 s
    // that the cut tests wait for bernd's ENDE line.
    const QString stall = QStringLiteral("3000");
    QVERIFY(
        startPeer(m_bernd, QStringLiteral("h2"),
                  {QStringLiteral("--name"), QStringLiteral("bernd"), QStringLiteral("--password"),
                   QStringLiteral("b1"), QStringLiteral("--folder"), m_inbox, QStringLiteral("--stall-ms"), stall}));
    // bernd has to be online before anna starts, as she names him as the receiver of her offers.
    QVERIFY(nextLine(m_bernd, QStringLiteral("ONLINE"), 20000));
    QVERIFY(
        startPeer(m_anna, QStringLiteral("h1"),
                  {QStringLiteral("--name"), QStringLiteral("anna"), QStringLiteral("--password"), QStringLiteral("a1"),
                   QStringLiteral("--to"), QStringLiteral("bernd"), QStringLiteral("--stall-ms"), stall}));
    QVERIFY(nextLine(m_anna, QStringLiteral("ONLINE"), 20000));
}

void tst_NatRelay::cleanupTestCase()
{
    // The processes inside the namespaces end first, the namespaces last. Setup may have stopped
    // at any point, so each part is checked before it is ended.
    for (Peer *peer : {&m_anna, &m_bernd}) {
        if (peer->process) {
            peer->process->kill();
            peer->process->waitForFinished(5000);
        }
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
    }
    if (m_rigUp)
        rig(QStringLiteral("down"));
}

bool tst_NatRelay::startPeer(Peer &peer, const QString &home, const QStringList &arguments)
{
    peer.process = std::make_unique<QProcess>();
    // Standard output is read as the peer's answers. Its error output goes straight to that of the
    // test, where it cannot be mistaken for an answer.
    peer.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The slot outlives this call, so it keeps a pointer to the peer. That stays valid because
    // both peers are members of the test object.
    Peer *p = &peer;
    connect(peer.process.get(), &QProcess::readyReadStandardOutput, this, [p] {
        // Only complete lines are taken; half a line stays in the process buffer until the rest
        // arrives.
        while (p->process->canReadLine())
            p->lines << QString::fromUtf8(p->process->readLine()).trimmed();
    });
    peer.process->start(QStringLiteral("ip"),
                        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_prefix + u'-' + home,
                                    QStringLiteral(ZW_PROGRAM_FOLDER "/../tests/natpeer"), QStringLiteral("--server"),
                                    ServerAddress, QStringLiteral("--port"), QString::number(ChatPort)}
                            + arguments);
    return peer.process->waitForStarted(10000);
}

// Lines that do not match are passed over for good, so the calls must ask in the order the peer
// prints. With ONLINE, RELAYED, ENDE in the list, asking for RELAYED moves seen to 2; asking for
// ONLINE after that would wait until the timeout.
std::optional<QString> tst_NatRelay::nextLine(Peer &peer, const QString &head, int timeoutMs)
{
    std::optional<QString> found;
    QTest::qWaitFor(
        [&] {
            while (peer.seen < peer.lines.size()) {
                const QString line = peer.lines.at(peer.seen++);
                if (line.startsWith(head)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // The list shows whether the line never came or had already been passed over.
    if (!found)
        qWarning() << "no line" << head << "in" << peer.lines;
    return found;
}

QStringList tst_NatRelay::serverLines()
{
    return QString::fromUtf8(m_serverOutput).split(u'\n');
}

// Gives -1 when the status file cannot be read or has no such line, which the caller's "peak > 0"
// turns into a failure.
qint64 tst_NatRelay::serverPeakRss() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_server.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is in KiB: "VmHWM:   51200 kB" loses its first 6 characters, is trimmed to
        // "51200 kB" and gives 51200 * 1024 = 52428800.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The file is hashed straight from the device, so 200 MB need not be held in memory at once.
QByteArray tst_NatRelay::sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

// The same seed gives the same bytes, another seed other bytes from the start on.
// changedFileStartsFromZero() relies on that to change a file but not its size.
bool tst_NatRelay::writeRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(seed);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    // 200000000 bytes take 190 full pieces of 1048576 and a last write of 770560. left then drops
    // below 0, which ends the loop like 0 would.
    for (qint64 left = size; left > 0; left -= piece.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
        if (file.write(piece.constData(), std::min<qint64>(left, piece.size())) <= 0)
            return false;
    }
    return true;
}

void tst_NatRelay::relaysThroughTheServer()
{
    const QString source = m_dir.filePath(QStringLiteral("zufall.bin"));
    QVERIFY(writeRandomFile(source, BigFile, 1));
    command(m_anna, QStringLiteral("offer ") + source);
    // The direct attempts have to fail before this line can come, hence the long wait.
    QVERIFY(nextLine(m_anna, QStringLiteral("RELAYED"), 30000));
    QVERIFY(nextLine(m_bernd, QStringLiteral("RELAYED"), 30000));
    const auto sent = nextLine(m_anna, QStringLiteral("ENDE"));
    const auto received = nextLine(m_bernd, QStringLiteral("ENDE"));
    QVERIFY(sent && received);
    const QString target = QDir(m_inbox).filePath(QStringLiteral("zufall.bin"));
    // After ENDE come 1 for success or 0 for failure, the file bytes moved in this run and the
    // text for the user.
    QCOMPARE(*sent, QStringLiteral("ENDE 1 %1 Die Datei %2 wurde vollständig gesendet!").arg(BigFile).arg(source));
    QCOMPARE(*received, QStringLiteral("ENDE 1 %1 Die Datei %2 wurde vollständig empfangen!").arg(BigFile).arg(target));
    QCOMPARE(sha256(target), sha256(source));
    const QString log = serverLines().join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("Relay gestartet: anna an bernd, 'zufall.bin' (%1)").arg(formatSize(BigFile))),
             qPrintable(log));
    // The server counts everything it passes on, so the 33 bytes of the header are added:
    // 200000033.
    const qint64 stream = BigFile + QByteArray("<begin size=200000000;zufall.bin>").size();
    QVERIFY2(log.contains(QStringLiteral("Relay beendet: anna an bernd, 'zufall.bin' (%1), %2 Bytes übertragen")
                              .arg(formatSize(BigFile))
                              .arg(stream)),
             qPrintable(log));
    const qint64 peak = serverPeakRss();
    // The limit lies far below the 200 MB of the file: a server that collected the stream instead
    // of passing it on would exceed it. The peak covers the whole run, so it can be read after the
    // transfer.
    QVERIFY2(peak > 0 && peak < 60 * 1024 * 1024, QByteArray::number(peak));
    qInfo() << "server memory peak" << peak / 1024 << "KiB";
}

void tst_NatRelay::resumesOnlyTheRest()
{
    const QString source = m_dir.filePath(QStringLiteral("teil.bin"));
    const QString target = QDir(m_inbox).filePath(QStringLiteral("teil.bin"));
    QVERIFY(writeRandomFile(source, CutFile, 2));
    command(m_anna, QStringLiteral("offer ") + source);
    QVERIFY(nextLine(m_bernd, QStringLiteral("RELAYED"), 30000));
    // Waits until more than 15000000 bytes are on disk, so there is a real part to resume from.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(target).size() > CutFile / 4; }, 60000));
    // bernd's link breaks; anna gives up; bernd sees nothing move and ends too.
    QVERIFY(rig(QStringLiteral("cut")));
    command(m_anna, QStringLiteral("cancel"));
    const auto cancelled = nextLine(m_anna, QStringLiteral("ENDE"));
    const auto broken = nextLine(m_bernd, QStringLiteral("ENDE"), 30000);
    QVERIFY(cancelled && broken);
    // How far the sender got before the cut differs from run to run, so only the start and the end
    // of the line are compared.
    QVERIFY2(cancelled->startsWith(QStringLiteral("ENDE 0 "))
                 && cancelled->endsWith(QStringLiteral(" wurde NICHT vollständig gesendet!")),
             qPrintable(*cancelled));
    QVERIFY2(broken->endsWith(QStringLiteral(" wurde NICHT vollständig empfangen!")), qPrintable(*broken));
    QVERIFY(rig(QStringLiteral("mend")));
    // Measured after bernd's ENDE line; before that the file could still grow and the number would
    // not match the one he offers.
    const qint64 held = QFileInfo(target).size();
    QVERIFY(held > 0 && held < CutFile);
    // The broken run has already logged this file name. Only what the server writes after this
    // point may count for the second run.
    const QString serverBefore = QString::fromUtf8(m_serverOutput);

    command(m_anna, QStringLiteral("offer ") + source);
    // Both ends must name the same offset, and it must be the size of the part on disk.
    QCOMPARE(nextLine(m_anna, QStringLiteral("RESUMED"), 30000), QStringLiteral("RESUMED %1").arg(held));
    QCOMPARE(nextLine(m_bernd, QStringLiteral("RESUMED"), 30000), QStringLiteral("RESUMED %1").arg(held));
    const auto sent = nextLine(m_anna, QStringLiteral("ENDE"));
    const auto received = nextLine(m_bernd, QStringLiteral("ENDE"));
    QVERIFY(sent && received);
    // Only the rest travelled, counted at the sender and at the server.
    QCOMPARE(*sent,
             QStringLiteral("ENDE 1 %1 Die Datei %2 wurde vollständig gesendet!").arg(CutFile - held).arg(source));
    QCOMPARE(*received,
             QStringLiteral("ENDE 1 %1 Die Datei %2 wurde vollständig empfangen!").arg(CutFile - held).arg(target));
    QCOMPARE(sha256(target), sha256(source));
    // The header still announces the full size, and the resume request is counted too. With
    // 20000000 bytes held: 40000000 + 12 + 8 + 30 = 40000050.
    const qint64 stream = CutFile - held + QByteArray("<resume at=>").size() + QByteArray::number(held).size()
                          + QByteArray("<begin size=60000000;teil.bin>").size();
    const QString log = QString::fromUtf8(m_serverOutput).mid(serverBefore.size());
    QVERIFY2(log.contains(QStringLiteral("Relay beendet: anna an bernd, 'teil.bin' (%1), %2 Bytes übertragen")
                              .arg(formatSize(CutFile))
                              .arg(stream)),
             qPrintable(log));
}

void tst_NatRelay::changedFileStartsFromZero()
{
    const QString source = m_dir.filePath(QStringLiteral("wechsel.bin"));
    const QString target = QDir(m_inbox).filePath(QStringLiteral("wechsel.bin"));
    QVERIFY(writeRandomFile(source, CutFile, 3));
    command(m_anna, QStringLiteral("offer ") + source);
    QVERIFY(nextLine(m_bernd, QStringLiteral("RELAYED"), 30000));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(target).size() > CutFile / 4; }, 60000));
    QVERIFY(rig(QStringLiteral("cut")));
    command(m_anna, QStringLiteral("cancel"));
    // Both ends must have given up before the link is mended, or the old transfer could go on over
    // it.
    QVERIFY(nextLine(m_anna, QStringLiteral("ENDE 0"), 30000));
    QVERIFY(nextLine(m_bernd, QStringLiteral("ENDE 0"), 30000));
    QVERIFY(rig(QStringLiteral("mend")));
    // Same name, same size, other bytes at the start.
    QVERIFY(writeRandomFile(source, CutFile, 4));
    // nextLine() passes over a RESUMED line without a word while it looks for ENDE. The line
    // counts from before the offer let the loop at the end check what came after it.
    const int annaFrom = m_anna.lines.size();
    const int berndFrom = m_bernd.lines.size();
    command(m_anna, QStringLiteral("offer ") + source);
    const auto sent = nextLine(m_anna, QStringLiteral("ENDE"));
    const auto received = nextLine(m_bernd, QStringLiteral("ENDE"));
    QVERIFY(sent && received);
    // The whole file went again, into a new file beside the old part.
    const QString fresh = QDir(m_inbox).filePath(QStringLiteral("wechsel(1).bin"));
    // The full size as the count of moved bytes shows that nothing of the old part was used.
    QCOMPARE(*sent, QStringLiteral("ENDE 1 %1 Die Datei %2 wurde vollständig gesendet!").arg(CutFile).arg(source));
    QCOMPARE(*received, QStringLiteral("ENDE 1 %1 Die Datei %2 wurde vollständig empfangen!").arg(CutFile).arg(fresh));
    QCOMPARE(sha256(fresh), sha256(source));
    for (const QString &line : m_anna.lines.mid(annaFrom) + m_bernd.lines.mid(berndFrom))
        QVERIFY2(!line.startsWith(QStringLiteral("RESUMED")), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_NatRelay)
#include "tst_natrelay.moc"
