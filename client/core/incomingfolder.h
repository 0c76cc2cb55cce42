// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Where "Annehmen" saves an incoming file: the "FilePath" option, or the user's
/// download folder while the option is empty.
namespace IncomingFolder {

/// The user's download folder (QStandardPaths::DownloadLocation); empty when the
/// system names none.
QString downloadFolder();
/// The option when it is set, else the download folder, which is created when it is
/// missing (an option the user chose is never created).
QString resolve(const QString &filePathOption);
/// Empty when a file can be written into the folder; otherwise one German line
/// saying why not.
QString problem(const QString &folder);

} // namespace IncomingFolder
