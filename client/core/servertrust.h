// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QSettings;
class TrustPrompt;

/// Trust on first use for the servers' self-signed certificates: the user confirms
/// a server's fingerprint once, it is remembered per host (address or name) and
/// port in the settings group "TLS", and from then on only that certificate is
/// accepted there, unless the user knowingly trusts a new one.
///
/// Keys: the host in lower case for the chat port (the form entries always had),
/// "host:port" for any other port, an IPv6 address in brackets ("[::1]:8181").
class ServerTrust
{
public:
    enum class Verdict { Trusted, Declined, Changed };

    /// One remembered server: its key as written in the settings, and the fingerprint.
    struct Entry
    {
        QString server;
        QString fingerprint;
    };

    static QString settingsGroup() { return QStringLiteral("TLS"); }

    /// Without a prompt, a server not yet known is declined.
    void setPrompt(TrustPrompt *prompt) { m_prompt = prompt; }

    /// Decides on the certificate `fingerprint` offered by `host` on `port`; asks the
    /// prompt the first time, warns through it when the certificate changed (the
    /// user may then trust the new one). `done` may run at once or later.
    void check(const QString &host, quint16 port, const QString &fingerprint, std::function<void(Verdict)> done);

    /// The key a server is remembered under.
    static QString serverKey(const QString &host, quint16 port);
    /// The fingerprint trusted for `host` on `port`; empty when none is.
    static QString remembered(QSettings &store, const QString &host, quint16 port);
    static void remember(QSettings &store, const QString &host, quint16 port, const QString &fingerprint);

    /// Every remembered server, sorted by key.
    static QList<Entry> entries(QSettings &store);
    /// Forgets the server under `serverKey` (as entries() gives it); false when there was none.
    static bool forget(QSettings &store, const QString &serverKey);

private:
    TrustPrompt *m_prompt = nullptr;
};
