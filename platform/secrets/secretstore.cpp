// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/secretstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

// Runs the job and hands its outcome to `report` once: when the job finishes, or
// as a failure when the service has not answered in time.
void runJob(QObject *context, QKeychain::Job *job, std::function<void(QKeychain::Job *)> report)
{
    // Both copies of the lambda, the one on the job and the one on the timer, share this flag;
    // whichever runs first sets it and silences the other.
    auto reported = std::make_shared<bool>(false);
    auto once = [reported, report](QKeychain::Job *finishedJob) {
        if (*reported)
            return;
        *reported = true;
        report(finishedJob);
    };
    // Never fall back to a plaintext file when no service is there.
    job->setInsecureFallback(false);
    // The job deletes itself after finishing, so a report may use the pointer only while it runs.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, once);
    // A time-out reports a null job, which is why the callbacks test the pointer first. The job is
    // not cancelled; a late result is dropped by the flag. Both connections hang on the context,
    // so neither calls into a store that is already destroyed.
    QTimer::singleShot(SecretStore::TimeoutMs, context, [once] { once(nullptr); });
    job->start();
}

} // namespace

SecretStore::SecretStore(const QString &service, QObject *parent) : QObject(parent), m_service(service) {}

SecretStore::~SecretStore() = default;

void SecretStore::read(const QString &key, std::function<void(const QString &)> done)
{
    readEntry(key, [done = std::move(done)](std::optional<QString> text) {
        if (done)
            done(text.value_or(QString()));
    });
}

void SecretStore::readEntry(const QString &key, std::function<void(std::optional<QString>)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    started();
    runJob(this, job, [this, done](QKeychain::Job *j) {
        std::optional<QString> text;
        // A time-out or any other error matches neither branch and leaves nullopt.
        if (j && j->error() == QKeychain::NoError)
            text = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        else if (j && j->error() == QKeychain::EntryNotFound)
            text = QString();
        if (done)
            done(text);
        // Counted down after the callback: if that starts another call, the count goes 1, 2, 1 and
        // allFinished is not sent too early.
        finished();
    });
}

void SecretStore::write(const QString &key, const QString &text, std::function<void(bool)> done)
{
    // A stored empty text would read back just like a missing entry, so the entry is removed
    // instead.
    if (text.isEmpty()) {
        remove(key, std::move(done));
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(text);
    started();
    runJob(this, job, [this, done](QKeychain::Job *j) {
        if (done)
            done(j && j->error() == QKeychain::NoError);
        finished();
    });
}

void SecretStore::remove(const QString &key, std::function<void(bool)> done)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    started();
    runJob(this, job, [this, done](QKeychain::Job *j) {
        // Nothing stored under the key is as good as removed.
        const bool ok = j && (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound);
        if (done)
            done(ok);
        finished();
    });
}

bool SecretStore::waitForPending(int timeoutMs)
{
    // With nothing pending no allFinished would come, and the loop would run until the limit.
    if (m_pending == 0)
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SecretStore::allFinished, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    loop.exec();
    // The count decides, not which signal ended the loop; a callback may have started a new call
    // meanwhile.
    return m_pending == 0;
}

void SecretStore::started()
{
    // Each call here needs exactly one finished(); the single report from runJob keeps the two in
    // balance.
    ++m_pending;
}

void SecretStore::finished()
{
    if (--m_pending == 0)
        emit allFinished();
}
