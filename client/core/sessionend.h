// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Why the chat session went back offline, as the reconnection decides on it.
enum class SessionEnd {
    NoConnection,       ///< no connection within the connect watch, or a socket error
    LoginRefused,       ///< the server answered the login with "deny"
    NoLoginAnswer,      ///< the login answer did not come in time
    Disconnected,       ///< the connection ended while online
    Overflow,           ///< the server sent more than the receive buffer holds
    NoTls,              ///< the server does not speak TLS
    TrustDeclined,      ///< the user did not trust the server's certificate
    CertificateChanged, ///< the server's certificate differs from the trusted one
    TakenOver,          ///< a newer login of the same user took this connection over
    LoggedOut,          ///< the user logged out
};
