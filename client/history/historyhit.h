// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QString>

/// One line the history search found.
struct HistoryHit
{
    /// Around the words that matched in `marked`.
    static constexpr QChar MarkStart = QChar(0x01);
    static constexpr QChar MarkEnd = QChar(0x02);

    QDate day;
    /// The history file (its name in the history folder); empty for a line of the
    /// open transcript that no file holds yet.
    QString fileName;
    int block = 0; ///< the line's paragraph in that file's document (or the transcript's)
    QString time;
    QString sender;
    QString text;
    QString marked; ///< `text` with every match between MarkStart and MarkEnd
};

/// The answer to one search, newest line first.
struct HistorySearchResult
{
    quint64 request = 0; ///< as HistoryIndex::search() returned it
    QString query;
    QList<HistoryHit> hits;
    bool more = false;    ///< there are more hits than the limit
    bool partial = false; ///< the index was still being built: later days may be missing
    QString error;        ///< German; empty when the search ran
};

Q_DECLARE_METATYPE(HistoryHit)
Q_DECLARE_METATYPE(HistorySearchResult)
