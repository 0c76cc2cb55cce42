// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

/// Password checks off the user-interface thread. An Argon2id check takes tens of
/// milliseconds and 19 MiB, so a small pool runs a few at once and the others
/// wait their turn; the answer comes back on the thread that asked, in a later
/// turn of its event loop.
class PasswordCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxThreads = 2;

    struct Result
    {
        bool match = false;
        /// For a legacy digest that matched: an Argon2id digest of the same password.
        std::optional<QString> upgraded;
    };

    explicit PasswordCheck(QObject *parent = nullptr);
    /// Waits for the checks that are running; answers not yet delivered are dropped.
    ~PasswordCheck() override;

    /// Checks `password` against the stored digest of user `name`; `done` runs later.
    void check(const QString &stored, const QString &password, const QString &name,
               std::function<void(const Result &)> done);
    /// Checks asked for whose answer has not run yet.
    int pending() const { return m_pending; }

    /// What a check computes, on whichever thread calls it.
    static Result run(const QString &stored, const QString &password, const QString &name);

private:
    QThreadPool m_pool;
    int m_pending = 0;
};
