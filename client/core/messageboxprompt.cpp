/*
 * Shows each text in a modal message box above the owner window and returns once the user has
 * closed it.
 */
#include "client/core/messageboxprompt.h"

#include <QMessageBox>

void MessageBoxPrompt::tell(const QString &text, Icon icon)
{
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QStringLiteral("Zwatter"), text, QMessageBox::Ok, m_owner);
    box.exec();
}
