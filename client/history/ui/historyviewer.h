// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QWidget>

#include <memory>

class QTextBrowser;
class QTextDocument;
class Transcript;
class TranscriptSearch;

/// One day's history, read-only, in the transcript's own rendering (fonts, colours,
/// pictures, links), scrolled to a line with the searched words highlighted.
class HistoryViewer : public QWidget
{
    Q_OBJECT
public:
    /// `rtf` is the day's history (its file, or the open transcript written out).
    HistoryViewer(const QDate &day, const QByteArray &rtf, QWidget *parent = nullptr);
    ~HistoryViewer() override;

    /// Scrolls to paragraph `block` and highlights `words` in the day.
    void showLine(int block, const QString &words);
    /// The paragraph the view was scrolled to, -1 before showLine().
    int shownBlock() const { return m_shownBlock; }
    QTextDocument *document() const { return m_document.get(); }
    const TranscriptSearch &search() const { return *m_search; }

private:
    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<TranscriptSearch> m_search;
    QTextBrowser *m_view;
    int m_shownBlock = -1;
};
