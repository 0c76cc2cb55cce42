// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/ui/sendfiledialog.h"

#include "client/controls/dialogs.h"

#include <QWidget>

void openSendFileDialog(QWidget *owner, std::function<void(const QString &path)> picked)
{
    // The offer reads the selection buffer: the file, or the folder when several
    // files were chosen (which is no file to offer).
    Dialogs::openFileDialog(owner, owner, [picked = std::move(picked)](const Dialogs::OpenFileResult &result) {
        picked(result.cancelled ? QString() : Dialogs::selectionBuffer());
    });
}
