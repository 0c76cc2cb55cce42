#pragma once

#include <QString>

#include <functional>

class QSettings;
class TrustPrompt;

/// Trust on first use for the servers' self-signed certificates: the user confirms
/// a server's fingerprint once, it is remembered per address in the settings group
/// "TLS", and from then on only that certificate is accepted from that address.
class ServerTrust
{
public:
    enum class Verdict { Trusted, Declined, Changed };

    static QString settingsGroup() { return QStringLiteral("TLS"); }

    /// Without a prompt, a server not yet known is declined.
    void setPrompt(TrustPrompt *prompt) { m_prompt = prompt; }

    /// Decides on the certificate `fingerprint` offered by `address`; asks the
    /// prompt the first time, warns through it when the certificate changed (and
    /// answers once the warning was read). `done` may run at once or later.
    void check(const QString &address, const QString &fingerprint, std::function<void(Verdict)> done);

    /// The fingerprint trusted for `address`; empty when none is.
    static QString remembered(QSettings &store, const QString &address);
    static void remember(QSettings &store, const QString &address, const QString &fingerprint);

private:
    TrustPrompt *m_prompt = nullptr;
};
