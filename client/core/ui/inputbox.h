// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/commandsuggestions.h"
#include "client/core/composer.h"
#include "client/core/typingformat.h"

#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>

class MessagePrompt;

/// The input box under the transcript: the user writes formatted text here and sends
/// it to everybody or privately. It owns the sending rules (Composer) and the
/// command suggestions; every message it wants on the wire leaves through
/// sendData(), which the window connects to the session's sendData().
///
/// Keys: Enter (with or without Shift) sends and never inserts a line break; any key
/// that types a character sends "typing|true" at the start of a burst and restarts
/// the 1500 ms typing timer, whose end sends "typing|false". Space or Enter while a
/// command is suggested completes it (Enter then sends it at once).
///
/// Wiring in the main window:
///   connect(input, &InputBox::sendData, session, &…::sendData);
///   connect(input, &InputBox::sendEnabledChanged, cmdSend, &QWidget::setEnabled);
///   connect(cmdSend, &QAbstractButton::clicked, input, &InputBox::sendPublic);
///   connect(cmdPrivateMessage, &QAbstractButton::clicked, input, &InputBox::sendPrivately);
///   connect(mnuFont, &QAction::triggered, input, &InputBox::chooseFont);
///   connect(mnuFontColor, &QAction::triggered, input, &InputBox::chooseColour);
///   connect(input, &InputBox::defaultFormatChanged, … store into Settings …);
///   input->setSelectedNameSource([list] { return list->listItems(list->selectedItem()); });
///   input->setOwnNameSource([session] { return session->ownName(); });
///   input->setDefaultFormat(TypingFormat::fromSettings(s));
class InputBox : public QTextEdit
{
    Q_OBJECT
public:
    /// Opens the font dialog preset with the selection's font and returns without
    /// waiting for it; `done` gets the font once the user is done, nullopt when
    /// cancelled.
    using FontChooser = std::function<void(QWidget *owner, const QFont &preset,
                                           std::function<void(const std::optional<QFont> &chosen)> done)>;
    /// Opens the colour dialog preset with the selection's colour, as the font chooser.
    using ColourChooser = std::function<void(QWidget *owner, const QColor &preset,
                                             std::function<void(const std::optional<QColor> &chosen)> done)>;

    explicit InputBox(QWidget *parent = nullptr);
    ~InputBox() override;

    Composer &composer() { return *m_composer; }
    const CommandSuggestions &suggestions() const { return m_suggestions; }

    /// The own name, asked at every send (the chat session knows it).
    void setOwnNameSource(Composer::NameSource ownName) { m_composer->setOwnNameSource(std::move(ownName)); }
    QString ownName() const { return m_composer->ownName(); }
    /// The name selected in the buddy list, asked at every send (empty when none).
    void setSelectedNameSource(std::function<QString()> source) { m_selectedName = std::move(source); }
    /// Where the message boxes go; without one, real message boxes owned by window().
    void setPrompt(MessagePrompt *prompt);
    /// Without a chooser the menu opens nothing; the main window sets both.
    void setFontChooser(FontChooser chooser) { m_fontChooser = std::move(chooser); }
    void setColourChooser(ColourChooser chooser) { m_colourChooser = std::move(chooser); }

    /// Sets the defaults and, when the box is empty, applies them at once.
    void setDefaultFormat(const TypingFormat &format);
    TypingFormat defaultFormat() const { return m_default; }
    /// Sets the box's typing format to the defaults (font name, size, colour, bold,
    /// italic, underline, strikethrough).
    void applyDefaultFormat();

    /// The whole content as an RTF document (font table, colour table, text).
    QString rtf() const;
    /// True exactly when the plain text is not empty ("Senden" is enabled then).
    bool canSend() const { return m_canSend; }

    /// The command word list under the caret (a child of window()); hidden when no
    /// suggestion is active.
    QListWidget *suggestionList() const { return m_list; }

public slots:
    /// "Senden", "Nachricht senden" and Enter.
    void sendPublic();
    /// "Private Nachricht senden": to the selected name; commands go out as text.
    void sendPrivately();
    /// Re-reads the text for a command suggestion and shows or hides the list (after
    /// every key release; the window also calls it from its layout).
    void updateSuggestions();
    /// "Schriftart ändern ": font of the selection, and it becomes the default.
    void chooseFont();
    /// "Schriftfarbe ändern": colour of the selection, and it becomes the default.
    void chooseColour();

signals:
    /// One wire message without its terminator: "typing|true", "message|<rtf>", …
    void sendData(const QString &message);
    void sendEnabledChanged(bool enabled);
    /// The font or colour menu changed the defaults (for the settings store).
    void defaultFormatChanged(const TypingFormat &format);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void onTextChanged();
    void takeSuggestion();
    void finishSend(Composer::Outcome outcome);
    void applyChosenFont(const QFont &chosen);
    void applyChosenColour(const QColor &chosen);
    QString selectedName() const;

    std::unique_ptr<MessagePrompt> m_ownPrompt;
    MessagePrompt *m_prompt = nullptr;
    std::unique_ptr<Composer> m_composer;
    CommandSuggestions m_suggestions;
    QPointer<QListWidget> m_list;
    std::function<QString()> m_selectedName;
    FontChooser m_fontChooser;
    ColourChooser m_colourChooser;
    TypingFormat m_default;
    bool m_canSend = false;
    bool m_applyingDefault = false;
};
