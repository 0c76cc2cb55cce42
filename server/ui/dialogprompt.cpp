// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/dialogprompt.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Shows the questions as application-modal Qt dialogs and hands back the answers through
// callbacks. Each method builds a dialog, ties the continuation to its finished signal, shows it
// and returns at once, so the answer arrives later from the event loop. Message boxes share
// makeBox for icon, title and captions, while the text question sets up its own input dialog. The
// dialogs delete themselves on closing, so no pointer to one may be kept beyond its finished
// handler.
QMessageBox::Icon boxIcon(UserPrompt::Icon icon)
{
    switch (icon) {
    case UserPrompt::Icon::Information:
        return QMessageBox::Information;
    case UserPrompt::Icon::Warning:
        return QMessageBox::Warning;
    case UserPrompt::Icon::Critical:
    case UserPrompt::Icon::Stop:
        return QMessageBox::Critical;
    case UserPrompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox *makeBox(QWidget *parent, const QString &text, UserPrompt::Icon icon, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(boxIcon(icon), DialogPrompt::programTitle(), text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Application-modal: the console window may be hidden while the box is up.
    box->setWindowModality(Qt::ApplicationModal);
    // German captions whether or not Qt's own translations are installed.
    if (QAbstractButton *yes = box->button(QMessageBox::Yes))
        yes->setText(QStringLiteral("&Ja"));
    // Null when the box was made without this button, as tell does by asking for Ok alone.
    if (QAbstractButton *no = box->button(QMessageBox::No))
        no->setText(QStringLiteral("&Nein"));
    return box;
}

} // namespace

QString DialogPrompt::programTitle()
{
    return QStringLiteral("Zwatter 9 Server");
}

void DialogPrompt::askText(const QString &title, const QString &label, bool secret,
                           std::function<void(std::optional<QString>)> answer)
{
    auto *dialog = new QInputDialog(m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal); // show(), not open(): open() would make it window-modal
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog->setOkButtonText(QStringLiteral("OK"));
    dialog->setCancelButtonText(QStringLiteral("Abbrechen"));
    // Deletion on close is deferred to the event loop, so the dialog can still be read here.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        // Cancelling gives nullopt, whereas OK on an empty field gives an empty string; callers
        // can tell the two apart.
        answer(result == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt);
    });
    dialog->show();
}

void DialogPrompt::askYesNo(const QString &text, Icon icon, std::function<void(bool)> answer)
{
    QMessageBox *box = makeBox(m_parent, text, icon, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    // Escape or closing the window counts as No, so the continuation then gets false.
    box->setEscapeButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        // Compares buttons and ignores the signal's result code: anything but a click on Yes is a
        // refusal.
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->show();
}

void DialogPrompt::tell(const QString &text, Icon icon, std::function<void()> done)
{
    QMessageBox *box = makeBox(m_parent, text, icon, QMessageBox::Ok);
    QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)](int) { done(); });
    box->show();
}
