// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/resumebook.h"

#include "shared/formatsize.h"

#include <QDir>
#include <QFileInfo>

// Notes partly received files and matches new offers to them. remember() first drops an older note
// for the same path, so a path has at most one entry and the latest is at the end, where find()
// begins. Notes are not updated when a file changes; find() looks at the disk instead.
void ResumeBook::remember(const QString &sender, const QString &fileName, qint64 size, const QString &path,
                          const QDateTime &when)
{
    forget(path);
    m_entries.append(Entry{sender, fileName, size, path, when});
}

void ResumeBook::forget(const QString &path)
{
    m_entries.removeIf([&](const Entry &e) { return e.path == path; });
}

std::optional<ResumeBook::Entry> ResumeBook::find(const QString &sender, const QString &fileName,
                                                  const QString &sizeText, const QString &folder,
                                                  const QDateTime &now) const
{
    // The newest note first: a file offered again after a second break.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        const Entry &e = *it;
        if (e.sender != sender || e.fileName != fileName || formatSize(e.size) != sizeText)
            continue;
        // A note dated later than now is passed over too, as can happen when the clock was set
        // back.
        if (e.when.secsTo(now) > LifetimeSeconds || e.when > now)
            continue;
        const QFileInfo file(e.path);
        if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
            continue;
        // An empty file offers nothing to continue, and one at full size has nothing missing.
        if (!file.isFile() || file.size() <= 0 || file.size() >= e.size)
            continue;
        return e;
    }
    return std::nullopt;
}
