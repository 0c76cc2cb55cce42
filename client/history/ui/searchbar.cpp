// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/history/ui/searchbar.h"

#include "client/history/transcriptsearch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// Passes the field's text to the transcript search and shows what it reports, keeping no matches
// of its own. Every edit searches at once, and the buttons and keys move the current match; the
// search's changed signal then leads to showCounter(), which updates the counter and buttons.
// close() empties the search but not the field, so open() can search for the same text again.
SearchBar::SearchBar(TranscriptSearch *search, QWidget *parent)
    : QFrame(parent), m_search(search), m_field(new QLineEdit(this)), m_counter(new QLabel(this)),
      m_previous(new QToolButton(this)), m_next(new QToolButton(this)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("searchBar"));
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(QStringLiteral("Suchen:"), this);
    m_field->setObjectName(QStringLiteral("txtSearch"));
    m_field->setPlaceholderText(QStringLiteral("Im Chatfenster suchen"));
    m_field->setClearButtonEnabled(true);
    caption->setBuddy(m_field);
    m_counter->setObjectName(QStringLiteral("lblSearchCount"));
    // Room for the longer message is kept from the start, so the field does not shrink when it
    // appears.
    m_counter->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Keine Treffer")) + 8);
    m_previous->setObjectName(QStringLiteral("cmdSearchPrevious"));
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(QStringLiteral("Vorheriger Treffer (Umschalt+Eingabe)"));
    m_next->setObjectName(QStringLiteral("cmdSearchNext"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(QStringLiteral("Nächster Treffer (Eingabe)"));
    m_close->setObjectName(QStringLiteral("cmdSearchClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Suche schließen (Esc)"));
    layout->addWidget(caption);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_counter);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    connect(m_field, &QLineEdit::textChanged, m_search, &TranscriptSearch::setText);
    connect(m_previous, &QToolButton::clicked, m_search, &TranscriptSearch::previous);
    connect(m_next, &QToolButton::clicked, m_search, &TranscriptSearch::next);
    connect(m_close, &QToolButton::clicked, this, &SearchBar::close);
    connect(m_search, &TranscriptSearch::changed, this, &SearchBar::showCounter);
    // The filter sees the field's keys before the field does.
    m_field->installEventFilter(this);
    // Nothing has been found yet, so this disables both arrow buttons.
    showCounter();
}

QSize SearchBar::sizeHint() const
{
    return QSize(QFrame::sizeHint().width(), BarHeight);
}

void SearchBar::open()
{
    show();
    // The field kept its text when the bar closed, so no textChanged would come and the search
    // must be started by hand.
    m_search->setText(m_field->text());
    m_field->setFocus(Qt::ShortcutFocusReason);
    // Typing then replaces the old text.
    m_field->selectAll();
}

void SearchBar::close()
{
    // Keeps closed() from being sent twice. isHidden() asks about the bar itself, while
    // isVisible() would also be false when only its window is hidden.
    if (isHidden())
        return;
    // The highlights belong to the search and would stay in the transcript if the bar were merely
    // hidden.
    m_search->clear();
    hide();
    emit closed();
}

void SearchBar::showCounter()
{
    m_counter->setText(m_search->counterText());
    const bool any = !m_search->matches().isEmpty();
    m_previous->setEnabled(any);
    m_next->setEnabled(any);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the field are handled; returning true keeps the key from the field, so
    // Enter or an arrow has no second effect there.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        // Key_Enter is the one on the keypad.
        case Qt::Key_Enter:
            if (key->modifiers() & Qt::ShiftModifier)
                m_search->previous();
            else
                m_search->next();
            return true;
        case Qt::Key_Down:
            m_search->next();
            return true;
        case Qt::Key_Up:
            m_search->previous();
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    // Other keys, letters among them, go on to the field as usual.
    return QFrame::eventFilter(watched, event);
}
