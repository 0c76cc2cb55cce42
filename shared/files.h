#pragma once

#include <QString>

class QFileDevice;

/// The folder that holds the running program, without a trailing separator.
QString programFolder();

/// Where the program writes its files: the program folder, or the per-user
/// application data folder (created on demand) when the program folder is not
/// writable, as for an installed copy.
QString writableFolder();

/// Where the shipped read-only data (Smilies/, Sounds/, ...) lie for a program in
/// `programFolder`: that folder itself when it holds them (a build or an unpacked
/// copy), otherwise the installed share/zwatter beside its bin/ folder, otherwise
/// the first zwatter folder of the system's data folders; the program folder when
/// none of them has the data.
QString dataFolderFor(const QString &programFolder);
QString dataFolder();

/// True when the path names something that is not a folder; false for folders,
/// missing paths and any failure.
bool fileExists(const QString &path);

/// Restricts an open file (a QSaveFile's new copy included) to its owner, 0600:
/// user files, keys, history and logs. False when the permissions cannot be set.
bool makeOwnerOnly(QFileDevice &file);
