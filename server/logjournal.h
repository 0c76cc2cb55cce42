// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

/// The event log's copy on disk while the server runs: every line goes to
/// ServerLogs/ServerLog_laufend.journal the moment it is logged, in the bytes the
/// final log file gets. A normal end writes the final file and removes the journal;
/// after a crash or kill the next start finds it and keeps it as
/// ServerLog_<stamp>_abgebrochen.txt, so no logged line is lost.
class LogJournal
{
public:
    static QString fileName() { return QStringLiteral("ServerLog_laufend.journal"); }

    /// Turns a journal left in <folder>/ServerLogs by an earlier run into
    /// "ServerLog_<stamp>_abgebrochen.txt" (the stamp of its last write) and starts a
    /// new one. Returns the kept file's name, or an empty text when there was none.
    /// Failures leave the server without a journal; isOpen() tells.
    QString open(const QString &folder);
    bool isOpen() const { return m_file.isOpen(); }
    /// Handed to the operating system at once, so a killed process loses nothing.
    void append(QByteArrayView bytes);
    /// Closes and deletes the journal, after the final log file was written.
    void remove();

private:
    static QString keepAbandoned(const QString &folder, const QString &journalPath);

    QFile m_file;
};
