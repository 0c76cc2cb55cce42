// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

/// The open-file dialog of "Eine Datei senden", owned by the main window and opened
/// without a nested event loop; it offers the file chosen last time. `picked` gets the chosen file, the folder when
/// several files were chosen (which is no file to offer), or an empty text when the
/// dialog was cancelled.
void openSendFileDialog(QWidget *owner, std::function<void(const QString &path)> picked);
