// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

/// Keeps a second server of the same user from starting: a lock file in the
/// user's runtime folder, held for the whole run. The lock of a process that has
/// died without releasing it is taken over.
class SingleInstance
{
public:
    /// `name` is the lock's file name inside the runtime folder.
    explicit SingleInstance(const QString &name = QStringLiteral("ZWT9Server.lock"));
    /// The lock of one server folder, held by a running server and by the
    /// command-line administration, so two writers of user.txt never meet, whoever
    /// runs them.
    static SingleInstance forFolder(const QString &folder);

    /// False when another running server holds the lock; true when this process
    /// holds it now, or when no lock can be made at all (the server then runs).
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    struct Path
    {
    };
    SingleInstance(Path, const QString &path) : m_path(path) {}

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
