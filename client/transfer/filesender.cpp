// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filesender.h"

#include "client/core/clienthelpers.h"
#include "client/transfer/resumestream.h"
#include "client/transfer/streamheader.h"

#include <QIODevice>
#include <QSslSocket>

namespace {

/// What waits to go out: over TLS also the encrypted bytes not yet sent, which
/// bytesToWrite() leaves out.
qint64 unsent(const QIODevice *device)
{
    // The cast gives null for a device without TLS, which then counts its plain bytes alone.
    const auto *tls = qobject_cast<const QSslSocket *>(device);
    return device->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

} // namespace

FileSender::FileSender(QIODevice *device, const QString &path, QObject *parent)
    : QObject(parent), m_device(device), m_path(path)
{
    connect(device, &QIODevice::bytesWritten, this, &FileSender::pump);
    // Over TLS the last encrypted bytes can leave after the last bytesWritten(). Without this
    // second signal pump() might not run again to see that nothing is left.
    if (auto *tls = qobject_cast<QSslSocket *>(device))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &FileSender::pump);
}

QString FileSender::fileName() const
{
    return ClientHelpers::fileNamePart(m_path);
}

bool FileSender::start()
{
    m_file.setFileName(m_path);
    if (!m_device || !m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    m_started = true;
    // The header names the whole size even when resuming; only the prefix tells where the bytes
    // begin.
    QByteArray header = StreamHeader::build(m_size, fileName());
    if (m_resumeOffset > 0) {
        if (m_resumeOffset >= m_size || !m_file.seek(m_resumeOffset))
            return false;
        header.prepend(ResumeStream::prefix(m_resumeOffset));
        // Counting starts at the offset: with 400 of 1000 bytes held, pump() sends 600 and
        // progress begins at 400.
        m_bytesSent = m_resumeOffset;
    }
    if (m_device->write(header) != header.size())
        return false;
    m_sinceProgress.start();
    pump();
    return true;
}

void FileSender::cancel()
{
    m_cancelled = true;
    m_file.close();
}

void FileSender::pump()
{
    if (!m_started || m_cancelled || m_done || !m_device)
        return;
    // The limit is tested before each piece, so the backlog may pass 256 KiB by up to one piece.
    // The signals connected in the constructor call pump() again as it drains.
    while (m_bytesSent < m_size && unsent(m_device) < MaxUnsent) {
        const QByteArray piece = m_file.read(std::min(PieceSize, m_size - m_bytesSent));
        if (piece.isEmpty() || m_device->write(piece) != piece.size()) {
            // A file that shrank or cannot be read, or a device that refuses data.
            m_cancelled = true;
            m_file.close();
            emit failed();
            return;
        }
        m_bytesSent += piece.size();
    }
    reportProgress(false);
    if (m_bytesSent == m_size && unsent(m_device) == 0) {
        // Set before the signals go out, so a later pump() returns at once and finished() is
        // emitted once.
        m_done = true;
        m_file.close();
        reportProgress(true);
        emit finished();
    }
}

void FileSender::reportProgress(bool force)
{
    if (!force && m_sinceProgress.elapsed() < ProgressIntervalMs)
        return;
    m_sinceProgress.restart();
    emit progress(m_bytesSent, m_size);
}
