// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/netnsrig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {
// Builds small test networks from Linux namespaces by running the ip and nft tools as child
// processes. A command for a host gets "ip netns exec" and the namespace's name put in front, then
// runHere() starts it, feeds its standard input and keeps the text of a failure in m_error. Hosts
// must exist before they are linked, and links before they are cut, because cut() and restore()
// walk the recorded links and act on both ends. The recorded namespaces drive the cleanup in the
// destructor.
constexpr int CommandTimeoutMs = 20000;
// A cut device gets a table of its own, such as zwcutveth0a, so a host with several links can have
// one restored while the others stay cut.
const QString CutTable = QStringLiteral("zwcut");
} // namespace

QString NetnsRig::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root (CI runs as root)");
    // The sbin folders are searched as well, since a PATH may leave them out.
    for (const char *tool : {"ip", "nft"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
            && QStandardPaths::findExecutable(QLatin1String(tool),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                   .isEmpty())
            return QStringLiteral("%1 is missing (scripts/install-deps.sh installs iproute2 and nftables)")
                .arg(QLatin1String(tool));
    }
    // Goes through the steps of a real test: two hosts, a link, a cut and a restore. The probe
    // shares this process's name prefix, so it fails while another rig here has a host p1 or p2.
    // Its own namespaces go when it leaves scope, whichever return is taken.
    NetnsRig probe;
    if (!probe.addHost(QStringLiteral("p1")) || !probe.addHost(QStringLiteral("p2"))
        || !probe.connect(QStringLiteral("p1"), QStringLiteral("p2")))
        return QStringLiteral("network namespaces cannot be made here: ") + probe.errorString();
    if (!probe.cut(QStringLiteral("p1")) || !probe.restore(QStringLiteral("p1")))
        return QStringLiteral("nftables does not work in a namespace here: ") + probe.errorString();
    return {};
}

// The process id keeps test programs that run at the same time apart. Two rigs in one process
// share the prefix, so their host names must differ.
NetnsRig::NetnsRig() : m_prefix(QStringLiteral("zw%1").arg(QCoreApplication::applicationPid())) {}

// Results are ignored here, so one failed delete does not keep the other namespaces from being
// removed.
NetnsRig::~NetnsRig()
{
    // Deleting a namespace deletes its ends of the veth pairs, and so the pairs.
    for (const QString &name : std::as_const(m_namespaces))
        runHere({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("delete"), name});
}

QString NetnsRig::namespaceName(const QString &host) const
{
    return m_prefix + u'-' + host;
}

// The command line needs at least the program as its first element. Starting and finishing have
// separate limits of 20 s each. Success does not clear m_error, so the text only means something
// right after a call returned false.
bool NetnsRig::runHere(const QStringList &commandLine, const QByteArray &input)
{
    QProcess process;
    // The tools print their complaints on standard error; merging the channels lets readAll()
    // below put them into m_error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(commandLine.first(), commandLine.mid(1));
    if (!process.waitForStarted(CommandTimeoutMs)) {
        m_error = commandLine.join(u' ') + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // Sends end of file once the input is written. Without it, "nft -f -" would go on waiting for
    // more script until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(CommandTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        m_error = commandLine.join(u' ') + QStringLiteral(": took too long");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = commandLine.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

bool NetnsRig::run(const QString &host, const QStringList &commandLine, const QByteArray &input)
{
    return runHere(command(host, commandLine.first(), commandLine.mid(1)), input);
}

QStringList NetnsRig::launcher(const QString &host) const
{
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), namespaceName(host)};
}

QStringList NetnsRig::command(const QString &host, const QString &program, const QStringList &arguments) const
{
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), namespaceName(host),
                       program}
           + arguments;
}

bool NetnsRig::addHost(const QString &host)
{
    const QString name = namespaceName(host);
    if (!runHere({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), name}))
        return false;
    // Noted before the loopback is set up, so the destructor also removes a namespace whose second
    // step failed.
    m_namespaces << name;
    return run(host, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                      QStringLiteral("up")});
}

std::optional<NetnsRig::Link> NetnsRig::connect(const QString &hostA, const QString &hostB)
{
    // One /30 per link: 10.<77 + link / 64>.<(link % 64) * 4>.x, inside the two namespaces only.
    const int link = int(m_links.size());
    // Link 0 gets 10.77.0.x, link 1 gets 10.77.4.x, link 63 gets 10.77.252.x and link 64 goes on
    // with 10.78.0.x. The steps of four match the size of a /30, whose two host addresses are .1
    // and .2.
    const QString network = QStringLiteral("10.%1.%2.").arg(77 + link / 64).arg((link % 64) * 4);
    Link l{hostA, QStringLiteral("veth%1a").arg(link), network + QStringLiteral("1"),
           hostB, QStringLiteral("veth%1b").arg(link), network + QStringLiteral("2")};
    // The pair is made inside host A, and its other end moved to host B, so no
    // device ever appears outside the rig's namespaces.
    if (!run(hostA, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), l.deviceA,
                     QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                     l.deviceB, QStringLiteral("netns"), namespaceName(hostB)}))
        return std::nullopt;
    for (const auto &[host, device, address] :
         {std::tuple{hostA, l.deviceA, l.addressA}, std::tuple{hostB, l.deviceB, l.addressB}}) {
        if (!run(host, {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"),
                        address + QStringLiteral("/30"), QStringLiteral("dev"), device})
            || !run(host, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), device,
                           QStringLiteral("up")}))
            return std::nullopt;
    }
    // Appended only when both ends are configured, so cut() and restore() do not meet a half-made
    // link.
    m_links.append(l);
    return l;
}

bool NetnsRig::cut(const QString &host)
{
    // Dropped on arrival, not on sending: a local drop on output would answer the
    // sender with an error at once, which no pulled cable does.
    for (const Link &l : std::as_const(m_links)) {
        if (l.hostA != host && l.hostB != host)
            continue;
        for (const auto &[end, device] : {std::pair{l.hostA, l.deviceA}, std::pair{l.hostB, l.deviceB}}) {
            // Loaded in the namespace that holds the device: with srv and a joined by link 0,
            // cut("a") makes zwcutveth0a in srv and zwcutveth0b in a. Priority -300 comes before
            // connection tracking at -200, so that does not see the dropped packets either.
            const QByteArray script = QStringLiteral("table inet %1%2 {\n"
                                                     "  chain in { type filter hook prerouting priority -300; "
                                                     "policy accept; iifname \"%2\" drop; }\n"
                                                     "}\n")
                                          .arg(CutTable, device)
                                          .toUtf8();
            if (!run(end, {QStringLiteral("nft"), QStringLiteral("-f"), QStringLiteral("-")}, script))
                return false;
        }
    }
    return true;
}

// Deletes the whole tables that cut() made. nft refuses to delete a table that is not there, so
// restoring a link that is not cut returns false.
bool NetnsRig::restore(const QString &host)
{
    for (const Link &l : std::as_const(m_links)) {
        if (l.hostA != host && l.hostB != host)
            continue;
        for (const auto &[end, device] : {std::pair{l.hostA, l.deviceA}, std::pair{l.hostB, l.deviceB}}) {
            if (!run(end, {QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"),
                           QStringLiteral("inet"), CutTable + device}))
                return false;
        }
    }
    return true;
}
