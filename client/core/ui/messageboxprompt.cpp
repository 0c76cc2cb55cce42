#include "client/core/ui/messageboxprompt.h"

#include <QMessageBox>

void MessageBoxPrompt::tell(const QString &text, Icon icon)
{
    // Modal to the whole program, but without a nested event loop: the caller goes on
    // at once and the box deletes itself when it is closed.
    auto *box = new QMessageBox(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                                QStringLiteral("Zwatter"), text, QMessageBox::Ok, m_owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
