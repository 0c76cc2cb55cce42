// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/history/historyhit.h"
#include "client/history/historyindex.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

/// "Verlauf durchsuchen": a search field over the index, the progress while the index
/// is built, the notices of skipped files, and the hits, newest first (day, time,
/// sender, the line with the matching words marked). A hit opens its day in the
/// viewer; the list's context menu deletes a day's history after asking.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    /// The index must outlive the window.
    explicit HistoryWindow(HistoryIndex *index, QWidget *parent = nullptr);

    /// Searches for `text` as if typed (tests and the program's own callers).
    void searchFor(const QString &text);
    /// The hits shown, in list order.
    QList<HistoryHit> shownHits() const { return m_hits; }
    QString statusText() const;

signals:
    void openRequested(const HistoryHit &hit, const QString &query);

private:
    void runSearch();
    void showResult(const HistorySearchResult &result);
    void showState();
    void showContextMenu(const QPoint &at);
    void askDeleteDay(const QDate &day);

    HistoryIndex *m_index;
    QLineEdit *m_field;
    QLabel *m_status;
    QProgressBar *m_progress;
    QLabel *m_notices;
    QTreeWidget *m_list;
    QTimer m_typing;
    quint64 m_request = 0;
    QString m_shownQuery;
    QString m_resultText;
    QList<HistoryHit> m_hits;
};
