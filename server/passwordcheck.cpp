// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/passwordcheck.h"

#include "server/passworddigest.h"

PasswordCheck::PasswordCheck(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(MaxThreads);
}

PasswordCheck::~PasswordCheck()
{
    m_pool.clear();
    m_pool.waitForDone();
}

PasswordCheck::Result PasswordCheck::run(const QString &stored, const QString &password, const QString &name)
{
    Result result;
    result.match = PasswordDigest::verify(stored, password, name);
    // Only a matching legacy entry gets a new digest; if create fails, `upgraded` stays empty and
    // the match still counts.
    if (result.match && PasswordDigest::legacyValue(stored))
        result.upgraded = PasswordDigest::create(password);
    return result;
}

void PasswordCheck::check(const QString &stored, const QString &password, const QString &name,
                          std::function<void(const Result &)> done)
{
    ++m_pending;
    m_pool.start([this, stored, password, name, done = std::move(done)] {
        const Result result = run(stored, password, name);
        // `this` outlives the task (the destructor waits for it); a queued call
        // still waiting when it is destroyed is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, result, done] {
                // Lowered before `done`, so pending() read inside it no longer counts this check.
                --m_pending;
                done(result);
            },
            Qt::QueuedConnection);
    });
}
