#pragma once

#include <QString>

/// The folder that holds the running program, without a trailing separator.
QString programFolder();

/// Where the program writes its files: the program folder, or the per-user
/// application data folder (created on demand) when the program folder is not
/// writable, as for an installed copy.
QString writableFolder();

/// True when the path names something that is not a folder; false for folders,
/// missing paths and any failure.
bool fileExists(const QString &path);
