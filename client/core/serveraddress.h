// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

/// What the login dialog's server field may hold, checked and put in one form:
/// an IPv4 address ("10.0.0.5", leading zeros allowed as before), an IPv6 address
/// with or without brackets ("::1", "[::1]"), "localhost", or a host name (letters,
/// digits, "-" and "." as RFC 1123 allows; international names in their ACE form).
/// Blanks at both ends are ignored. An optional ":port" (1..65535) may follow, for
/// an IPv6 address only inside brackets ("[::1]:8181"), since "::1:8181" is itself
/// an address.
struct ServerAddress
{
    enum class Kind { IPv4, IPv6, LocalHost, HostName };

    Kind kind = Kind::IPv4;
    /// IPv4 in plain dotted decimal, IPv6 as QHostAddress writes it (no brackets),
    /// "localhost" and host names in lower case, international ones as "xn--…".
    QString host;
    /// 0 when the field named none.
    quint16 port = 0;

    /// Longest host name DNS carries, and longest label in it.
    static constexpr int MaxNameLength = 253;
    static constexpr int MaxLabelLength = 63;

    /// The field's text checked; nothing when it is none of the forms above.
    static std::optional<ServerAddress> parse(const QString &text);

    /// A host name that must be looked up before it can be reached.
    bool needsLookup() const { return kind == Kind::HostName; }

    /// How the host and port are written together: "host" for `defaultPort`, else
    /// "host:port", an IPv6 address in brackets ("[::1]:8181").
    static QString joined(const QString &host, quint16 port, quint16 defaultPort);
};
