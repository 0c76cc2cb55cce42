// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historyindexworker.h"

#include "client/history/historydate.h"
#include "client/history/searchquery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <algorithm>

// Keeps a SQLite full-text index in step with a folder of history files and answers searches from
// it. open() makes or checks the database, loads the table of known files and starts sync(), which
// lists new and changed files as jobs; step() reads them in short turns, posting itself again so
// that searches run in between, and finishSync() closes the round. m_files and m_slots mirror the
// files table and must change together with it. Everything runs on the thread that called open(),
// as the connection belongs to that thread.
Q_LOGGING_CATEGORY(lcHistoryIndex, "zwatter.history", QtWarningMsg)

namespace {

/// How long one step of a sync reads before searches get their turn, milliseconds:
/// long enough that the full-text table is not flushed in many small pieces.
constexpr int StepMilliseconds = 200;
/// How long the folder must be still before it is compared again, milliseconds.
constexpr int FolderSettleMilliseconds = 300;
/// How many bytes of history files one transaction of a sync reads: the full-text
/// table writes each commit as a segment of its own, and fewer, larger segments
/// are cheaper to write and to merge.
constexpr qint64 BatchBytes = 16 * 1024 * 1024;

// Stands in the files table where a file name would be, as in ":live:2026-12-21". Without the
// ending ".rtf" it cannot equal a listed file.
const QString LivePrefix = QStringLiteral(":live:");

} // namespace

QString HistoryIndexWorker::fullTextSearchProblem()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return QStringLiteral("Die Verlaufssuche ist nicht verfügbar: Der SQLite-Treiber von Qt SQL fehlt.");
    // The thread's id is in the name, so checks on two threads at once do not replace each other's
    // connection.
    const QString name = QStringLiteral("zwhistory-check-%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
    bool ok = false;
    {
        // The handle lives in this inner block because removeDatabase() needs every copy of it
        // gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        // Tries the tokenizer makeSchema() uses, so an SQLite that has FTS5 but not this option is
        // found out here too.
        ok = db.open()
             && QSqlQuery(db).exec(
                 QStringLiteral("CREATE VIRTUAL TABLE probe USING fts5(x, tokenize='unicode61 remove_diacritics 2')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok ? QString()
              : QStringLiteral("Die Verlaufssuche ist nicht verfügbar: SQLite bietet keine Volltextsuche (FTS5).");
}

// Opens nothing yet: the object is made on one thread and moved to another, and a connection has
// to be made where it is used. The address in the connection name keeps two workers apart.
HistoryIndexWorker::HistoryIndexWorker(const QString &historyFolder, const QString &indexPath,
                                       const EmoticonCodes &codes, const QString &dateFormat)
    : m_folder(QDir(historyFolder).absolutePath()), m_path(indexPath), m_codes(codes), m_dateFormat(dateFormat),
      m_connection(QStringLiteral("zwhistory-%1").arg(quintptr(this), 0, 16)), m_reader(m_codes)
{
}

HistoryIndexWorker::~HistoryIndexWorker() = default;

QSqlDatabase HistoryIndexWorker::database() const
{
    // Passing false fetches the handle without opening a closed connection again.
    return QSqlDatabase::database(m_connection, false);
}

qint64 HistoryIndexWorker::rowId(qint64 day, int slot, int block)
{
    // Day above bit 32, slot in bits 24 to 31, paragraph in the low 24. Paragraph 5 in slot 1 of
    // 21 December 2026 is (2461396 << 32) + (1 << 24) + 5. Sorting by this number sorts by day,
    // then slot, then paragraph, which search() relies on for its order.
    return (day << 32) | (qint64(slot) << 24) | qint64(block);
}

bool HistoryIndexWorker::exec(const QString &sql)
{
    QSqlQuery query(database());
    if (query.exec(sql))
        return true;
    qCWarning(lcHistoryIndex) << "index statement failed:" << sql << query.lastError().text();
    return false;
}

void HistoryIndexWorker::open()
{
    QString error = fullTextSearchProblem();
    if (error.isEmpty() && !openDatabase(&error))
        m_open = false;
    if (!error.isEmpty()) {
        qCWarning(lcHistoryIndex) << error;
        emit opened(false, error);
        return;
    }
    m_open = true;
    // The statements are prepared once and used for every row. They hold on to the connection, so
    // shutDown() has to drop them before it removes that.
    m_insert.emplace(database());
    m_insert->prepare(QStringLiteral("INSERT OR REPLACE INTO lines(rowid, text, sender, time) VALUES(?, ?, ?, ?)"));
    // Without "OR REPLACE" the full-text table need not look for a row to replace.
    m_insertNew.emplace(database());
    m_insertNew->prepare(QStringLiteral("INSERT INTO lines(rowid, text, sender, time) VALUES(?, ?, ?, ?)"));
    m_insertFile.emplace(database());
    m_insertFile->prepare(QStringLiteral("INSERT OR REPLACE INTO files(name, day, slot, modified, size, error) "
                                         "VALUES(?, ?, ?, ?, ?, ?)"));
    // Must come before dropLiveRows(), which finds the live rows of the last run in m_files.
    loadFiles();
    dropLiveRows();
    m_watcher = new QFileSystemWatcher(this);
    m_syncDelay = new QTimer(this);
    m_syncDelay->setSingleShot(true);
    m_syncDelay->setInterval(FolderSettleMilliseconds);
    // Every change starts the timer again, so changes at 0, 100 and 200 ms lead to one comparison
    // at about 500 ms.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_syncDelay, qOverload<>(&QTimer::start));
    connect(m_syncDelay, &QTimer::timeout, this, &HistoryIndexWorker::sync);
    watchFolder();
    // Sent before sync(), whose signals move the owner on to Building or Ready.
    emit opened(true, QString());
    sync();
}

bool HistoryIndexWorker::openDatabase(QString *error)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Der Suchindex kann nicht angelegt werden: Der Ordner \"%1\" fehlt.").arg(folder);
        return false;
    }
    // A broken or outdated index is only a copy: it is made anew from the files.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // The index holds the history's text: only its owner may read it.
            QFile file(m_path);
            // Created empty here, so the permissions are set before SQLite writes any text; SQLite
            // takes an empty file as a new database.
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(m_path);
            // On success the connection stays registered under its name, where database() finds
            // it.
            if (db.open() && isUsable())
                return true;
            db.close();
        }
        // Done outside the block above, when the local handle is gone.
        QSqlDatabase::removeDatabase(m_connection);
        qCInfo(lcHistoryIndex) << "the search index is made anew:" << m_path;
        // The side files go as well: a log left from the old database must not meet the new one.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(m_path + QLatin1String(suffix));
    }
    *error = QStringLiteral("Der Suchindex kann nicht angelegt werden: \"%1\".").arg(m_path);
    return false;
}

bool HistoryIndexWorker::isUsable()
{
    QSqlQuery query(database());
    // A file that is no database fails here already.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()
        || query.value(0).toString() != QLatin1String("ok"))
        return false;
    // An unfinished SELECT keeps a read open, which can stop the change of journal mode below.
    query.finish();
    // The index is a copy of the files: a write lost in a crash costs a rebuild at
    // most, so commits do not wait for the disk.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !exec(QStringLiteral("PRAGMA synchronous=OFF"))
        || !exec(QStringLiteral("PRAGMA cache_size=-32768")))
        return false;
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return false;
    // A database without a single table is a new one and gets its tables here; anything else has
    // to prove that it fits.
    if (query.value(0).toInt() == 0) {
        query.finish();
        return makeSchema();
    }
    query.finish();
    // The same four entries that makeSchema() writes; a key added in one place and not the other
    // would make every start build anew.
    const QHash<QString, QString> expected{
        {QStringLiteral("version"), QString::number(SchemaVersion)},
        {QStringLiteral("folder"), m_folder},
        {QStringLiteral("emoticons"), QString::fromLatin1(m_codes.fingerprint())},
        {QStringLiteral("dateformat"), m_dateFormat},
    };
    if (!query.exec(QStringLiteral("SELECT key, value FROM meta")))
        return false;
    QHash<QString, QString> found;
    while (query.next())
        found.insert(query.value(0).toString(), query.value(1).toString());
    // Compared as whole sets, so an extra key counts too: the "building" mark of a first build
    // that did not end makes the index unusable.
    if (found != expected) {
        qCInfo(lcHistoryIndex) << "the search index was made for another folder or version";
        return false;
    }
    // A table missing or broken inside fails here.
    return query.exec(QStringLiteral("SELECT rowid FROM lines LIMIT 1"))
           && query.exec(QStringLiteral("SELECT name FROM files LIMIT 1"));
}

bool HistoryIndexWorker::makeSchema()
{
    QSqlDatabase db = database();
    // Tables and meta rows come in one transaction, so a failure leaves no half-made schema
    // behind.
    db.transaction();
    // Sender and time are stored for showing hits but not indexed, so a search matches the text
    // alone. The text has to stay the first column, as search() highlights column 0.
    bool ok = exec(QStringLiteral("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)"))
              && exec(QStringLiteral("CREATE TABLE files(name TEXT PRIMARY KEY, day INTEGER, slot INTEGER, "
                                     "modified INTEGER, size INTEGER, error TEXT)"))
              && exec(QStringLiteral("CREATE VIRTUAL TABLE lines USING fts5(text, sender UNINDEXED, time UNINDEXED, "
                                     "tokenize='unicode61 remove_diacritics 2', columnsize=0)"))
              // Writes of years of history at once: segments merged eight at a time rather
              // than four, and up to 8 MB of new terms gathered before one is written.
              && exec(QStringLiteral("INSERT INTO lines(lines, rank) VALUES('automerge', 8)"))
              && exec(QStringLiteral("INSERT INTO lines(lines, rank) VALUES('hashsize', 8388608)"));
    const QList<std::pair<QString, QString>> meta{
        {QStringLiteral("version"), QString::number(SchemaVersion)},
        {QStringLiteral("folder"), m_folder},
        {QStringLiteral("emoticons"), QString::fromLatin1(m_codes.fingerprint())},
        {QStringLiteral("dateformat"), m_dateFormat},
    };
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO meta(key, value) VALUES(?, ?)"));
    for (const auto &[key, value] : meta) {
        insert.addBindValue(key);
        insert.addBindValue(value);
        ok = ok && insert.exec();
    }
    insert.finish();
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}

// If the table cannot be read both maps stay empty, and the next sync() takes every file as new.
void HistoryIndexWorker::loadFiles()
{
    m_files.clear();
    m_slots.clear();
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT name, day, slot, modified, size, error FROM files")))
        return;
    while (query.next()) {
        FileRow row{query.value(0).toString(),   query.value(1).toLongLong(), query.value(2).toInt(),
                    query.value(3).toLongLong(), query.value(4).toLongLong(), query.value(5).toString()};
        remember(row);
    }
}

void HistoryIndexWorker::remember(const FileRow &row)
{
    m_files.insert(row.name, row);
    // A skipped file has slot -1: it is remembered, so that it is not read again until it changes,
    // but takes no slot of its day.
    if (row.slot >= 0)
        m_slots.insert((row.day << 8) | row.slot, row.name);
}

void HistoryIndexWorker::forget(const QString &name)
{
    const auto it = m_files.constFind(name);
    if (it == m_files.constEnd())
        return;
    // The slot is freed first, while the iterator still points at the row.
    if (it->slot >= 0)
        m_slots.remove((it->day << 8) | it->slot);
    m_files.erase(it);
}

void HistoryIndexWorker::dropLiveRows()
{
    // Names are gathered first, because removeFileRows() takes entries out of the map this loop
    // walks.
    QStringList live;
    for (const FileRow &row : std::as_const(m_files))
        if (row.slot == LiveSlot)
            live << row.name;
    if (live.isEmpty())
        return;
    QSqlDatabase db = database();
    db.transaction();
    for (const QString &name : std::as_const(live))
        removeFileRows(name);
    db.commit();
}

void HistoryIndexWorker::watchFolder()
{
    if (!m_watcher)
        return;
    // Until the folder exists, the one above it tells when it appears.
    const QString path = QFileInfo(m_folder).isDir() ? m_folder : QFileInfo(m_folder).absolutePath();
    // Called again at each sync(), so the watch reaches the folder itself once it exists; the
    // check keeps a path from being added twice.
    if (QFileInfo(path).isDir() && !m_watcher->directories().contains(path))
        m_watcher->addPath(path);
}

void HistoryIndexWorker::sync()
{
    if (!m_open)
        return;
    if (m_syncing) {
        // The running round goes on with the list it has; finishSync() sees the flag and compares
        // once more.
        m_syncAgain = true;
        return;
    }
    watchFolder();
    m_jobs.clear();
    m_nextJob = 0;
    m_bytesDone = 0;
    m_bytesTotal = 0;
    QSet<QString> present;
    // Sorted by name, and the stable sort below keeps that order within a day, so files of one day
    // get their slots in name order.
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        present.insert(name);
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        const auto known = m_files.constFind(name);
        // Time and size both have to match. This also passes over files that were skipped before,
        // whose rows carry the same values.
        if (known != m_files.constEnd() && known->modified == modified && known->size == info.size())
            continue;
        m_jobs.push_back(Job{name, modified, info.size(),
                             HistoryDate::fromFileName(info.completeBaseName(), info.lastModified(), m_dateFormat)});
        m_bytesTotal += info.size();
    }
    // Newest days first, so recent lines are found while older ones are still read.
    std::stable_sort(m_jobs.begin(), m_jobs.end(), [](const Job &a, const Job &b) { return a.day > b.day; });

    QStringList gone;
    // Live rows belong to no file and would otherwise look like removed ones.
    for (const FileRow &row : std::as_const(m_files))
        if (row.slot != LiveSlot && !present.contains(row.name))
            gone << row.name;
    if (!gone.isEmpty()) {
        QSqlDatabase db = database();
        db.transaction();
        for (const QString &name : std::as_const(gone))
            removeFileRows(name);
        db.commit();
    }
    // With nothing to read the round ends at once, without the Building state, and synced() is
    // still sent.
    if (m_jobs.empty()) {
        finishSync();
        return;
    }
    m_syncing = true;
    // Called while no transaction is open, since the journal mode cannot be changed inside one.
    if (m_files.isEmpty())
        startFirstBuild();
    emit buildingStarted();
    emit progress(0, m_bytesTotal);
    // Posted rather than called, so requests already waiting get their turn first.
    QMetaObject::invokeMethod(this, &HistoryIndexWorker::step, Qt::QueuedConnection);
}

void HistoryIndexWorker::step()
{
    // A step still queued when shutDown() has run ends here.
    if (!m_open || !m_syncing)
        return;
    QElapsedTimer clock;
    clock.start();
    // A batch may stay open over several steps. addLines() and deleteDay() close it early, and the
    // next step then opens a new one.
    if (!m_batch) {
        m_batch = database().transaction();
        m_batchBytes = 0;
    }
    // The clock is looked at between files, so a file once begun is read to its end and a step can
    // last longer than its 200 ms.
    while (m_nextJob < m_jobs.size() && clock.elapsed() < StepMilliseconds) {
        m_batchBytes += m_jobs[m_nextJob].size;
        indexFile(m_jobs[m_nextJob++]);
    }
    // Searches between the steps run on this connection and see what is not committed yet.
    if (m_batchBytes >= BatchBytes || m_nextJob >= m_jobs.size())
        commitBatch();
    emit progress(m_bytesDone, m_bytesTotal);
    if (m_nextJob < m_jobs.size())
        QMetaObject::invokeMethod(this, &HistoryIndexWorker::step, Qt::QueuedConnection);
    else
        finishSync();
}

void HistoryIndexWorker::commitBatch()
{
    // Can be called at any time: without an open batch it does nothing. Code that begins a
    // transaction of its own calls it first, as SQLite does not nest them.
    if (!m_batch)
        return;
    m_batch = false;
    QSqlDatabase db = database();
    if (!db.commit())
        qCWarning(lcHistoryIndex) << "index commit failed:" << db.lastError().text();
}

void HistoryIndexWorker::startFirstBuild()
{
    // An empty index is written with its journal in memory only (the pages it adds
    // need none; a failing statement still undoes itself): what is read is in the
    // files anyway. The mark stays until the build ends, so an index left
    // half-written by a crash or an early exit is made anew at the next start.
    if (!exec(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('building', '1')")))
        return;
    m_firstBuild = exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
}

void HistoryIndexWorker::endFirstBuild()
{
    if (!m_firstBuild)
        return;
    m_firstBuild = false;
    // The order matters: the batch has to be committed before the journal mode can change, and the
    // mark goes last, so that a stop before that still leads to a rebuild.
    commitBatch();
    if (exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        exec(QStringLiteral("DELETE FROM meta WHERE key = 'building'"));
}

void HistoryIndexWorker::finishSync()
{
    commitBatch();
    // After reading files the log holds about as much as the index: it goes back
    // into the database file.
    endFirstBuild();
    // The flag is still set if this round read files; a round that only compared has no large log
    // to write back.
    if (m_syncing)
        exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    m_syncing = false;
    m_jobs.clear();
    m_nextJob = 0;
    QStringList notices;
    for (const FileRow &row : std::as_const(m_files))
        if (!row.error.isEmpty())
            notices << row.error;
    // Sorted, so the same notices give an equal list each time and HistoryIndex can tell that
    // nothing changed.
    notices.sort();
    emit skippedFiles(notices);
    emit synced();
    if (m_syncAgain) {
        // Cleared before the call, or the new round would end by starting yet another.
        m_syncAgain = false;
        sync();
    }
}

void HistoryIndexWorker::indexFile(const Job &job)
{
    // The old rows go first: the changed file may have fewer paragraphs, and its former slot
    // becomes free for freeSlot() below.
    removeFileRows(job.name);
    // Time and size are those of the listing. If the file was changed after that, the next
    // comparison sees a difference and reads it again.
    FileRow row{job.name, 0, -1, job.modified, job.size, QString()};
    QList<HistoryLine> lines;
    if (!job.day.isValid()) {
        row.error = QStringLiteral("Die Datei \"%1\" trägt kein Datum im Namen und wurde übersprungen.").arg(job.name);
    } else {
        row.day = job.day.toJulianDay();
        if (m_reader.readFile(m_folder + u'/' + job.name, &lines, &row.error)) {
            row.slot = freeSlot(row.day);
            if (row.slot < 0)
                row.error =
                    QStringLiteral("Für den Tag der Datei \"%1\" gibt es zu viele Verlaufsdateien.").arg(job.name);
        }
    }
    if (!row.error.isEmpty())
        qCInfo(lcHistoryIndex) << row.error;
    // Slot -1 means there are no lines to store. The row below is written all the same, with the
    // reason in its error column.
    if (row.slot >= 0)
        insertLines(row.day, row.slot, lines, false);
    QSqlQuery &insert = *m_insertFile;
    // The values are bound by position, in the order of the columns named in open().
    insert.addBindValue(row.name);
    insert.addBindValue(row.day);
    insert.addBindValue(row.slot);
    insert.addBindValue(row.modified);
    insert.addBindValue(row.size);
    insert.addBindValue(row.error);
    if (!insert.exec())
        qCWarning(lcHistoryIndex) << "file row not written:" << insert.lastError().text();
    remember(row);
    m_bytesDone += job.size;
}

// Returns how many lines were written. With `replace` the replacing statement is used at once;
// otherwise the plain insert is tried first and the replacing one after it fails.
int HistoryIndexWorker::insertLines(qint64 day, int slot, const QList<HistoryLine> &lines, bool replace)
{
    int written = 0;
    for (const HistoryLine &line : lines) {
        // A larger number would run into the slot's bits in rowId(), so the lines from here on are
        // left out.
        if (line.block > MaxBlock)
            break;
        bool ok = false;
        // A row left over in a slot (it should not be) is replaced, not lost.
        for (QSqlQuery *insert : {replace ? nullptr : &*m_insertNew, &*m_insert}) {
            if (!insert)
                continue;
            // Bound inside the loop, since each of the two statements keeps values of its own.
            insert->addBindValue(rowId(day, slot, line.block));
            insert->addBindValue(line.text);
            insert->addBindValue(line.sender);
            insert->addBindValue(line.time);
            ok = insert->exec();
            if (ok)
                break;
        }
        if (ok)
            ++written;
        else
            qCWarning(lcHistoryIndex) << "line not indexed:" << m_insert->lastError().text();
    }
    return written;
}

bool HistoryIndexWorker::removeFileRows(const QString &name)
{
    const auto it = m_files.constFind(name);
    // An unknown name has nothing to remove, which counts as success; indexFile() relies on that
    // for new files.
    if (it == m_files.constEnd())
        return true;
    // A skipped file has no text rows, just its entry in the files table.
    bool ok = it->slot < 0 || deleteRange(it->day, it->slot);
    QSqlQuery remove(database());
    remove.prepare(QStringLiteral("DELETE FROM files WHERE name = ?"));
    remove.addBindValue(name);
    // exec() stands first, so the entry is deleted even if removing the lines failed.
    ok = remove.exec() && ok;
    forget(name);
    return ok;
}

bool HistoryIndexWorker::deleteRange(qint64 day, int slot)
{
    QSqlQuery remove(database());
    remove.prepare(QStringLiteral("DELETE FROM lines WHERE rowid BETWEEN ? AND ?"));
    // Both ends belong to the range, from the first to the last possible paragraph, so
    // neighbouring slots are not touched.
    remove.addBindValue(rowId(day, slot, 0));
    remove.addBindValue(rowId(day, slot, MaxBlock));
    if (remove.exec())
        return true;
    qCWarning(lcHistoryIndex) << "rows not removed:" << remove.lastError().text();
    return false;
}

int HistoryIndexWorker::freeSlot(qint64 day) const
{
    // Several files can name one day: "2026-12-21.rtf" and "21.12.2026.rtf" take slots 0 and 1.
    // LiveSlot is kept for the open transcript, and -1 means the day is full.
    for (int slot = 0; slot < LiveSlot; ++slot)
        if (!m_slots.contains((day << 8) | slot))
            return slot;
    return -1;
}

void HistoryIndexWorker::search(quint64 request, const QString &text, int limit)
{
    HistorySearchResult result;
    result.request = request;
    result.query = text;
    // Set while files are still being read, so the caller knows that hits may be missing.
    result.partial = m_syncing;
    const SearchQuery query = SearchQuery::parse(text);
    // Every path ends in searchFinished(). Without an index it carries an error; a query with
    // nothing to search for gives no hits and no error.
    if (!m_open) {
        result.error = QStringLiteral("Der Suchindex ist nicht verfügbar.");
    } else if (!query.isEmpty()) {
        QSqlQuery select(database());
        // char(1) and char(2) are HistoryHit::MarkStart and MarkEnd and must stay equal to them.
        // The descending row number puts the newest day first and, within a slot, the last
        // paragraph first.
        select.prepare(QStringLiteral("SELECT rowid, text, sender, time, highlight(lines, 0, char(1), char(2)) "
                                      "FROM lines WHERE lines MATCH ? ORDER BY rowid DESC LIMIT ?"));
        select.addBindValue(query.matchExpression());
        // One row more than wanted: with a limit of 500, a 501st row shows that there are more and
        // is not returned.
        select.addBindValue(limit + 1);
        if (!select.exec()) {
            qCWarning(lcHistoryIndex) << "search failed:" << select.lastError().text();
            result.error = QStringLiteral("Die Suche ist fehlgeschlagen.");
        }
        while (result.error.isEmpty() && select.next()) {
            if (result.hits.size() == limit) {
                result.more = true;
                break;
            }
            const qint64 id = select.value(0).toLongLong();
            HistoryHit hit;
            // Undoes rowId(): day, slot and paragraph are read back from the row number and need
            // no columns of their own.
            const qint64 day = id >> 32;
            const int slot = int((id >> 24) & 0xff);
            hit.day = QDate::fromJulianDay(day);
            // m_slots leads from day and slot to the file's name; a live line has no file, so its
            // name stays empty.
            hit.fileName = slot == LiveSlot ? QString() : m_slots.value((day << 8) | slot);
            hit.block = int(id & MaxBlock);
            hit.text = select.value(1).toString();
            hit.sender = select.value(2).toString();
            hit.time = select.value(3).toString();
            hit.marked = select.value(4).toString();
            result.hits << hit;
        }
    }
    emit searchFinished(result);
}

void HistoryIndexWorker::addLines(const QDate &day, const QList<HistoryLine> &lines)
{
    if (!m_open || lines.isEmpty() || !day.isValid())
        return;
    // A batch of the running build is closed first, because the lines get a transaction of their
    // own.
    commitBatch();
    const qint64 julian = day.toJulianDay();
    const QString name = LivePrefix + day.toString(Qt::ISODate);
    QSqlDatabase db = database();
    db.transaction();
    // One entry per day, made with its first lines. Through it dropLiveRows() finds and removes
    // them at the next open().
    if (!m_files.contains(name)) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO files(name, day, slot, modified, size, error) "
                                      "VALUES(?, ?, ?, 0, 0, '')"));
        insert.addBindValue(name);
        insert.addBindValue(julian);
        insert.addBindValue(LiveSlot);
        insert.exec();
        remember(FileRow{name, julian, LiveSlot, 0, 0, QString()});
    }
    // Replacing, so a paragraph that is sent again overwrites its earlier row.
    const int written = insertLines(julian, LiveSlot, lines, true);
    db.commit();
    emit linesAdded(day, written);
}

void HistoryIndexWorker::deleteDay(const QDate &day)
{
    if (!m_open) {
        emit dayDeleted(day, false, QStringLiteral("Der Suchindex ist nicht verfügbar."));
        return;
    }
    const qint64 julian = day.toJulianDay();
    // Copies, not references, because removeFileRows() takes the entries out of m_files further
    // down.
    QList<FileRow> rows;
    for (const FileRow &row : std::as_const(m_files))
        if (row.day == julian && row.slot >= 0)
            rows << row;
    QStringList errors;
    commitBatch();
    QSqlDatabase db = database();
    db.transaction();
    for (const FileRow &row : std::as_const(rows)) {
        if (row.slot != LiveSlot) {
            // Only names the folder listed are deleted, never a path from elsewhere.
            const QString path = m_folder + u'/' + row.name;
            // A file that is already gone counts as deleted, and its rows are removed as well.
            if (row.name.contains(u'/') || (QFileInfo::exists(path) && !QFile::remove(path))) {
                errors << QStringLiteral("Die Verlaufsdatei \"%1\" kann nicht gelöscht werden.").arg(row.name);
                // If the file stays, its rows stay too, so the index still matches the folder.
                continue;
            }
        }
        removeFileRows(row.name);
    }
    db.commit();
    emit dayDeleted(day, errors.isEmpty(), errors.join(u'\n'));
}

void HistoryIndexWorker::shutDown()
{
    // Watcher and timer were made on this thread in open() and are deleted on it, before the
    // connection goes, so no new comparison can start.
    delete m_watcher;
    m_watcher = nullptr;
    delete m_syncDelay;
    m_syncDelay = nullptr;
    // What was read so far is kept; files not reached have no row yet and are listed again by the
    // next sync().
    commitBatch();
    m_syncing = false;
    m_jobs.clear();
    // The prepared statements go before removeDatabase(), which needs the connection to be out of
    // use.
    m_insert.reset();
    m_insertNew.reset();
    m_insertFile.reset();
    if (m_open || QSqlDatabase::contains(m_connection)) {
        // The handle here is a temporary and gone before the next line runs.
        database().close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}
