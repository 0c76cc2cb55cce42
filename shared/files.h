// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFileDevice;

/// The folder that holds the running program, without a trailing separator.
QString programFolder();

/// The file that makes a program folder a working folder: the build tree gets it,
/// and whoever unpacks a portable copy puts it beside the programs.
inline constexpr char PortableMarker[] = "zwatter.portable";

/// True when `folder` holds PortableMarker: the programs then keep their files there.
bool isPortableFolder(const QString &folder);

/// Where the program writes its files: the program folder when it is portable,
/// otherwise the per-user data folder of the program (~/.local/share/<application
/// name>, created on demand), so an installed copy never writes beside its binaries.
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
