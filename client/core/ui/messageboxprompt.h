// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/messageprompt.h"

#include <QPointer>
#include <QWidget>

/// MessagePrompt with real message boxes (title "Zwatter"), owned by a window.
class MessageBoxPrompt : public MessagePrompt
{
public:
    explicit MessageBoxPrompt(QWidget *owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget *owner) { m_owner = owner; }
    void tell(const QString &text, Icon icon) override;

private:
    QPointer<QWidget> m_owner;
};
