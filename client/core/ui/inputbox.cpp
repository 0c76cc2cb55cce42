// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/inputbox.h"

#include "client/core/ui/messageboxprompt.h"
#include "shared/colourvalue.h"
#include "platform/richtext/rtfwriter.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key "types a character" when it produces text: letters, Backspace, Tab and the
// control-key characters. Delete is an editing key like the arrows, not a typed
// character, although some keyboards report it as DEL (0x7f).
bool typesCharacter(const QKeyEvent *event)
{
    const QString text = event->text();
    return !text.isEmpty() && text != QStringLiteral("\x7f");
}

}

InputBox::InputBox(QWidget *parent)
    : QTextEdit(parent), m_ownPrompt(std::make_unique<MessageBoxPrompt>(this)), m_prompt(m_ownPrompt.get())
{
    m_composer = std::make_unique<Composer>([this](const QString &message) { emit sendData(message); }, m_prompt);
    setAcceptRichText(true);
    connect(this, &QTextEdit::textChanged, this, &InputBox::onTextChanged);
    applyDefaultFormat();
}

InputBox::~InputBox()
{
    // The list lives in the window, which may outlive the box.
    delete m_list.data();
}

void InputBox::setPrompt(MessagePrompt *prompt)
{
    m_prompt = prompt ? prompt : m_ownPrompt.get();
    m_composer->setPrompt(m_prompt);
}

void InputBox::setDefaultFormat(const TypingFormat &format)
{
    m_default = format;
    if (document()->isEmpty())
        applyDefaultFormat();
}

void InputBox::applyDefaultFormat()
{
    if (m_applyingDefault)
        return;
    m_applyingDefault = true;
    setCurrentCharFormat(m_default.toCharFormat());
    m_applyingDefault = false;
}

QString InputBox::rtf() const
{
    // The writer emits 7-bit text only.
    return QString::fromLatin1(RtfWriter::write(*document()));
}

QString InputBox::selectedName() const
{
    return m_selectedName ? m_selectedName() : QString();
}

void InputBox::sendPublic()
{
    finishSend(m_composer->send(toPlainText(), rtf(), selectedName()));
}

void InputBox::sendPrivately()
{
    finishSend(m_composer->sendPrivate(toPlainText(), rtf(), selectedName()));
}

void InputBox::finishSend(Composer::Outcome outcome)
{
    switch (outcome) {
    case Composer::Outcome::Nothing:
        return;
    case Composer::Outcome::Cleared:
        clear();
        return;
    case Composer::Outcome::Sent:
        clear();
        setFocus();
        return;
    }
}

void InputBox::onTextChanged()
{
    const bool empty = document()->isEmpty();
    if (m_canSend == empty) {
        m_canSend = !empty;
        emit sendEnabledChanged(m_canSend);
    }
    if (empty)
        applyDefaultFormat();
}

void InputBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Key down: Space or Enter takes the offered command word first.
    if (m_suggestions.active() && (key == Qt::Key_Space || isEnterKey(key))) {
        takeSuggestion();
        if (key == Qt::Key_Space) {
            event->accept();
            return;
        }
    }
    // Key press: Enter sends and its line break never reaches the text.
    if (isEnterKey(key)) {
        event->accept();
        sendPublic();
        return;
    }
    if (typesCharacter(event))
        m_composer->characterTyped();
    QTextEdit::keyPressEvent(event);
}

void InputBox::keyReleaseEvent(QKeyEvent *event)
{
    QTextEdit::keyReleaseEvent(event);
    updateSuggestions();
}

void InputBox::updateSuggestions()
{
    // A long text can match no command word: skip copying it out of the document.
    const int length = document()->characterCount() - 1;
    if (length > CommandSuggestions::longestMatchingText())
        m_suggestions.deactivate();
    else
        m_suggestions.update(toPlainText());

    if (!m_suggestions.active()) {
        if (m_list)
            m_list->hide();
        return;
    }
    QWidget *host = window();
    if (!m_list) {
        m_list = new QListWidget(host);
        m_list->setObjectName(QStringLiteral("lstIntelliSense"));
        m_list->setFocusPolicy(Qt::NoFocus);
        QFont small(QStringLiteral("Arial"));
        small.setPointSizeF(8.25);
        m_list->setFont(small);
        m_list->addItems(CommandSuggestions::words());
        m_list->setSortingEnabled(true);
        connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0)
                m_suggestions.setSelectedIndex(row);
        });
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
            takeSuggestion();
            setFocus();
        });
    }
    m_list->setCurrentRow(m_suggestions.selectedIndex());
    // Under the caret: the box's place in the window plus the caret's place in the box.
    const QPoint caret = viewport()->mapTo(this, cursorRect().topLeft());
    const QPoint box = host == this ? QPoint() : mapTo(host, QPoint());
    const QPoint place = box + caret + QPoint(4, 2);
    m_list->move(place);
    // All the words when there is room below the caret; otherwise as many as fit (at
    // least two), scrolled to the selected one, so the list is not cut off by the window.
    const int frame = 2 * m_list->frameWidth();
    const int row = std::max(1, m_list->sizeHintForRow(0));
    const int room = host->height() - place.y();
    const int rows = std::clamp((room - frame) / row, 2, m_list->count());
    const int bar = rows < m_list->count() ? m_list->verticalScrollBar()->sizeHint().width() : 0;
    m_list->resize(m_list->sizeHintForColumn(0) + frame + 24 + bar, row * rows + frame);
    m_list->scrollToItem(m_list->currentItem());
    m_list->raise();
    m_list->show();
}

void InputBox::takeSuggestion()
{
    const QString text = m_suggestions.take();
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    if (m_list)
        m_list->hide();
}

void InputBox::chooseFont()
{
    if (!m_fontChooser)
        return;
    // The dialog may outlive the box; its answer then goes nowhere.
    m_fontChooser(window(), currentCharFormat().font(),
                  [box = QPointer<InputBox>(this)](const std::optional<QFont> &chosen) {
                      if (box && chosen)
                          box->applyChosenFont(*chosen);
                  });
}

void InputBox::applyChosenFont(const QFont &chosen)
{
    QTextCharFormat format;
    format.setFontFamilies({chosen.family()});
    if (chosen.pointSizeF() > 0)
        format.setFontPointSize(chosen.pointSizeF());
    format.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chosen.italic());
    format.setFontUnderline(chosen.underline());
    format.setFontStrikeOut(chosen.strikeOut());
    mergeCurrentCharFormat(format);

    // The defaults are what the selection holds now, read back.
    const QTextCharFormat back = currentCharFormat();
    const QFont font = back.font();
    m_default.fontName = font.family();
    m_default.fontSize = qRound(font.pointSizeF());
    m_default.bold = font.bold();
    m_default.italic = font.italic();
    m_default.underline = font.underline();
    m_default.strikeThru = font.strikeOut();
    emit defaultFormatChanged(m_default);
    setFocus();
}

void InputBox::chooseColour()
{
    if (!m_colourChooser)
        return;
    m_colourChooser(window(), currentCharFormat().foreground().color(),
                    [box = QPointer<InputBox>(this)](const std::optional<QColor> &chosen) {
                        if (box && chosen && chosen->isValid())
                            box->applyChosenColour(*chosen);
                    });
}

void InputBox::applyChosenColour(const QColor &chosen)
{
    QTextCharFormat format;
    format.setForeground(chosen);
    mergeCurrentCharFormat(format);
    setFocus();
    m_default.colour = colourValue(chosen);
    emit defaultFormatChanged(m_default);
}
