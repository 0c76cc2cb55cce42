// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <algorithm>

/// Replaces occurrences of a text in a whole message body (up to 200 KB, once per
/// smilie code for every received message). The result is written once, straight
/// into a work buffer that lives from call to call and only grows, and handed out
/// as an implicitly shared copy of that buffer, so a call costs one pass over its
/// result and, in a chain of calls, no allocation.
class FastReplace
{
public:
    /// Unlimited replacements.
    static constexpr int NoLimit = -1;

    /// `start` is 1-based; text before it is kept unchanged and not searched. Matches
    /// are found left to right without overlaps and a replacement is never searched
    /// again. An empty `find` gives the text unchanged.
    QString replace(const QString &text, const QString &find, const QString &replacement, int start = 1,
                    int maxCount = NoLimit, Qt::CaseSensitivity mode = Qt::CaseSensitive);

    /// The room the work buffers hold, in characters (it never shrinks).
    qsizetype workSize() const { return std::max(m_work[0].capacity(), m_work[1].capacity()); }

private:
    // Two buffers taken in turn: a caller that feeds each result into the next call
    // (result = replace(result, …)) has let go of the older one by then, so it is
    // written again in place. One still held by a caller is never written; it is
    // left to the caller and replaced by a new buffer of the same room.
    QString m_work[2];
    int m_next = 0;
    QList<qsizetype> m_hits;
};

/// The program's one instance (all callers run on the user-interface thread).
QString fastReplace(const QString &text, const QString &find, const QString &replacement, int start = 1,
                    int maxCount = FastReplace::NoLimit, Qt::CaseSensitivity mode = Qt::CaseSensitive);
