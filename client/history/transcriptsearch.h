// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTextDocument;
class TranscriptHighlighter;

/// Searching in a transcript document: every place the text occurs (case and accents
/// ignored, within one line) is highlighted, one of them is the current one, and
/// next()/previous() walk through them, wrapping at either end. The highlights are
/// the layout's own decoration: the document's text and formats never change, so
/// nothing of a search reaches the history file. A document that grows (messages
/// arriving) is searched again on the next turn of the event loop.
class TranscriptSearch : public QObject
{
    Q_OBJECT
public:
    struct Match
    {
        int position = 0; ///< in the document
        int length = 0;
        bool operator==(const Match &o) const { return position == o.position && length == o.length; }
    };

    static QColor matchColour() { return QColor(0xff, 0xee, 0x80); }
    static QColor currentColour() { return QColor(0xff, 0x96, 0x32); }

    /// Works on `document`, which must outlive it.
    explicit TranscriptSearch(QTextDocument *document, QObject *parent = nullptr);
    ~TranscriptSearch() override;

    QTextDocument *document() const { return m_document; }
    QString text() const { return m_text; }
    /// In document order.
    const QList<Match> &matches() const { return m_matches; }
    /// The current match's index in matches(), -1 when there is none.
    int currentIndex() const { return m_current; }
    /// "3 von 17"; "Keine Treffer" when nothing is found; empty without a text.
    QString counterText() const;

public slots:
    /// Searches for `text` (blanks at the ends count); the current match is the first
    /// at or after the previous current one, or the first. An empty text clears.
    void setText(const QString &text);
    void next();
    void previous();
    /// Makes the match at `index` the current one (no wrap; out of range is ignored).
    void setCurrentIndex(int index);
    void clear() { setText(QString()); }

signals:
    /// The matches or the current one changed.
    void changed();
    /// The current match moved there: the view should show it.
    void currentMatchChanged(int position, int length);

private:
    friend class TranscriptHighlighter;
    void findAll();
    void onContentsChange(int position, int removed, int added);
    void moveTo(int index);
    void rehighlightMatch(int index);

    QTextDocument *m_document;
    QPointer<TranscriptHighlighter> m_highlighter;
    QString m_text;
    QString m_folded;
    QList<Match> m_matches;
    int m_current = -1;
    QTimer m_again;
};
