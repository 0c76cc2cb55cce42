// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/history/emoticoncodes.h"
#include "client/history/historyhit.h"
#include "client/history/historyreader.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class HistoryIndexWorker;

/// The full-text index over the history folder, for the history search: a SQLite
/// database in the user's cache folder, built from the history files on a thread of
/// its own and kept up to date with the folder (new, changed and removed files) and
/// with the lines of the open transcript. The history files stay the only truth:
/// the index is made anew whenever it is missing, broken or made for something else,
/// and deleting it loses nothing.
///
/// Every answer comes through a signal on a later turn of the event loop.
class HistoryIndex : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle,     ///< start() not called yet
        Opening,  ///< checking and opening the database
        Building, ///< reading history files; searches see what is read so far
        Ready,
        Unavailable, ///< no index (errorString() says why); searching gives nothing
    };
    Q_ENUM(State)

    /// Most hits a search returns.
    static constexpr int HitLimit = 500;

    /// `indexPath` empty: defaultIndexPath(historyFolder).
    HistoryIndex(const QString &historyFolder, const QString &indexPath, const EmoticonCodes &codes,
                 QObject *parent = nullptr);
    /// Waits for the step the thread is in (a history file at most) and ends it.
    ~HistoryIndex() override;

    /// <user's cache folder>/history-<hash of the folder>.sqlite, one index per
    /// history folder.
    static QString defaultIndexPath(const QString &historyFolder);
    /// Empty when the full-text search is there (Qt SQL's SQLite driver with FTS5),
    /// else the German reason.
    static QString checkFullTextSearch();

    QString historyFolder() const { return m_folder; }
    QString indexPath() const { return m_path; }
    State state() const { return m_state; }
    QString errorString() const { return m_error; }
    /// A German notice per history file the last comparison skipped.
    QStringList skippedNotices() const { return m_skipped; }
    /// Progress of the running build: bytes read of those to read.
    qint64 bytesDone() const { return m_done; }
    qint64 bytesTotal() const { return m_total; }

    /// Opens the index and brings it up to date in the background.
    void start();
    /// Searches (SearchQuery syntax); the answer is searchFinished() with this number.
    quint64 search(const QString &text);
    /// Lines of the open transcript, shown on `day`; found at once, dropped from the
    /// index at the next start (the day's history file holds them then).
    void addLines(const QDate &day, const QList<HistoryLine> &lines);
    /// Deletes the day's history files and their rows; the answer is dayDeleted().
    void deleteDay(const QDate &day);
    /// Compares the folder with the index now (the folder is watched as well).
    void refresh();

signals:
    void stateChanged(HistoryIndex::State state);
    /// The index holds what the folder holds: after the start and after each change
    /// of the folder.
    void synced();
    void progress(qint64 done, qint64 total);
    void skippedNoticesChanged(const QStringList &notices);
    void searchFinished(const HistorySearchResult &result);
    /// Lines were added to the index (a search may find more now).
    void linesAdded(const QDate &day, int count);
    void dayDeleted(const QDate &day, bool ok, const QString &error);

private:
    void setState(State state);

    QString m_folder;
    QString m_path;
    State m_state = State::Idle;
    QString m_error;
    QStringList m_skipped;
    qint64 m_done = 0;
    qint64 m_total = 0;
    quint64 m_lastRequest = 0;
    QThread m_thread;
    HistoryIndexWorker *m_worker;
};
