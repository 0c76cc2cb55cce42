// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/useradministration.h"

#include "server/passworddigest.h"
#include "server/userprompt.h"
#include "server/userregistry.h"

#include <algorithm>

namespace {

// Runs the administrator's changes to the user rows and rewrites user.txt from them. An add is a
// chain of prompt callbacks: addUser makes the backup, then askName, askPassword and askAdmin pass
// on the row number until finishAdd writes the file. m_busy is set for the length of that chain
// and keeps out a second add, a removal and a digest replacement. A failed step in an add or
// removal goes through fail, which sets m_failed, and from then on those three entry points change
// nothing.
const QString Title = QStringLiteral("Neuer Benutzer");

} // namespace

UserAdministration::UserAdministration(const QString &folder, UserPrompt &prompt, QObject *parent)
    : QObject(parent), m_folder(folder), m_prompt(prompt)
{
}

QString UserAdministration::fatalText()
{
    return QStringLiteral("Schwerer Ausnahmefehler beim Zugriff auf die Datei User.txt! Es wurde zuvor "
                          "eine Sicherungskopie angelegt. (sec_user.txt)");
}

void UserAdministration::fillFromTable(const UserRegistry &users)
{
    m_rows.clear();
    for (const UserRecord &record : users.users())
        m_rows.append({record.name, record.password, record.admin ? QStringLiteral("true") : QStringLiteral("false")});
    emit rowsChanged();
}

void UserAdministration::fail()
{
    // Nothing resets this flag, and m_busy stays set too when an add fails. The signal waits until
    // the message is closed, so the text can be read before the server ends.
    m_failed = true;
    m_prompt.tell(fatalText(), UserPrompt::Icon::Critical, [this] { emit fatalError(); });
}

void UserAdministration::endAdd()
{
    m_busy = false;
}

void UserAdministration::addUser()
{
    if (m_busy || m_failed)
        return;
    // Set before the first question goes out; every way through the questions must reach endAdd or
    // fail, or no further add could start.
    m_busy = true;
    if (!UserFile::makeBackup(m_folder))
        return fail();
    askName();
}

void UserAdministration::askName()
{
    m_prompt.askText(
        Title, QStringLiteral("Geben Sie einen neuen Benutzernamen ein"), false, [this](std::optional<QString> name) {
            if (!name)
                return endAdd(); // the backup stays beside user.txt
            for (int row = 0; row < m_rows.size(); ++row) {
                // The comparison is exact, so Anna and anna are two users.
                if (m_rows.at(row).name != *name)
                    continue;
                m_prompt.askYesNo(QStringLiteral("Der Benutzername existiert bereits! Möchten Sie für diesen "
                                                 "Benutzer neuere Daten eintragen?"),
                                  UserPrompt::Icon::Warning, [this, row](bool yes) {
                                      if (!yes)
                                          return endAdd();
                                      askPassword(row, false);
                                  });
                return;
            }
            // The new row is listed before its password is known; if the password question is
            // cancelled, askPassword takes it out again.
            m_rows.append({*name, QString(), QString()});
            emit rowsChanged();
            askPassword(int(m_rows.size()) - 1, true);
        });
}

void UserAdministration::askPassword(int row, bool appended)
{
    m_prompt.askText(
        Title, QStringLiteral("Geben Sie ein Passwort für den Benutzer ein"), true,
        [this, row, appended](std::optional<QString> password) {
            const auto dropAppended = [&] {
                if (appended) {
                    m_rows.removeAt(row); // a row without digest and flag never reaches the file
                    emit rowsChanged();
                }
            };
            if (!password) {
                dropAppended();
                return endAdd();
            }
            // Only both being empty is refused: a name without a password, or a password without a
            // name, goes on.
            if (password->isEmpty() && m_rows.at(row).name.isEmpty()) {
                dropAppended();
                m_prompt.tell(QStringLiteral("Ein Benutzer ohne Namen und ohne Passwort kann nicht angelegt werden."),
                              UserPrompt::Icon::Warning, [this] { endAdd(); });
                return;
            }
            askAdmin(row, *password);
        });
}

void UserAdministration::askAdmin(int row, const QString &password)
{
    m_prompt.askYesNo(QStringLiteral("Soll der Benutzer feste Administratorrechte haben?"), UserPrompt::Icon::None,
                      [this, row, password](bool admin) { finishAdd(row, password, admin); });
}

void UserAdministration::finishAdd(int row, const QString &password, bool admin)
{
    const auto digest = PasswordDigest::create(password);
    if (!digest)
        return fail();
    // The row changes before the file because write takes the whole of m_rows.
    m_rows[row].digest = *digest;
    m_rows[row].admin = admin ? QStringLiteral("true") : QStringLiteral("false");
    emit rowsChanged();
    // The order counts: when write fails, removeBackup is not called and sec_user.txt stays.
    if (!UserFile::write(m_folder, m_rows) || !UserFile::removeBackup(m_folder))
        return fail();
    m_prompt.tell(QStringLiteral("Benutzer registriert! (Neustart erforderlich)"), UserPrompt::Icon::Information,
                  [this] { endAdd(); });
}

void UserAdministration::removeUser(int row)
{
    // The range is tested before at() is called: with three rows, -1 and 3 both end here.
    if (m_busy || m_failed || row < 0 || row >= m_rows.size() || m_rows.at(row).name.isEmpty())
        return;
    if (!UserFile::makeBackup(m_folder))
        return fail();
    m_rows.removeAt(row);
    emit rowsChanged();
    if (!UserFile::write(m_folder, m_rows) || !UserFile::removeBackup(m_folder))
        return fail();
    m_prompt.tell(QStringLiteral("Der Benutzer wurde erfolgreich entfernt. (Neustart erforderlich)"),
                  UserPrompt::Icon::Information, [] {});
}

UserAdministration::Replacement UserAdministration::replaceDigest(const QString &name, const QString &legacy,
                                                                  const QString &digest)
{
    // Tested before m_busy: a failed add leaves m_busy set, and Deferred would then announce an
    // end of the add that never comes.
    if (m_failed)
        return Replacement::Skipped;
    if (m_busy)
        return Replacement::Deferred;
    // Name and old digest must both match, so a password the administrator has set since then is
    // not overwritten.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const UserFileEntry &entry) {
        return entry.name == name && entry.digest == legacy;
    });
    if (row == m_rows.end())
        return Replacement::Skipped;
    if (!UserFile::makeBackup(m_folder))
        return Replacement::Failed;
    // Only that one line changes: the rows lost how other entries were spelt.
    const auto written = UserFile::replaceDigest(m_folder, name, legacy, digest);
    if (written == UserFile::DigestReplacement::Failed)
        return Replacement::Failed;
    if (written == UserFile::DigestReplacement::NotFound) { // changed on disk meanwhile
        UserFile::removeBackup(m_folder);
        return Replacement::Skipped;
    }
    // The row follows only after the file is written, so a failure above leaves the old digest in
    // it.
    row->digest = digest;
    emit rowsChanged();
    UserFile::removeBackup(m_folder); // the change is written; a copy left behind harms nothing
    return Replacement::Replaced;
}
