// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/history/emoticoncodes.h"
#include "client/history/historyhit.h"
#include "client/history/historyreader.h"
#include "client/history/ui/historyviewer.h"
#include "client/history/ui/historywindow.h"
#include "client/history/ui/searchbar.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class HistoryIndex;
class Transcript;
class TranscriptSearch;

/// Finding things again, as the program opens and closes it: the search bar over the
/// open transcript, the history index kept up to date with the transcript's new
/// lines, the "Verlauf durchsuchen" window and the day viewers it opens.
class HistoryWindows : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        Transcript *transcript = nullptr;  ///< must outlive the controller
        QString historyFolder;             ///< <program folder>/history
        QString indexPath;                 ///< empty: in the user's cache folder
        std::function<bool()> saveHistory; ///< the "SaveHistory" option: off, no line is indexed live
        EmoticonCodes emoticons;
    };

    explicit HistoryWindows(Context context, QObject *parent = nullptr);
    ~HistoryWindows() override;

    /// The bar, for the main window to place; it is the window's once taken.
    SearchBar *searchBar() const { return m_bar; }
    TranscriptSearch &transcriptSearch() const { return *m_search; }
    HistoryIndex &index() const { return *m_index; }
    /// The open history window, or null.
    HistoryWindow *window() const { return m_window.data(); }
    /// The viewer opened last, or null.
    HistoryViewer *viewer() const { return m_viewer.data(); }

    /// After the day's history was loaded into the transcript: the index is opened and
    /// brought up to date, and what the transcript shows from now on is indexed.
    void start();

public slots:
    /// Ctrl+F and "Suchen…".
    void showSearchBar();
    /// "Verlauf durchsuchen…": the window, or the open one brought forward.
    void showHistoryWindow();
    void openHit(const HistoryHit &hit, const QString &query);
    void closeAll();

signals:
    /// The transcript view should show this document position (the current match).
    void transcriptPositionRequested(int position);
    /// The bar closed: the focus may go back to the input box.
    void searchBarClosed();

private:
    void onTranscriptChanged();

    Context m_context;
    std::unique_ptr<TranscriptSearch> m_search;
    QPointer<SearchBar> m_bar;
    std::unique_ptr<HistoryIndex> m_index;
    HistoryReader m_reader;
    int m_nextBlock = -1; ///< the first transcript paragraph not indexed yet; -1 before start()
    QPointer<HistoryWindow> m_window;
    QPointer<HistoryViewer> m_viewer;
};
