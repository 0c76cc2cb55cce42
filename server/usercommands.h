// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/servercommandline.h"

#include <QString>

class PasswordSource;
class QTextStream;

/// The user administration of a headless server: one command against user.txt in
/// the server's folder, with the window's digests and its backup file sec_user.txt.
/// It holds the folder's lock while it works and refuses while a server holds it,
/// so the file never has two writers. Like the window's edits, a change is in force
/// from the server's next start.
namespace UserCommands {

/// Runs `action` for `name`; what it did goes to `out`, a failure as one German
/// sentence to `errors`. Returns the exit code: 0 done, 1 refused or failed.
int run(const QString &folder, ServerCommandLine::UserAction action, const QString &name, bool admin,
        PasswordSource &passwords, QTextStream &out, QTextStream &errors);

} // namespace UserCommands
