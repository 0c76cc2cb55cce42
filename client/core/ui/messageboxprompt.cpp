// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/messageboxprompt.h"

#include <QMessageBox>

void MessageBoxPrompt::tell(const QString &text, Icon icon)
{
    // Modal to the whole program, but without a nested event loop: the caller goes on
    // at once and the box deletes itself when it is closed.
    const QMessageBox::Icon shown = icon == Icon::Information ? QMessageBox::Information
                                    : icon == Icon::Critical  ? QMessageBox::Critical
                                                              : QMessageBox::NoIcon;
    auto *box = new QMessageBox(shown, QStringLiteral("Zwatter"), text, QMessageBox::Ok, m_owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
