// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

/// The folder the server works in when --folder names none, and the identity it
/// works under there. The service keeps its users in ServiceFolder; root and the
/// service's own user administer that one, so a command-line change reaches the
/// service. A portable program folder (a build tree) keeps its own files, and any
/// other user of an installed copy gets a server of their own in the data folder.
namespace ServerFolder {

inline constexpr char ServiceFolder[] = "/var/lib/zwt9server";
inline constexpr char ServiceUser[] = "zwt9server";

struct Situation
{
    bool portable = false;          ///< the program folder holds the portable marker
    bool rootOrServiceUser = false; ///< effective user root or ServiceUser
    bool serviceInstalled = false;  ///< `serviceFolder` is a folder
};

/// The choice itself: `given` when not empty, then the program folder, then the
/// service's folder, then `ownFolder()` (called only when chosen).
QString choose(const QString &given, const Situation &situation, const QString &programFolder,
               const QString &serviceFolder, const std::function<QString()> &ownFolder);

/// The choice for this process, from its program folder, effective user and the
/// machine's ServiceFolder.
QString forThisProcess(const QString &given);

/// Root acting on ServiceFolder takes on the service user (and its group), so the
/// files it writes stay readable for the service. True when nothing had to be done
/// or the change worked; false with a German sentence in `error` otherwise.
bool actAsServiceUserIfRoot(const QString &folder, QString *error);

} // namespace ServerFolder
