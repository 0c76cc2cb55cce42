#include "server/eventlog.h"

#include "shared/cp1252.h"
#include "shared/localformats.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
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

QString EventLog::oneLine(const QString &text)
{
    const auto isControl = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f);
    };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString EventLog::formatLine(const QString &text, int kind, const QTime &time)
{
    return prefix(kind) + LocalFormats::time(time) + QStringLiteral("] ") + oneLine(text);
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
