// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/history/emoticoncodes.h"
#include "client/history/historyhit.h"
#include "client/history/historyreader.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QFileSystemWatcher;
class QSqlDatabase;
class QTimer;

/// The search index's own thread: the SQLite database with its full-text table, the
/// reading of the history files and the searches. HistoryIndex owns it and calls it
/// only through queued calls; it answers through its signals. Long work (the first
/// build) runs in short steps, so a search waits at most one step.
///
/// Rows: one per history line, with the rowid (julian day << 32 | slot << 24 | paragraph),
/// so the newest lines come first in rowid order and a file's rows are one range. The
/// slot tells apart the files of one day (several date formats); slot 255 holds the
/// lines of the open transcript that no file holds yet, which are dropped at every
/// start, as the saved day's file then holds them.
class HistoryIndexWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr int LiveSlot = 255;
    static constexpr int MaxBlock = (1 << 24) - 1;
    /// Changing the rows' form makes every older index be built anew.
    static constexpr int SchemaVersion = 2;

    HistoryIndexWorker(const QString &historyFolder, const QString &indexPath, const EmoticonCodes &codes,
                       const QString &dateFormat);
    ~HistoryIndexWorker() override;

    /// Empty when Qt SQL's SQLite driver is there and its SQLite has the full-text
    /// search with the accent-folding tokenizer; else the German reason. Any thread.
    static QString fullTextSearchProblem();

    // Each runs on the worker's thread.
    /// Checks the full-text search, opens the index (made anew when missing, broken or
    /// of another kind) and brings it up to date with the folder.
    void open();
    /// Compares the folder with the index and reads what changed.
    void sync();
    void search(quint64 request, const QString &text, int limit);
    /// Lines of the open transcript, on `day`.
    void addLines(const QDate &day, const QList<HistoryLine> &lines);
    /// Removes the day's history files and their rows.
    void deleteDay(const QDate &day);
    /// Ends the database connection; nothing runs after it.
    void shutDown();

signals:
    /// Once, after open(): false with a German reason when there is no index.
    void opened(bool ok, const QString &error);
    /// A sync found history files to read.
    void buildingStarted();
    /// A sync ended: the index holds what the folder holds.
    void synced();
    /// Bytes of history files read of those to read in this sync.
    void progress(qint64 done, qint64 total);
    /// After each sync: a German notice per file that was skipped.
    void skippedFiles(const QStringList &notices);
    void searchFinished(const HistorySearchResult &result);
    void linesAdded(const QDate &day, int count);
    void dayDeleted(const QDate &day, bool ok, const QString &error);

private:
    struct FileRow
    {
        QString name;
        qint64 day = 0;
        int slot = 0;
        qint64 modified = 0;
        qint64 size = 0;
        QString error;
    };
    struct Job
    {
        QString name;
        qint64 modified = 0;
        qint64 size = 0;
        QDate day;
    };

    QSqlDatabase database() const;
    bool openDatabase(QString *error);
    bool makeSchema();
    bool isUsable();
    void loadFiles();
    void remember(const FileRow &row);
    void forget(const QString &name);
    int insertLines(qint64 day, int slot, const QList<HistoryLine> &lines, bool replace);
    void dropLiveRows();
    void watchFolder();
    void step();
    void finishSync();
    void commitBatch();
    void startFirstBuild();
    void endFirstBuild();
    void indexFile(const Job &job);
    bool removeFileRows(const QString &name);
    bool deleteRange(qint64 day, int slot);
    int freeSlot(qint64 day) const;
    bool exec(const QString &sql);
    static qint64 rowId(qint64 day, int slot, int block);

    QString m_folder;
    QString m_path;
    EmoticonCodes m_codes;
    QString m_dateFormat;
    QString m_connection;
    bool m_open = false;
    HistoryReader m_reader;

    std::optional<QSqlQuery> m_insert;    // a line that may replace one (the transcript's)
    std::optional<QSqlQuery> m_insertNew; // a line of a file, whose rows were removed before
    std::optional<QSqlQuery> m_insertFile;
    bool m_firstBuild = false;       // the index was empty: it is written without a journal file
    bool m_batch = false;            // a sync's transaction is open across its steps
    qint64 m_batchBytes = 0;         // bytes of files read in it
    QHash<QString, FileRow> m_files; // by file name
    QHash<qint64, QString> m_slots;  // (julian day << 8 | slot) → file name
    std::vector<Job> m_jobs;         // the running sync's files to read
    size_t m_nextJob = 0;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    bool m_syncing = false;
    bool m_syncAgain = false;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_syncDelay = nullptr;
};
