// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/passworddigest.h"
#include "server/useradministration.h"
#include "server/userfile.h"
#include "server/userregistry.h"
#include "tests/support/scriptedprompt.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

// The page "Benutzer verwalten" without its widgets: scripted answers drive the
// three prompts, and the test reads user.txt and sec_user.txt afterwards.
class tst_UserAdministration : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void add_data();
    void add();
    void replaceKeepsOneRow();
    void addWithoutUserFile();
    void emptyNameAndPasswordRefused();
    void remove_data();
    void remove();
    void fatalWhenBackupFails();
    void fatalWhenWriteFails();
    void tableStaysUntilRestart();
    void replaceDigest_data();
    void replaceDigest();
    void replaceDigestWaitsForAnAdd();

private:
    // Reads the bytes unconverted, so tests can compare line ends and digits exactly. A file that
    // cannot be opened gives an empty array, the same as an empty file.
    QByteArray userFile() const;
    bool backupExists() const { return QFile::exists(m_folder->filePath(QStringLiteral("sec_user.txt"))); }
    QStringList names() const;

    // Members are destroyed in reverse order, so the administration goes before the prompt it was
    // given by reference, and the folder goes last. Keep this order when adding members.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<UserRegistry> m_users;
    std::unique_ptr<UserAdministration> m_admin;
    // The exact bytes init() put into user.txt. Tests compare against them to show that an
    // operation left the file alone.
    QByteArray m_original;
};

// Keeps the first question open, as a dialog does until it is answered.
class OpenPrompt : public UserPrompt
{
public:
    // Stores the callback instead of calling it, so addUser() returns while its first question is
    // still unanswered and the operation stays in progress.
    void askText(const QString &, const QString &, bool, std::function<void(std::optional<QString>)> answer) override
    {
        pending = std::move(answer);
    }
    // Drops its callback. The test using this prompt never answers the name question, so the flow
    // does not get as far as a yes/no question.
    void askYesNo(const QString &, Icon, std::function<void(bool)>) override {}
    void tell(const QString &, Icon, std::function<void()>) override {}
    // Non-empty once a text question has been asked, which the test uses as proof that the add
    // really stopped at a prompt.
    std::function<void(std::optional<QString>)> pending;
};

// The expected wording, compared literally. The prompt's list of asked texts holds questions and
// closing messages alike, so Registered and Removed appear in it beside the real questions.
const QString AskName = QStringLiteral("Geben Sie einen neuen Benutzernamen ein");
const QString AskPassword = QStringLiteral("Geben Sie ein Passwort für den Benutzer ein");
const QString AskAdmin = QStringLiteral("Soll der Benutzer feste Administratorrechte haben?");
const QString Exists =
    QStringLiteral("Der Benutzername existiert bereits! Möchten Sie für diesen Benutzer neuere Daten eintragen?");
const QString Registered = QStringLiteral("Benutzer registriert! (Neustart erforderlich)");
const QString Removed = QStringLiteral("Der Benutzer wurde erfolgreich entfernt. (Neustart erforderlich)");

// Qt Test runs this before each test function and again before each data row, so no row sees files
// or answers left by another. The registry must be loaded before fillFromTable(), which takes its
// starting rows from that table and not from the file.
void tst_UserAdministration::init()
{
    ::umask(022); // the usual one: user.txt below is readable by everyone, as older versions left it
    m_folder = std::make_unique<TestProgramFolder>();
    // Two users of three lines each: name, digest, administrator flag. Anna is row 0 with digest
    // -42 and fixed rights, Bernd is row 1 with digest 17 and none. Many expectations below depend
    // on these positions and values.
    m_original = QByteArray("Anna\r\n-42\r\ntrue\r\nBernd\r\n17\r\nfalse\r\n");
    QFile file(m_folder->filePath(QStringLiteral("user.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_original);
    // Closing flushes the buffered bytes. Without it loadUsers() could find a shorter file.
    file.close();
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_users = std::make_unique<UserRegistry>(m_folder->path());
    QVERIFY(m_users->loadUsers());
    m_admin = std::make_unique<UserAdministration>(m_folder->path(), *m_prompt);
    m_admin->fillFromTable(*m_users);
}

// Qt Test also runs this after a failed test. The administration is released first because it
// holds a reference to the prompt; the folder is released when nothing works in it any more.
void tst_UserAdministration::cleanup()
{
    m_admin.reset();
    m_users.reset();
    m_prompt.reset();
    m_folder.reset();
}

QByteArray tst_UserAdministration::userFile() const
{
    QFile file(m_folder->filePath(QStringLiteral("user.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names in row order, taken from the administration's own list rather than from user.txt, so a
// test can tell the two apart.
QStringList tst_UserAdministration::names() const
{
    QStringList list;
    for (const UserFileEntry &row : m_admin->rows())
        list << row.name;
    return list;
}

// The answers are consumed in the order of the prompts, and an invalid QVariant stands for a
// cancelled one. The last two columns go together: a completed add changes the file and leaves no
// backup, while a cancelled or declined one leaves the file alone and the backup in place.
void tst_UserAdministration::add_data()
{
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<bool>("fileChanged");
    QTest::addColumn<bool>("backupAfter");

    QTest::newRow("new admin user") << QVariantList{QStringLiteral("Carla"), QStringLiteral("pw"), true}
                                    << QStringList{AskName, AskPassword, AskAdmin, Registered}
                                    << QStringList{"Anna", "Bernd", "Carla"} << true << false;
    // The backup is there although nothing but the name was asked, so it has to be made before the
    // first question.
    QTest::newRow("cancel at the name") << QVariantList{QVariant()} << QStringList{AskName}
                                        << QStringList{"Anna", "Bernd"} << false << true;
    // Carla's row may exist while her password is being asked, but cancelling must take it out
    // again and leave the two original names.
    QTest::newRow("cancel at the password removes the new row")
        << QVariantList{QStringLiteral("Carla"), QVariant()} << QStringList{AskName, AskPassword}
        << QStringList{"Anna", "Bernd"} << false << true;
    QTest::newRow("existing name, No") << QVariantList{QStringLiteral("Bernd"), false} << QStringList{AskName, Exists}
                                       << QStringList{"Anna", "Bernd"} << false << true;
    // The counterpart to the row above: cancelling may only undo a row this add created. Bernd was
    // there before and has to stay.
    QTest::newRow("existing name, cancel at the password keeps the row")
        << QVariantList{QStringLiteral("Bernd"), true, QVariant()} << QStringList{AskName, Exists, AskPassword}
        << QStringList{"Anna", "Bernd"} << false << true;
    // QString("") is an answer that happens to be empty, unlike the invalid QVariant of a cancel.
    // An empty name is accepted as long as there is a password.
    QTest::newRow("empty name with a password")
        << QVariantList{QString(""), QStringLiteral("pw"), false}
        << QStringList{AskName, AskPassword, AskAdmin, Registered} << QStringList{"Anna", "Bernd", ""} << true << false;
    // Names are compared with case, so "anna" is appended as a third user and the question about
    // an existing name is not asked.
    QTest::newRow("other letter case is a new name")
        << QVariantList{QStringLiteral("anna"), QStringLiteral("pw"), false}
        << QStringList{AskName, AskPassword, AskAdmin, Registered} << QStringList{"Anna", "Bernd", "anna"} << true
        << false;
}

// Runs one scripted add and checks its traces: the texts shown, the rows in memory, the file and
// the backup. The checks follow directly after addUser(), so they rely on the scripted prompt
// answering within the call.
void tst_UserAdministration::add()
{
    QFETCH(QVariantList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, rowsAfter);
    QFETCH(bool, fileChanged);
    QFETCH(bool, backupAfter);
    m_prompt->answers = answers;
    m_admin->addUser();
    QCOMPARE(m_prompt->asked, asked);
    QCOMPARE(names(), rowsAfter);
    QCOMPARE(userFile() != m_original, fileChanged);
    QCOMPARE(backupExists(), backupAfter);
    if (backupAfter) // a copy of the file as it was before the operation
        QCOMPARE(QFile(m_folder->filePath(QStringLiteral("sec_user.txt"))).size(), qint64(m_original.size()));
    QVERIFY(!m_admin->isBusy());
    if (fileChanged) {
        // Read back from disk, so this checks what was written and not only the list in memory.
        const auto entries = UserFile::read(m_folder->path());
        QVERIFY(entries);
        QCOMPARE(entries->size(), rowsAfter.size());
        // A new user is appended, so the last entry is the one just added. This holds for the rows
        // here that change the file; replacing an existing user is tested separately.
        const UserFileEntry &added = entries->last();
        QVERIFY(PasswordDigest::isArgon2id(added.digest));
        QVERIFY(PasswordDigest::verify(added.digest, QStringLiteral("pw"), added.name));
        // In the rows that change the file, the last answer is the one to the administrator
        // question, and it must arrive as the exact lower-case word "true" or "false".
        QCOMPARE(added.admin, answers.last().toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(entries->first().digest, QStringLiteral("-42")); // untouched rows keep their line
    }
}

// Answers yes to overwriting Anna, then gives a new password and no fixed rights. Her row must be
// changed in place: still row 0, flag turned from true to false, with Bernd's digest 17 untouched.
void tst_UserAdministration::replaceKeepsOneRow()
{
    m_prompt->answers = {QStringLiteral("Anna"), true, QStringLiteral("neu"), false};
    m_admin->addUser();
    QCOMPARE(m_prompt->asked, (QStringList{AskName, Exists, AskPassword, AskAdmin, Registered}));
    // The icons run parallel to the asked texts: index 1 is the question about the existing name,
    // 3 the administrator question and 4 the closing message.
    QCOMPARE(m_prompt->icons.at(1), UserPrompt::Icon::Warning);
    QCOMPARE(m_prompt->icons.at(3), UserPrompt::Icon::None);
    QCOMPARE(m_prompt->icons.at(4), UserPrompt::Icon::Information);
    QCOMPARE(names(), (QStringList{"Anna", "Bernd"}));
    const auto entries = UserFile::read(m_folder->path());
    QVERIFY(PasswordDigest::verify(entries->at(0).digest, QStringLiteral("neu"), QStringLiteral("Anna")));
    QCOMPARE(entries->at(0).admin, QStringLiteral("false"));
    QCOMPARE(entries->at(1).digest, QStringLiteral("17"));
    QVERIFY(!backupExists());
}

// Deletes user.txt after the table was loaded. The missing file must not stop an add, and since
// the rows are still in memory, the next write brings back Anna and Bernd along with Carla, which
// makes three entries.
void tst_UserAdministration::addWithoutUserFile()
{
    QVERIFY(QFile::remove(m_folder->filePath(QStringLiteral("user.txt"))));
    // A cancelled add comes first because a backup normally stays behind after a cancel. Its
    // absence here therefore shows that none was made.
    m_prompt->answers = {QVariant()};
    m_admin->addUser();
    QVERIFY(!backupExists()); // nothing to copy
    m_prompt->answers = {QStringLiteral("Carla"), QStringLiteral("pw"), false};
    m_admin->addUser();
    QCOMPARE(UserFile::read(m_folder->path())->size(), 3);
}

// Only the combination is refused: an empty name with a password is accepted in add_data(). The
// refusal is an ordinary message and not a fatal error, and the row begun for this user must be
// gone afterwards.
void tst_UserAdministration::emptyNameAndPasswordRefused()
{
    QSignalSpy fatal(m_admin.get(), &UserAdministration::fatalError);
    m_prompt->answers = {QString(""), QString("")};
    m_admin->addUser();
    // Name, password, refusal. The administrator question is not reached.
    QCOMPARE(m_prompt->asked.size(), 3);
    QCOMPARE(m_prompt->asked.last(),
             QStringLiteral("Ein Benutzer ohne Namen und ohne Passwort kann nicht angelegt werden."));
    QCOMPARE(fatal.count(), 0);
    QCOMPARE(names(), (QStringList{"Anna", "Bernd"}));
    QCOMPARE(userFile(), m_original);
    // The server goes on: the next add works.
    m_prompt->answers = {QStringLiteral("Carla"), QStringLiteral("pw"), false};
    // Also shows that the refusal ended the first operation; an add still counted as in progress
    // would stand in the way of this one.
    m_admin->addUser();
    QCOMPARE(names().size(), 3);
}

// Two valid rows and the two nearest invalid ones. With two users the valid indexes are 0 and 1,
// so -1 and 2 must change nothing and show no message.
void tst_UserAdministration::remove_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("first row") << 0 << QStringList{"Bernd"} << QStringList{Removed};
    QTest::newRow("last row") << 1 << QStringList{"Anna"} << QStringList{Removed};
    QTest::newRow("no selection") << -1 << QStringList{"Anna", "Bernd"} << QStringList{};
    QTest::newRow("beyond the list") << 2 << QStringList{"Anna", "Bernd"} << QStringList{};
}

void tst_UserAdministration::remove()
{
    QFETCH(int, row);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, asked);
    m_admin->removeUser(row);
    QCOMPARE(names(), rowsAfter);
    QCOMPARE(m_prompt->asked, asked);
    QVERIFY(!backupExists()); // removed after the write, never made without a selection
    // The file must agree with the rows in memory, including the cases where nothing was removed.
    QCOMPARE(UserFile::read(m_folder->path())->size(), rowsAfter.size());
}

// Without a backup nothing may be written: the file keeps its original bytes, and the failure is
// reported once by signal and once as a critical message.
void tst_UserAdministration::fatalWhenBackupFails()
{
    // A folder where the backup goes cannot be replaced by a copy, even as root.
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("sec_user.txt/inhalt")));
    QSignalSpy fatal(m_admin.get(), &UserAdministration::fatalError);
    m_admin->removeUser(0);
    QCOMPARE(fatal.count(), 1);
    QCOMPARE(m_prompt->asked, QStringList{UserAdministration::fatalText()});
    QCOMPARE(m_prompt->icons, QList<UserPrompt::Icon>{UserPrompt::Icon::Critical});
    QCOMPARE(userFile(), m_original);
}

// Breaks the write in the middle of an add. The hook on rowsChanged swaps user.txt for a folder at
// a moment when the backup already exists, so the failure hits the write and not the copy.
void tst_UserAdministration::fatalWhenWriteFails()
{
    m_prompt->answers = {QStringLiteral("Carla"), QStringLiteral("pw"), false};
    QSignalSpy fatal(m_admin.get(), &UserAdministration::fatalError);
    // The file is replaced by a folder after the backup was made: the write fails.
    connect(m_admin.get(), &UserAdministration::rowsChanged, this, [this] {
        // Three rows mean Carla's row is there, and a non-empty digest means her password has been
        // answered. Waiting for both keeps the hook from acting while the row is still incomplete.
        if (m_admin->rows().size() == 3 && !m_admin->rows().last().digest.isEmpty()) {
            QFile::remove(m_folder->filePath(QStringLiteral("user.txt")));
            // The subfolder keeps the folder from being empty, so a finished temporary file cannot
            // simply be renamed over it.
            QDir(m_folder->path()).mkpath(QStringLiteral("user.txt/inhalt"));
        }
    });
    m_admin->addUser();
    QCOMPARE(fatal.count(), 1);
    QCOMPARE(m_prompt->asked.last(), UserAdministration::fatalText());
    QVERIFY(backupExists()); // kept for the administrator
    QFile backup(m_folder->filePath(QStringLiteral("sec_user.txt")));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), m_original);
    // The copy holds the same digests: for the server's user only, though user.txt was not.
    QCOMPARE(backup.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    // Nothing more happens once the server is failing.
    m_admin->removeUser(0);
    QCOMPARE(fatal.count(), 1);
}

// Changes go to the file, not to the registry of the running server. After adding Carla and
// removing Anna, the loaded table still has Anna at 0 and no Carla, while a registry loaded afresh
// has Bernd at 0 and Carla at 1.
void tst_UserAdministration::tableStaysUntilRestart()
{
    m_prompt->answers = {QStringLiteral("Carla"), QStringLiteral("pw"), true};
    m_admin->addUser();
    m_admin->removeUser(0);
    QCOMPARE(m_users->count(), 2);
    QCOMPARE(m_users->findUserByName(QStringLiteral("Carla")), -1);
    QCOMPARE(m_users->findUserByName(QStringLiteral("Anna")), 0);
    // A second registry on the same folder plays the part of the restarted server.
    UserRegistry restarted(m_folder->path());
    QVERIFY(restarted.loadUsers());
    QCOMPARE(restarted.count(), 2);
    QCOMPARE(restarted.user(1).name, QStringLiteral("Carla"));
    QVERIFY(restarted.user(1).admin);
}

// A replacement names the digest it expects to find. Bernd's stored value is 17, so "17" matches
// and is replaced, while "18" stands for an entry that was changed in the meantime and is skipped.
// The outcome travels as an int, a type Qt Test can compare and print by itself.
void tst_UserAdministration::replaceDigest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<int>("outcome");
    QTest::newRow("legacy entry replaced") << "Bernd"
                                           << "17" << false << int(UserAdministration::Replacement::Replaced);
    QTest::newRow("entry changed since") << "Bernd"
                                         << "18" << false << int(UserAdministration::Replacement::Skipped);
    QTest::newRow("user removed since") << "Zora"
                                        << "17" << false << int(UserAdministration::Replacement::Skipped);
    QTest::newRow("write fails") << "Bernd"
                                 << "17" << true << int(UserAdministration::Replacement::Failed);
}

// Checks the path used when a login renews an old digest. Unlike adding or removing, it reports a
// failure only through its return value: no fatal signal and no prompt.
void tst_UserAdministration::replaceDigest()
{
    QFETCH(QString, name);
    QFETCH(QString, legacy);
    QFETCH(bool, writeFails);
    QFETCH(int, outcome);
    const QString digest = *PasswordDigest::create(QStringLiteral("b2"));
    if (writeFails) {
        QFile::remove(m_folder->filePath(QStringLiteral("user.txt")));
        QDir(m_folder->path()).mkpath(QStringLiteral("user.txt/inhalt"));
    }
    QSignalSpy fatal(m_admin.get(), &UserAdministration::fatalError);
    QSignalSpy changed(m_admin.get(), &UserAdministration::rowsChanged);
    QCOMPARE(int(m_admin->replaceDigest(name, legacy, digest)), outcome);
    QCOMPARE(fatal.count(), 0);               // a login never ends the server
    QCOMPARE(m_prompt->asked, QStringList{}); // nor asks the administrator anything
    const bool replaced = outcome == int(UserAdministration::Replacement::Replaced);
    QCOMPARE(changed.count(), replaced ? 1 : 0);
    // Row 1 is Bernd. After a failed write the list must still hold 17, so that memory does not
    // claim a digest the file never received.
    QCOMPARE(m_admin->rows().at(1).digest, replaced ? digest : QStringLiteral("17"));
    // In this case user.txt is a folder, so there are no contents to compare.
    if (writeFails)
        return;
    // Only Bernd's digest line may differ; his flag, Anna's lines and the CR LF line ends stay
    // byte for byte.
    QCOMPARE(userFile(),
             replaced ? QByteArray("Anna\r\n-42\r\ntrue\r\nBernd\r\n") + digest.toLatin1() + QByteArray("\r\nfalse\r\n")
                      : m_original);
    QVERIFY(!backupExists());
}

// Uses its own administration because the one from init() has a prompt that answers at once. The
// prompt is declared first so that it outlives the administration referring to it.
void tst_UserAdministration::replaceDigestWaitsForAnAdd()
{
    // An add in progress owns the backup; the replacement waits for the next login.
    OpenPrompt prompt;
    UserAdministration admin(m_folder->path(), prompt);
    admin.fillFromTable(*m_users);
    admin.addUser();
    // Both conditions are needed: busy shows that the add has begun, and the stored callback shows
    // that it is waiting for an answer.
    QVERIFY(admin.isBusy() && prompt.pending);
    QCOMPARE(admin.replaceDigest(QStringLiteral("Bernd"), QStringLiteral("17"),
                                 *PasswordDigest::create(QStringLiteral("b2"))),
             UserAdministration::Replacement::Deferred);
    QCOMPARE(userFile(), m_original);
    QVERIFY(backupExists()); // the add's own copy
}

QTEST_GUILESS_MAIN(tst_UserAdministration)
#include "tst_useradministration.moc"
