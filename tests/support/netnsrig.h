// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test hosts in network namespaces that the test makes and removes itself, joined by
// veth pairs with addresses in 10.x inside those namespaces only, and links cut
// without a close by an nftables drop. Root only: unavailableReason() says why
// not, for a QSKIP.
//
//     NetnsRig rig;                                   // names begin with "zw<pid>"
//     rig.addHost("srv"); rig.addHost("a");
//     const auto link = rig.connect("srv", "a");      // srv 10.<n>.<m>.1, a ….2
//     process.start(rig.command("a", program, args)); // a program inside host a
//     rig.cut("a"); … rig.restore("a");               // every packet of a dropped
//     rig.run("srv", {"nft", "-f", "-"}, script);     // anything else, e.g. a NAT
//
// Everything the rig made goes in its destructor, also after a failed check.
#include <QString>
#include <QList>
#include <QStringList>

#include <optional>

class NetnsRig
{
public:
    /// The two ends of a link and their addresses (prefix length 30).
    struct Link
    {
        QString hostA, deviceA, addressA;
        QString hostB, deviceB, addressB;
    };

    /// Empty when the rig can run here; otherwise why not (not root, no ip or nft,
    /// namespaces not allowed).
    static QString unavailableReason();

    NetnsRig();
    ~NetnsRig();
    NetnsRig(const NetnsRig &) = delete;
    NetnsRig &operator=(const NetnsRig &) = delete;

    /// A namespace for `host` with its loopback up; false (errorString()) on failure.
    bool addHost(const QString &host);
    /// A veth pair between two hosts, one 10.x/30 network per link.
    std::optional<Link> connect(const QString &hostA, const QString &hostB);
    /// Every link of `host` drops what arrives over it, at both of its ends (before
    /// routing, so forwarded packets too): the senders get no error, the connections
    /// stay open on both sides and hear nothing, as when a cable is pulled.
    bool cut(const QString &host);
    /// Lets the packets of `host`'s links pass again.
    bool restore(const QString &host);

    /// The namespace's name for `host`.
    QString namespaceName(const QString &host) const;
    /// Program and arguments that run `program` inside `host` (for QProcess::start:
    /// the first element is the program, the rest its arguments).
    QStringList command(const QString &host, const QString &program, const QStringList &arguments = {}) const;
    /// The part of command() before the program: "ip netns exec NAME".
    QStringList launcher(const QString &host) const;
    /// Runs a command inside `host` to its end (at most 20 s), standard input from
    /// `input`; false when it failed (its output in errorString()).
    bool run(const QString &host, const QStringList &commandLine, const QByteArray &input = {});
    QString errorString() const { return m_error; }

private:
    bool runHere(const QStringList &commandLine, const QByteArray &input = {});

    QString m_prefix;
    QStringList m_namespaces;
    QList<Link> m_links;
    QString m_error;
};
