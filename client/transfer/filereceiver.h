// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/transfer/streamheader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

/// The receiving end of the data stream, without the socket: takes the bytes as they
/// arrive, reads the header, creates the target file exclusively in the folder and
/// writes at most the announced number of bytes. The transfer is complete exactly
/// when that many were written; anything beyond is dropped. A bad header, a file
/// that cannot be created or a failed write ends it as not complete; what was
/// written stays on disk. A header whose size is not the one the user accepted, or
/// a size the folder has no room for, ends it before any file is made.
class FileReceiver
{
public:
    enum class Status { WaitingForHeader, Receiving, Complete, Failed };

    explicit FileReceiver(const QString &folder);

    /// The size text of the accepted offer ("5 Byte"): the header's size must give
    /// the same text when formatted alike. Empty: no offer to hold it to.
    void setAcceptedSizeText(const QString &sizeText) { m_acceptedSizeText = sizeText; }
    /// Before the first bytes: this client asked to continue the partial file at
    /// `path`, which holds `held` bytes. A stream that starts with the resume prefix
    /// for exactly that length appends to it; one without the prefix is a whole file
    /// as usual.
    void expectResume(const QString &path, qint64 held);
    /// The stream continued the partial file from this byte (0: a whole file).
    qint64 resumedAt() const { return m_resumedAt; }

    Status feed(QByteArrayView bytes);
    /// Closes the file (at the end, complete or not).
    void close();

    Status status() const { return m_status; }
    bool isFinished() const { return m_status == Status::Complete || m_status == Status::Failed; }
    /// The folder until the file exists, then the file's full path.
    QString filePath() const { return m_filePath; }
    /// -1 until the header is in.
    qint64 expectedSize() const { return m_expectedSize; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    /// Why the transfer failed, in German, when the receiver knows more than "not
    /// complete" (a size other than the accepted one, too little room); else empty.
    QString failureText() const { return m_failureText; }

private:
    void start();
    /// The resume prefix, when one may come; false while it is not yet decided.
    bool takePrefix(QByteArrayView &bytes);
    void write(QByteArrayView bytes);

    Status m_status = Status::WaitingForHeader;
    StreamHeader::Parser m_parser;
    QFile m_file;
    QString m_folder;
    QString m_filePath;
    QString m_acceptedSizeText;
    QString m_failureText;
    qint64 m_expectedSize = -1;
    qint64 m_bytesReceived = 0;
    QString m_resumePath;
    qint64 m_resumeHeld = 0;
    qint64 m_resumedAt = 0;
    bool m_prefixDecided = true;
    QByteArray m_head;
};
