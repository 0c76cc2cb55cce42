// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/logjournal.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>
#include <QTime>

#include <functional>
#include <vector>

/// The server's event log: every line since start, written to
/// ServerLogs/ServerLog_<stamp>.txt at the end and, once openJournal() ran, to the
/// journal as it is logged. An echo the program installs gets each line the moment it
/// is logged (the server prints it to standard output, so a headless one can be watched).
///
/// The lines are kept as the file's bytes (Windows-1252, CR LF after each) in one
/// block with an index of line ends: about 70 bytes a line, a few MB per 100 000.
/// As a list model it is what the console's log list shows, one row per line. Rows
/// are announced once per turn of the event loop, all lines logged in that turn in
/// one insertion, so a burst of lines costs a view one update, not one per line.
class EventLog : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { Information = 0, Server = 1, Error = 2 };
    /// Gets every line, as the log shows it, the moment it is logged.
    using LineEcho = std::function<void(const QString &line)>;

    explicit EventLog(QObject *parent = nullptr);

    /// Appends "<prefix><time>] <text>"; a value outside the three kinds adds nothing.
    void addLogLine(const QString &text, Kind kind);
    /// Every line logged so far (decoded, for tests and tools: linear in the log).
    QStringList lines() const;
    qsizetype lineCount() const { return qsizetype(m_lineEnds.size()); }
    QString line(qsizetype index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /// Announces the lines logged since the last announcement as rows now.
    void announceRows();

    /// Without one (the default) a line goes only to the list, the journal and the file.
    void setLineEcho(LineEcho echo) { m_echo = std::move(echo); }

    /// Starts the journal in <folder>/ServerLogs (lines logged before go to it too).
    /// Returns the name under which a journal left by a killed run was kept, or an
    /// empty text.
    QString openJournal(const QString &folder);
    bool hasJournal() const { return m_journal.isOpen(); }

    /// "[Information ", "[Server " or "[FEHLER ", or an empty text for other kinds.
    static QString prefix(Kind kind);
    /// `text` with every control character written as "\xNN": names and messages
    /// come from the network, and a line break in them would start a forged line in
    /// the file, a terminal escape would drive the watching terminal.
    static QString oneLine(const QString &text);
    /// The line as it would be logged at `time`, always a single line.
    static QString formatLine(const QString &text, Kind kind, const QTime &time);
    /// The locale's date and time with / \ : * ? " < > | replaced by ".".
    static QString logFileStamp(const QDateTime &when);

    /// Writes every line, CR LF after each, in Windows-1252 to
    /// <folder>/ServerLogs/ServerLog_<stamp>.txt, then logs the closing line: the
    /// list gets it as information, the file as a server line. Removes the journal
    /// once the file is complete. Returns the file's path, or an empty text when the
    /// file could not be written (the closing line is logged all the same, and the
    /// journal stays for the next start).
    QString writeLogFile(const QString &folder, const QDateTime &when);

private:
    QByteArray m_text;                 // the lines as the file gets them
    std::vector<qsizetype> m_lineEnds; // end of each line's CR LF in m_text
    int m_announcedRows = 0;
    bool m_announcePending = false;
    LineEcho m_echo;
    LogJournal m_journal;
};
