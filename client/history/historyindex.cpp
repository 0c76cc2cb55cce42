// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/historyindex.h"

#include "client/history/historyindexworker.h"
#include "shared/localformats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

// Front of the history index on the caller's thread. It owns a worker on a thread of its own and
// posts each request to it as a queued call; the worker's signals come back queued, update the
// state, error and progress kept here, and are passed on. Requests run in the order they were
// posted, so start() has to come before a search that should find something. The members kept here
// are touched on the caller's thread alone and need no lock.
HistoryIndex::HistoryIndex(const QString &historyFolder, const QString &indexPath, const EmoticonCodes &codes,
                           QObject *parent)
    : QObject(parent), m_folder(QDir(historyFolder).absolutePath()),
      m_path(indexPath.isEmpty() ? defaultIndexPath(historyFolder) : indexPath),
      m_worker(new HistoryIndexWorker(m_folder, m_path, codes, LocalFormats::dateFormat()))
{
    // Queued signals copy their arguments, which needs these types known to the meta-object
    // system.
    qRegisterMetaType<HistorySearchResult>();
    qRegisterMetaType<QList<HistoryLine>>();
    m_thread.setObjectName(QStringLiteral("history index"));
    m_worker->moveToThread(&m_thread);

    connect(m_worker, &HistoryIndexWorker::opened, this, [this](bool ok, const QString &error) {
        m_error = error;
        if (!ok)
            setState(State::Unavailable);
    });
    connect(m_worker, &HistoryIndexWorker::buildingStarted, this, [this] { setState(State::Building); });
    connect(m_worker, &HistoryIndexWorker::synced, this, [this] {
        setState(State::Ready);
        emit synced();
    });
    connect(m_worker, &HistoryIndexWorker::progress, this, [this](qint64 done, qint64 total) {
        m_done = done;
        m_total = total;
        emit progress(done, total);
    });
    connect(m_worker, &HistoryIndexWorker::skippedFiles, this, [this](const QStringList &notices) {
        // The worker reports its notices after every comparison; an unchanged list is not passed
        // on.
        if (notices == m_skipped)
            return;
        m_skipped = notices;
        emit skippedNoticesChanged(notices);
    });
    connect(m_worker, &HistoryIndexWorker::searchFinished, this, &HistoryIndex::searchFinished);
    connect(m_worker, &HistoryIndexWorker::linesAdded, this, &HistoryIndex::linesAdded);
    connect(m_worker, &HistoryIndexWorker::dayDeleted, this, &HistoryIndex::dayDeleted);
    m_thread.start();
}

// Must not run on the worker's thread: the blocking call would wait for itself.
HistoryIndex::~HistoryIndex()
{
    // The connection is closed on the thread that opened it.
    QMetaObject::invokeMethod(m_worker, &HistoryIndexWorker::shutDown, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Deleted after the thread has ended, so no slot of the worker can still be running.
    delete m_worker;
}

QString HistoryIndex::defaultIndexPath(const QString &historyFolder)
{
    // Made absolute first, so a relative and a full spelling of one folder lead to the same index
    // file.
    const QByteArray key = QDir(historyFolder).absolutePath().toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/history-") + hash
           + QStringLiteral(".sqlite");
}

QString HistoryIndex::checkFullTextSearch()
{
    return HistoryIndexWorker::fullTextSearchProblem();
}

void HistoryIndex::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void HistoryIndex::start()
{
    // Works once: no state leads back to Idle, so a second call, also after Unavailable, does
    // nothing.
    if (m_state != State::Idle)
        return;
    setState(State::Opening);
    QMetaObject::invokeMethod(m_worker, &HistoryIndexWorker::open, Qt::QueuedConnection);
}

quint64 HistoryIndex::search(const QString &text)
{
    // Numbers start at 1 and grow, so a caller can tell the answer to its newest search from late
    // answers to older ones.
    const quint64 request = ++m_lastRequest;
    // The text and number are captured by value, as the call runs later on the other thread.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, request, text] { worker->search(request, text, HitLimit); },
        Qt::QueuedConnection);
    return request;
}

void HistoryIndex::addLines(const QDate &day, const QList<HistoryLine> &lines)
{
    if (lines.isEmpty())
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, day, lines] { worker->addLines(day, lines); }, Qt::QueuedConnection);
}

void HistoryIndex::deleteDay(const QDate &day)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, day] { worker->deleteDay(day); }, Qt::QueuedConnection);
}

void HistoryIndex::refresh()
{
    // Before the index is open the worker ignores this; during a running comparison it notes that
    // another is wanted.
    QMetaObject::invokeMethod(m_worker, &HistoryIndexWorker::sync, Qt::QueuedConnection);
}
