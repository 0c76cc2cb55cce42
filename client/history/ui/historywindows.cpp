// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/ui/historywindows.h"

#include "client/core/transcript.h"
#include "client/history/historyindex.h"
#include "client/history/searchquery.h"
#include "client/history/transcriptsearch.h"
#include "client/history/ui/historyviewer.h"
#include "client/history/ui/historywindow.h"
#include "client/history/ui/searchbar.h"
#include "platform/richtext/rtfwriter.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTextDocument>

// Ties the search bar, the open transcript and the history index together and opens the history
// window and day viewers on demand. Once start() has run, which must be after the day's history
// was loaded, each change of the transcript passes its new lines to the index, with m_nextBlock
// marking where they begin. A hit chosen in the window arrives in openHit(), which loads its day
// into a viewer. The bar and windows sit in guarded pointers, as they can be deleted elsewhere.
HistoryWindows::HistoryWindows(Context context, QObject *parent)
    : QObject(parent), m_context(std::move(context)),
      m_search(std::make_unique<TranscriptSearch>(m_context.transcript->document())),
      m_bar(new SearchBar(m_search.get())),
      m_index(std::make_unique<HistoryIndex>(m_context.historyFolder, m_context.indexPath, m_context.emoticons)),
      m_reader(m_context.emoticons)
{
    m_bar->hide();
    connect(m_search.get(), &TranscriptSearch::currentMatchChanged, this,
            [this](int position, int) { emit transcriptPositionRequested(position); });
    connect(m_bar, &SearchBar::closed, this, &HistoryWindows::searchBarClosed);
    connect(m_context.transcript, &Transcript::changed, this, &HistoryWindows::onTranscriptChanged);
}

HistoryWindows::~HistoryWindows()
{
    // The windows go first: the history window uses m_index, which is destroyed only after this
    // body.
    closeAll();
    // Not taken by a window: still ours.
    if (m_bar && !m_bar->parent())
        delete m_bar.data();
}

void HistoryWindows::start()
{
    // Already started. Even an empty document has one paragraph, so m_nextBlock is 0 or more from
    // the first call on.
    if (m_nextBlock >= 0)
        return;
    // What the transcript holds now is the day's file, which the index reads itself.
    m_nextBlock = m_context.transcript->document()->blockCount() - 1;
    m_index->start();
}

void HistoryWindows::onTranscriptChanged()
{
    // Changes made while the day's history is being loaded are not new lines.
    if (m_nextBlock < 0)
        return;
    QTextDocument *document = m_context.transcript->document();
    // With m_nextBlock at 4, two arriving lines raise the count to 7: reading begins at 4 and the
    // next start is 6.
    const int first = m_nextBlock;
    // The last paragraph is the empty one the next line goes into.
    m_nextBlock = document->blockCount() - 1;
    // Reading and moving on happen before the option is asked, so lines written while saving is
    // off are not indexed later when it is turned on.
    const QList<HistoryLine> lines = m_reader.read(*document, first);
    // Without a saved history the lines stay out of the index too.
    if (m_context.saveHistory && !m_context.saveHistory())
        return;
    m_index->addLines(QDate::currentDate(), lines);
}

void HistoryWindows::showSearchBar()
{
    if (m_bar)
        m_bar->open();
}

void HistoryWindows::showHistoryWindow()
{
    // A window the user closed has deleted itself and left this pointer null, so a new one is
    // made.
    if (!m_window) {
        m_window = new HistoryWindow(m_index.get());
        connect(m_window, &HistoryWindow::openRequested, this, &HistoryWindows::openHit);
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
}

void HistoryWindows::openHit(const HistoryHit &hit, const QString &query)
{
    QByteArray rtf;
    if (hit.fileName.isEmpty()) {
        // Not saved yet: the day is in the open transcript.
        rtf = RtfWriter::write(*m_context.transcript->document());
    } else {
        QFile file(QDir(m_context.historyFolder).filePath(hit.fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            auto *box =
                new QMessageBox(QMessageBox::Warning, QStringLiteral("Verlauf durchsuchen"),
                                QStringLiteral("Die Verlaufsdatei \"%1\" kann nicht gelesen werden.").arg(hit.fileName),
                                QMessageBox::Ok, m_window);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return;
        }
        rtf = file.readAll();
    }
    auto *viewer = new HistoryViewer(hit.day, rtf);
    m_viewer = viewer;
    viewer->show();
    // The longest word or phrase is the one marked in the day.
    const SearchQuery parsed = SearchQuery::parse(query);
    // On equal length the first term stays: lengths 4, 9, 9 choose the second. Without terms this
    // stays empty and the viewer only scrolls.
    QString words;
    for (const SearchTerm &term : parsed.terms())
        if (term.text.size() > words.size())
            words = term.text;
    viewer->showLine(hit.block, words);
}

void HistoryWindows::closeAll()
{
    // Deleting null does nothing, so windows already closed need no check.
    delete m_viewer.data();
    delete m_window.data();
}
