#pragma once

#include <QString>

#include <functional>

/// How the client asks the user about a server's certificate: the window shows a
/// dialog, a test answers from a script. Fingerprints as TlsConfig::fingerprint().
class TrustPrompt
{
public:
    virtual ~TrustPrompt() = default;
    /// The first encrypted connection to `address`: trust this certificate?
    virtual void askTrust(const QString &address, const QString &fingerprint, std::function<void(bool)> answer) = 0;
    /// The certificate differs from the one trusted before; the connection is
    /// refused once the user has read this (`read` runs then).
    virtual void warnChanged(const QString &address, const QString &remembered, const QString &offered,
                             std::function<void()> read) = 0;
};
