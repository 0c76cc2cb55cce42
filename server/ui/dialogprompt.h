// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/userprompt.h"

#include <QPointer>
#include <QString>

class QWidget;

/// The console's answers to the core's questions: real input dialogs and message
/// boxes. Each dialog is opened without a nested event loop and answers through its
/// continuation once it is closed, so timers and sockets run on meanwhile.
class DialogPrompt : public UserPrompt
{
public:
    /// The title of every message box (input dialogs bring their own).
    static QString programTitle();

    /// The window the dialogs belong to; null gives free-standing dialogs.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void askText(const QString &title, const QString &label, bool secret,
                 std::function<void(std::optional<QString>)> answer) override;
    void askYesNo(const QString &text, Icon icon, std::function<void(bool)> answer) override;
    void tell(const QString &text, Icon icon, std::function<void()> done) override;

private:
    QPointer<QWidget> m_parent;
};
