// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logjournal.h"

#include "server/eventlog.h"

#include <QDir>
#include <QFileInfo>

QString LogJournal::open(const QString &folder)
{
    QDir(folder).mkdir(QStringLiteral("ServerLogs")); // an existing folder is fine
    const QString path = QDir(folder).filePath(QStringLiteral("ServerLogs/") + fileName());
    const QString kept = QFileInfo::exists(path) ? keepAbandoned(folder, path) : QString();
    if (QFileInfo::exists(path)) // could not be kept: never overwrite it
        return kept;
    m_file.setFileName(path);
    // Unbuffered: every append is one write to the operating system.
    // The log names users and addresses: for the server's user only.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        m_file.setFileName(QString());
    return kept;
}

QString LogJournal::keepAbandoned(const QString &folder, const QString &journalPath)
{
    const QFileInfo journal(journalPath);
    if (journal.size() == 0) { // a run that ended before its first line lost nothing
        QFile::remove(journalPath);
        return QString();
    }
    // The last write is the last line's time; two runs ending in one second get a number.
    const QString base =
        QStringLiteral("ServerLog_") + EventLog::logFileStamp(journal.lastModified()) + QStringLiteral("_abgebrochen");
    QString name = base + QStringLiteral(".txt");
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(QStringLiteral("ServerLogs/") + name)); ++n)
        name = base + QStringLiteral("_%1.txt").arg(n);
    if (!QFile::rename(journalPath, QDir(folder).filePath(QStringLiteral("ServerLogs/") + name)))
        return QString();
    return name;
}

void LogJournal::append(QByteArrayView bytes)
{
    if (m_file.isOpen())
        m_file.write(bytes.data(), bytes.size()); // a full disk costs the journal, never the running server
}

void LogJournal::remove()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    m_file.remove();
    m_file.setFileName(QString());
}
