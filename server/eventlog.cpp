// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/eventlog.h"

#include "shared/cp1252.h"
#include "shared/files.h"
#include "shared/localformats.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace {
// Keeps the log as one growing byte block and serves views, the journal and the final log file
// from it. A new line is formatted, encoded, appended and indexed by its end offset, then handed
// to the journal and the echo at once. Views learn of it later through a queued announceRows(), so
// the announced row count can lag behind the stored lines. writeLogFile() saves the block and
// gives up the journal only after the size on disk has been checked.
constexpr QByteArrayView LineEnd = "\r\n";
}

EventLog::EventLog(QObject *parent) : QAbstractListModel(parent) {}

int EventLog::rowCount(const QModelIndex &parent) const
{
    // A model's row count may change only between beginInsertRows() and endInsertRows(), so this
    // is the announced number, not lineCount().
    return parent.isValid() ? 0 : m_announcedRows;
}

QVariant EventLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_announcedRows || role != Qt::DisplayRole)
        return QVariant();
    return line(index.row());
}

QString EventLog::line(qsizetype index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    const qsizetype begin = index == 0 ? 0 : m_lineEnds[size_t(index - 1)];
    const qsizetype end = m_lineEnds[size_t(index)] - LineEnd.size();
    return Cp1252::decode(QByteArrayView(m_text).sliced(begin, end - begin));
}

QStringList EventLog::lines() const
{
    QStringList all;
    all.reserve(lineCount());
    for (qsizetype i = 0; i < lineCount(); ++i)
        all.append(line(i));
    return all;
}

QString EventLog::prefix(Kind kind)
{
    switch (kind) {
    case Kind::Information:
        return QStringLiteral("[Information ");
    case Kind::Server:
        return QStringLiteral("[Server ");
    case Kind::Error:
        return QStringLiteral("[FEHLER ");
    }
    return QString();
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
        // Two hex digits, padded with a zero: a line feed becomes \x0a.
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString EventLog::formatLine(const QString &text, Kind kind, const QTime &time)
{
    return prefix(kind) + LocalFormats::time(time) + QStringLiteral("] ") + oneLine(text);
}

void EventLog::addLogLine(const QString &text, Kind kind)
{
    if (prefix(kind).isEmpty())
        return;
    const QString line = formatLine(text, kind, QTime::currentTime());
    const qsizetype begin = m_text.size();
    m_text += Cp1252::encode(line);
    m_text += LineEnd;
    m_lineEnds.push_back(m_text.size());
    m_journal.append(QByteArrayView(m_text).sliced(begin));
    if (m_echo)
        m_echo(line);
    // The flag limits a burst to one queued call.
    if (!m_announcePending) {
        m_announcePending = true;
        QMetaObject::invokeMethod(this, &EventLog::announceRows, Qt::QueuedConnection);
    }
}

void EventLog::announceRows()
{
    // Cleared first, so a line logged while views react to the insertion queues a new
    // announcement.
    m_announcePending = false;
    // A view's row numbers are int: past that the lines still reach file and journal.
    const int rows = int(std::min<qsizetype>(lineCount(), std::numeric_limits<int>::max()));
    if (rows == m_announcedRows)
        return;
    // The last row is inclusive: going from 10 rows to 13 inserts rows 10 to 12.
    beginInsertRows(QModelIndex(), m_announcedRows, rows - 1);
    m_announcedRows = rows;
    endInsertRows();
}

QString EventLog::openJournal(const QString &folder)
{
    const QString kept = m_journal.open(folder);
    // Catches up on the lines logged so far; addLogLine() appends the later ones singly.
    m_journal.append(m_text);
    return kept;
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
    // Two runs that end in one second keep both logs: the later one gets a number.
    const QString base = QDir(folder).filePath(QStringLiteral("ServerLogs/ServerLog_") + logFileStamp(when));
    QString path = base + QStringLiteral(".txt");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral("_%1.txt").arg(n);
    // The file's copy of the closing line is a server line; the list's, information.
    const QByteArray closing =
        Cp1252::encode(formatLine(ClosingText, Kind::Server, QTime::currentTime())) + LineEnd.toByteArray();
    // Measured before the list's closing line is added, because the file gets its own version of
    // that line instead.
    const qsizetype linesBefore = m_text.size();
    addLogLine(ClosingText, Kind::Information);

    QSaveFile file(path);
    // Taken after addLogLine(), which may move the buffer of m_text and would leave an earlier
    // view dangling.
    const QByteArrayView lines = QByteArrayView(m_text).first(linesBefore);
    // The permissions come before the first byte. QSaveFile writes to a temporary file, so giving
    // up here leaves nothing under the final name.
    if (!file.open(QIODevice::WriteOnly) || !makeOwnerOnly(file)
        || file.write(lines.data(), lines.size()) != lines.size() || file.write(closing) != closing.size()) {
        file.cancelWriting();
        return QString();
    }
    if (!file.commit())
        return QString();
    // What is on disk counts: a full disk must cost the journal never, the log file
    // at worst. A cut file goes; the journal then stays for the next start.
    if (QFileInfo(path).size() != lines.size() + closing.size()) {
        QFile::remove(path);
        return QString();
    }
    // Last step on purpose: each failure above returns with the journal still in place.
    m_journal.remove();
    return path;
}
