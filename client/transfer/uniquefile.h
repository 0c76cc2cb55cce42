// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFile;

/// The path with "(k)" inserted before the last "." of its file name, or appended
/// when the name has none: report.pdf, 1 → report(1).pdf. k = 0 gives the path.
QString numberedFileName(const QString &path, int k);

/// UniqueFileName, made safe against a file appearing meanwhile: creates and opens
/// for writing the first of path, path(1), path(2), … that does not exist yet, each
/// creation exclusive, so no existing file is ever opened or overwritten. Returns the
/// path of the created file, or an empty text when none could be created (a folder
/// that is missing or not writable).
QString createUniqueFile(QFile &file, const QString &path);
