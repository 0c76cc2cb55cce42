// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The server's messages as the dispatcher hands them to the features: fields by
// name, flags as bool, answers as enums. Only the dispatcher reads fields by position.

/// The answer to "login": "accept" or "deny" (any other word is dropped).
enum class LoginAnswer { Accepted, Denied };

/// The answer to a file offer: "true", "false" or "alreadyreceiving"; any other word
/// is Other (answered by nothing but the alert).
enum class FileReply { Accepted, Refused, AlreadyReceiving, Other };

/// "file": somebody offers this client a file.
struct FileOffer
{
    QString sender;
    QString fileName;
    QString sizeText;
    /// The sender's address as the server saw it.
    QString address;
    bool isAdmin = false;
};

/// "fileb": the server has passed this client's offer on.
struct FileOfferEcho
{
    QString recipient;
    QString fileName;
    QString sizeText;
};

/// "acceptfile": the partner answered this client's offer.
struct FileAnswer
{
    QString user;
    FileReply reply = FileReply::Other;
    /// The partner's address as the server saw it.
    QString address;
    bool isAdmin = false;
};

/// "acceptfileb": the server has passed this client's answer on.
struct FileAnswerEcho
{
    QString sender;
    FileReply reply = FileReply::Other;
};

/// "peerfeatures": the sender of the offer that follows can do these besides the
/// plain protocol, and so can this client.
struct PeerFeatures
{
    QString user;
    bool relay = false;
    bool resume = false;
};

/// "relay": where the stream of the accepted offer with `partner` goes through the
/// server when no direct path is found.
struct RelayTicket
{
    QString partner;
    QString token;
    quint16 port = 0;
    /// The relay connection must be TLS (the chat connection is).
    bool tls = false;
};

/// "resume": the receiver of this client's offer holds the first `held` bytes of a
/// file of `size` bytes whose SHA-256 is `sha256` (hex).
struct ResumeRequest
{
    QString user;
    qint64 held = 0;
    qint64 size = 0;
    QString sha256;
};
