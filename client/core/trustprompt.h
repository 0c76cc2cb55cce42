// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

/// How the client asks the user about a server's certificate: the window shows a
/// dialog, a test answers from a script. Fingerprints as TlsConfig::fingerprint();
/// `server` as the user wrote it, with its port unless it is the chat port.
class TrustPrompt
{
public:
    virtual ~TrustPrompt() = default;
    /// The first encrypted connection to `server`: trust this certificate?
    virtual void askTrust(const QString &server, const QString &fingerprint, std::function<void(bool)> answer) = 0;
    /// The certificate differs from the one trusted before (remembered in
    /// `settingsFile`). `answer(true)` only when the user, warned twice, chose to
    /// trust the new certificate; otherwise the connection is refused.
    virtual void warnChanged(const QString &server, const QString &remembered, const QString &offered,
                             const QString &settingsFile, std::function<void(bool)> answer) = 0;
};
