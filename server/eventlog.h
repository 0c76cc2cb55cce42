#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QTime>

/// The server's event log: every line since start, kept in memory, written to
/// ServerLogs/ServerLog_<stamp>.txt at the end. Each line is also printed to
/// standard output the moment it is logged, so a headless server can be watched.
/// As a list model it is what the console's log list shows, one row per line.
class EventLog : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Kind { Information = 0, Server = 1, Error = 2 };

    explicit EventLog(QObject *parent = nullptr);

    /// Appends "<prefix><time>] <text>"; any kind but the three adds nothing.
    void addLogLine(const QString &text, int kind);
    const QStringList &lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setEchoToStandardOutput(bool echo) { m_echo = echo; }

    /// "[Information ", "[Server " or "[FEHLER ", or an empty text for other kinds.
    static QString prefix(int kind);
    /// `text` with every control character written as "\xNN": names and messages
    /// come from the network, and a line break in them would start a forged line in
    /// the file, a terminal escape would drive the watching terminal.
    static QString oneLine(const QString &text);
    /// The line as it would be logged at `time`, always a single line.
    static QString formatLine(const QString &text, int kind, const QTime &time);
    /// The locale's date and time with / \ : * ? " < > | replaced by ".".
    static QString logFileStamp(const QDateTime &when);

    /// Writes every line, CR LF after each, in Windows-1252 to
    /// <folder>/ServerLogs/ServerLog_<stamp>.txt, then logs the closing line: the
    /// list gets it as information, the file as a server line. Returns the file's
    /// path, or an empty text when the file could not be written (the closing line
    /// is logged all the same).
    QString writeLogFile(const QString &folder, const QDateTime &when);

signals:
    void lineAdded(const QString &line);

private:
    QStringList m_lines;
    bool m_echo = true;
};
