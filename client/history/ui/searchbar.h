// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;
class TranscriptSearch;

/// The slim bar above the input box that searches the transcript: the field, the
/// counter ("3 von 17") and the buttons for the previous and next match. Enter and
/// Down go to the next match, Shift+Enter and Up to the previous one, Escape closes
/// the bar and takes the highlights away.
class SearchBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 26;

    /// The search must outlive the bar.
    explicit SearchBar(TranscriptSearch *search, QWidget *parent = nullptr);

    QSize sizeHint() const override;

public slots:
    /// Shows the bar with the field focused and its text selected; a text still in it
    /// is searched again.
    void open();
    /// Hides the bar; the highlights go.
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCounter();

    TranscriptSearch *m_search;
    QLineEdit *m_field;
    QLabel *m_counter;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};
