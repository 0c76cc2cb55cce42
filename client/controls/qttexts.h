// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

/// The texts Qt's own widgets show (the buttons, labels and menus of the file, folder,
/// colour and font dialogs and of the message boxes) in German, from the Qt
/// translations installed on the system. False when they are not installed; the
/// widgets then keep their built-in English.
bool installGermanQtTexts(QCoreApplication &app);
