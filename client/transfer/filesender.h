// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;

/// The sending end of the data stream: the header, then the file's bytes in order.
/// It keeps the connection busy: whenever less than about 256 KiB wait unsent in the
/// device it reads the next piece of the file and hands it over, so the stream is
/// the same as one small block at a time, only faster. Progress is reported at most
/// ten times a second, and once more at the end.
class FileSender : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 PieceSize = 64 * 1024;
    static constexpr qint64 MaxUnsent = 256 * 1024;
    static constexpr int ProgressIntervalMs = 100;

    FileSender(QIODevice *device, const QString &path, QObject *parent = nullptr);

    /// Before start(): the stream continues a receiver's partial file from this byte
    /// (the resume prefix goes first); 0, the default, sends the whole file.
    void setResumeOffset(qint64 offset) { m_resumeOffset = offset; }
    qint64 resumeOffset() const { return m_resumeOffset; }

    /// Opens the file and sends the header; false when the file cannot be read (the
    /// transfer then fails).
    bool start();
    /// No more pieces are handed over; what the device holds already is its business.
    void cancel();

    QString fileName() const;
    qint64 size() const { return m_size; }
    qint64 bytesSent() const { return m_bytesSent; }
    bool isDone() const { return m_done; }

signals:
    void progress(qint64 bytesSent, qint64 size);
    /// Every byte was handed to the operating system.
    void finished();
    /// Reading the file or writing to the device failed.
    void failed();

private:
    void pump();
    void reportProgress(bool force);

    QPointer<QIODevice> m_device;
    QFile m_file;
    QString m_path;
    qint64 m_size = 0;
    qint64 m_bytesSent = 0;
    qint64 m_resumeOffset = 0;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_done = false;
    QElapsedTimer m_sinceProgress;
};
