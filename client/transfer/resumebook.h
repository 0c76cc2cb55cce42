// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// The incomplete files this client received, so that the same sender's new offer
/// of the same name and size can continue where the last one stopped. A note
/// counts for 24 hours and only while its file is still shorter than the whole.
/// Held in memory for the program's run.
class ResumeBook
{
public:
    static constexpr qint64 LifetimeSeconds = 24 * 60 * 60;

    struct Entry
    {
        QString sender;
        QString fileName; ///< as the offer names it
        qint64 size = 0;  ///< the whole file, from the stream header
        QString path;     ///< the file written
        QDateTime when;
    };

    /// A transfer from `sender` ended incomplete with `path` holding part of it.
    void remember(const QString &sender, const QString &fileName, qint64 size, const QString &path,
                  const QDateTime &when = QDateTime::currentDateTimeUtc());
    /// The file at `path` is complete or gone: no more resuming into it.
    void forget(const QString &path);
    /// The partial file for an offer: same sender, name and size text, in `folder`,
    /// not older than 24 h, still there and shorter than the whole.
    std::optional<Entry> find(const QString &sender, const QString &fileName, const QString &sizeText,
                              const QString &folder, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    QList<Entry> m_entries;
};
