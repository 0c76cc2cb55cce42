#pragma once

#include <QList>
#include <QString>

/// Replaces occurrences of a text in a whole message body (up to 200 KB, once per
/// smilie code for every received message). The result is built in one work buffer
/// that lives from call to call and only grows, so repeated calls allocate nothing
/// but their result.
class FastReplace {
public:
    /// Unlimited replacements.
    static constexpr int NoLimit = -1;

    /// `start` is 1-based; text before it is kept unchanged and not searched. Matches
    /// are found left to right without overlaps and a replacement is never searched
    /// again. An empty `find` gives the text unchanged.
    QString replace(const QString &text, const QString &find, const QString &replacement,
                    int start = 1, int maxCount = NoLimit,
                    Qt::CaseSensitivity mode = Qt::CaseSensitive);

    /// The work buffer's size in characters (it never shrinks).
    qsizetype workSize() const { return m_work.size(); }

private:
    QString m_work;
    QList<qsizetype> m_hits;
};

/// The program's one instance (all callers run on the user-interface thread).
QString fastReplace(const QString &text, const QString &find, const QString &replacement,
                    int start = 1, int maxCount = FastReplace::NoLimit,
                    Qt::CaseSensitivity mode = Qt::CaseSensitive);
