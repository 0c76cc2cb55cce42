// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

/// A resumed stream between two clients that both can resume: "<resume at=" + the
/// number of bytes the receiver already holds + ">", then the usual header
/// ("<begin size=N;name>", N the whole file) and the file's bytes from that point on.
/// Only a receiver that asked for a resume gets the prefix; a stream without it
/// starts from 0.
namespace ResumeStream {

inline constexpr QByteArrayView Start = "<resume at=";
/// "<resume at=" + at most 19 digits + ">".
constexpr qsizetype MaxLength = 31;

QByteArray prefix(qint64 at);

struct Peek
{
    enum class Status { NeedMore, Resume, Plain, Invalid } status = Status::NeedMore;
    qint64 at = 0;
    /// The prefix's length, for Resume.
    qsizetype length = 0;
};
/// Looks at the stream's first bytes: a complete prefix, none (the header starts
/// at once), or too little to tell.
Peek peek(QByteArrayView head);

/// SHA-256 of the file's first `length` bytes, read in pieces; nothing when the file
/// cannot be read or is shorter.
std::optional<QByteArray> sha256(const QString &path, qint64 length);

} // namespace ResumeStream
