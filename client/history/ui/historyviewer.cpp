// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/ui/historyviewer.h"

#include "client/core/transcript.h"
#include "client/history/transcriptsearch.h"
#include "platform/richtext/linkdetector.h"
#include "platform/richtext/rtfreader.h"
#include "shared/localformats.h"

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

HistoryViewer::HistoryViewer(const QDate &day, const QByteArray &rtf, QWidget *parent)
    : QWidget(parent), m_document(std::make_unique<QTextDocument>()),
      m_transcript(std::make_unique<Transcript>(m_document.get())), m_view(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("frmHistoryViewer"));
    setWindowTitle(QStringLiteral("Verlauf vom %1").arg(LocalFormats::date(day)));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 480);
    // Read as the transcript reads the day's file at start, so the paragraphs are the
    // ones the index counted.
    QTextCursor cursor(m_document.get());
    RtfReader::insert(cursor, QByteArrayView(rtf));
    LinkDetector::markLinks(m_document.get(), 0);
    m_view->setObjectName(QStringLiteral("RTBHistory"));
    m_view->setReadOnly(true);
    m_view->setOpenLinks(false);
    m_view->setDocument(m_document.get());
    // After the view took the document: the day is laid out once, at the view's width.
    m_search = std::make_unique<TranscriptSearch>(m_document.get());
    connect(m_view, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { Transcript::openLink(url.toString()); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_view);
}

HistoryViewer::~HistoryViewer()
{
    // The view lets go of the document before it goes.
    delete m_view;
    m_search.reset();
}

void HistoryViewer::showLine(int block, const QString &words)
{
    const QTextBlock line = m_document->findBlockByNumber(block);
    if (!line.isValid())
        return;
    m_shownBlock = block;
    m_search->setText(words);
    // The first match in that line is the current one.
    const QList<TranscriptSearch::Match> &matches = m_search->matches();
    for (int i = 0; i < matches.size(); ++i) {
        if (matches.at(i).position >= line.position() && matches.at(i).position < line.position() + line.length()) {
            m_search->setCurrentIndex(i);
            break;
        }
    }
    QTextCursor cursor(line);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}
