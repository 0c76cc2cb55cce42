// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class MessagePrompt;

/// "Hilfe": the plain-text user guide beside the program, opened with the
/// desktop's program for it.
namespace Help {

/// <dataFolder>/help.txt
QString helpPath(const QString &dataFolder);

/// The error box's text when the guide is missing.
QString missingText();

/// Hands the guide to the desktop's opener (QDesktopServices::openUrl) when it
/// exists; otherwise tells the prompt with the error icon. True when the opener
/// took the guide.
bool openHelp(const QString &dataFolder, MessagePrompt &prompt);

}
