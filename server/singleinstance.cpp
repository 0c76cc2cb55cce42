// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

/// The per-user runtime folder: XDG_RUNTIME_DIR, or the same fallback Qt would
/// choose, without Qt's warning on standard error when the variable is unset
/// (as for root or a service).
QString runtimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
{
    m_path = QDir(runtimeFolder()).filePath(name);
}

SingleInstance SingleInstance::forFolder(const QString &folder)
{
    // Not the per-user lock's name: the runtime folder may be this very folder.
    return SingleInstance(Path{}, QDir(folder).filePath(QStringLiteral("ZWT9Server-Ordner.lock")));
}

bool SingleInstance::acquire()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a dead owner makes a lock stale, never its age: the server runs for weeks.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    // Only a lock held by a running server keeps this one out; a folder we cannot
    // write must not stop the server from starting.
    return m_lock->error() != QLockFile::LockFailedError;
}
