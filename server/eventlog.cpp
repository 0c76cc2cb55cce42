#include "server/eventlog.h"

#include "shared/cp1252.h"
#include "shared/localformats.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

EventLog::EventLog(QObject *parent) : QAbstractListModel(parent) {}

int EventLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant EventLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || role != Qt::DisplayRole)
        return QVariant();
    return m_lines.at(index.row());
}

QString EventLog::prefix(int kind)
{
    switch (kind) {
    case Information:
        return QStringLiteral("[Information ");
    case Server:
        return QStringLiteral("[Server ");
    case Error:
        return QStringLiteral("[FEHLER ");
    default:
        return QString();
    }
}

QString EventLog::formatLine(const QString &text, int kind, const QTime &time)
{
    return prefix(kind) + LocalFormats::time(time) + QStringLiteral("] ") + text;
}

void EventLog::addLogLine(const QString &text, int kind)
{
    if (prefix(kind).isEmpty())
        return;
    const QString line = formatLine(text, kind, QTime::currentTime());
    const int row = int(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
    if (m_echo) {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
    emit lineAdded(line);
}

QString EventLog::logFileStamp(const QDateTime &when)
{
    QString stamp = LocalFormats::date(when.date()) + u' ' + LocalFormats::time(when.time());
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        stamp.replace(c, u'.');
    return stamp;
}

QString EventLog::writeLogFile(const QString &folder, const QDateTime &when)
{
    static const QString ClosingText = QStringLiteral("Schließe Server-Log");
    QDir(folder).mkdir(QStringLiteral("ServerLogs")); // an existing folder is fine
    const QString path = QDir(folder).filePath(QStringLiteral("ServerLogs/ServerLog_")
                                               + logFileStamp(when) + QStringLiteral(".txt"));
    QByteArray bytes;
    for (const QString &line : std::as_const(m_lines))
        bytes += Cp1252::encode(line) + "\r\n";

    addLogLine(ClosingText, Information);
    bytes += Cp1252::encode(formatLine(ClosingText, Server, QTime::currentTime())) + "\r\n";

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return QString();
    }
    return file.commit() ? path : QString();
}
