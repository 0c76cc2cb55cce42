// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/usercommands.h"

#include "server/passworddigest.h"
#include "server/passwordsource.h"
#include "server/singleinstance.h"
#include "server/useradministration.h"
#include "server/userfile.h"
#include "shared/cp1252.h"
#include "shared/files.h"

#include <QDir>
#include <QTextStream>

namespace UserCommands {

namespace {

using Action = ServerCommandLine::UserAction;

// Carries out one command on user.txt and returns an exit code. run takes the folder's lock, reads
// the file into a list, looks up the name and then branches; the commands that change something
// alter the list in memory and hand the whole of it to writeWithBackup. The helpers that can fail
// write their reason to errors themselves, except nameProblem, which returns its text. Checks on
// the name come before the password is asked for, and the file is written last.
QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

int indexOf(const QVector<UserFileEntry> &entries, const QString &name)
{
    // When a name occurs twice the first group wins, so Remove and SetPassword change that one and
    // leave the second.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).name == name)
            return i;
    }
    return -1;
}

/// Why `name` cannot be registered, or an empty text.
QString nameProblem(const QString &name)
{
    if (name.contains(u'|'))
        return QStringLiteral("Der Benutzername %1 enthält \"|\"; mit ihm könnte sich niemand anmelden.")
            .arg(quoted(name));
    // A line break would split the three lines of the user's group in user.txt.
    if (name.contains(u'\n') || name.contains(u'\r'))
        return QStringLiteral("Ein Benutzername darf keinen Zeilenumbruch enthalten.");
    // Goes through UTF-16 units: ä has a byte in Windows-1252 and passes, a Cyrillic letter has
    // none, and an emoji is stopped at its first surrogate.
    for (const QChar c : name) {
        if (Cp1252::byteFor(c.unicode()) < 0)
            return QStringLiteral("Das Zeichen \"%1\" im Benutzernamen %2 kann in user.txt nicht gespeichert werden.")
                .arg(c, quoted(name));
    }
    // An empty name passes here; newPassword refuses it only together with an empty password.
    return {};
}

/// The new password, or nullopt once the reason went to `errors`.
std::optional<QString> newPassword(const QString &name, PasswordSource &passwords, QTextStream &errors)
{
    const PasswordSource::Answer answer = passwords.readNewPassword(name);
    if (!answer.password) {
        errors << answer.failure << Qt::endl;
        return std::nullopt;
    }
    if (answer.password->isEmpty() && name.isEmpty()) {
        errors << QStringLiteral("Ein Benutzer ohne Namen und ohne Passwort kann nicht angelegt werden.") << Qt::endl;
        return std::nullopt;
    }
    return answer.password;
}

std::optional<QString> digestOf(const QString &password, QTextStream &errors)
{
    auto digest = PasswordDigest::create(password);
    if (!digest)
        errors << QStringLiteral("Das Passwort konnte nicht verschlüsselt werden (zu wenig Speicher?).") << Qt::endl;
    return digest;
}

/// The window's rule: a backup before the change, removed once the file is written;
/// on a failure it stays for the administrator.
bool writeWithBackup(const QString &folder, const QVector<UserFileEntry> &entries, QTextStream &errors)
{
    // Each step runs only if the one before it succeeded: without a backup nothing is written, and
    // after a failed write the backup is not removed.
    if (UserFile::makeBackup(folder) && UserFile::write(folder, entries) && UserFile::removeBackup(folder))
        return true;
    errors << UserAdministration::fatalText() << Qt::endl;
    return false;
}

} // namespace

int run(const QString &folder, Action action, const QString &name, bool admin, PasswordSource &passwords,
        QTextStream &out, QTextStream &errors)
{
    // Taken even for List, and before the file is read, so that no other holder of the lock can
    // change it between reading and writing.
    SingleInstance lock = SingleInstance::forFolder(folder);
    if (!lock.acquire()) {
        errors << QStringLiteral("Im Ordner %1 läuft ein Server. Beenden Sie ihn zuerst: die Benutzer ändert "
                                 "immer nur einer.")
                      .arg(QDir::toNativeSeparators(folder))
               << Qt::endl;
        return 1;
    }

    QVector<UserFileEntry> entries;
    // A missing file counts as an empty list, so Add can register the first user. A file that
    // exists but cannot be read must stop the command: going on with an empty list would let Add
    // replace all users by one.
    if (fileExists(UserFile::userFilePath(folder))) {
        const auto read = UserFile::read(folder);
        if (!read) {
            errors << QStringLiteral("Die Datei %1 kann nicht gelesen werden.")
                          .arg(QDir::toNativeSeparators(UserFile::userFilePath(folder)))
                   << Qt::endl;
            return 1;
        }
        entries = *read;
    }

    const int index = indexOf(entries, name);
    switch (action) {
    case Action::None:
        return 0;
    case Action::List:
        for (const UserFileEntry &entry : entries) {
            // Compared exactly, as loadUsers does: a third line "True" is listed as false.
            out << entry.name << u'\t' << (entry.admin == QLatin1String("true") ? "true" : "false");
            // A legacy digest can be forged: the administrator resets it with --set-password.
            if (PasswordDigest::legacyValue(entry.digest))
                out << QStringLiteral("\tCRC-32 (veraltet)");
            out << Qt::endl;
        }
        return 0;
    case Action::Add: {
        // Only Add checks the name; Remove and SetPassword take any name found in the file, so an
        // unsuitable one can still be removed.
        if (const QString problem = nameProblem(name); !problem.isEmpty()) {
            errors << problem << Qt::endl;
            return 1;
        }
        if (index >= 0) {
            errors << QStringLiteral("Der Benutzername %1 existiert bereits; ein neues Passwort setzt --set-password.")
                          .arg(quoted(name))
                   << Qt::endl;
            return 1;
        }
        const auto password = newPassword(name, passwords, errors);
        if (!password)
            return 1;
        const auto digest = digestOf(*password, errors);
        if (!digest)
            return 1;
        entries.append({name, *digest, admin ? QStringLiteral("true") : QStringLiteral("false")});
        if (!writeWithBackup(folder, entries, errors))
            return 1;
        out << (admin ? QStringLiteral("Benutzer %1 mit festen Administratorrechten registriert.")
                      : QStringLiteral("Benutzer %1 registriert."))
                   .arg(quoted(name))
            << Qt::endl;
        return 0;
    }
    case Action::Remove:
    case Action::SetPassword:
        break;
    }

    // Add has returned above, so from here the name must exist; -1 is no valid index for the list.
    if (index < 0) {
        errors << QStringLiteral("Der Benutzer %1 ist nicht registriert.").arg(quoted(name)) << Qt::endl;
        return 1;
    }
    if (action == Action::Remove) {
        entries.removeAt(index);
        if (!writeWithBackup(folder, entries, errors))
            return 1;
        out << QStringLiteral("Der Benutzer %1 wurde entfernt.").arg(quoted(name)) << Qt::endl;
        return 0;
    }
    const auto password = newPassword(name, passwords, errors);
    if (!password)
        return 1;
    const auto digest = digestOf(*password, errors);
    if (!digest)
        return 1;
    // Only the digest is replaced; the third line stays as read, and the admin argument plays no
    // part.
    entries[index].digest = *digest;
    if (!writeWithBackup(folder, entries, errors))
        return 1;
    out << QStringLiteral("Das Passwort von %1 wurde geändert.").arg(quoted(name)) << Qt::endl;
    return 0;
}

} // namespace UserCommands
