// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/loginform.h"

#include "client/core/clienthelpers.h"
#include "client/core/clientlogging.h"
#include "client/core/serveraddress.h"
#include "client/core/urlfetcher.h"
#include "platform/secrets/secretstore.h"

#include <QHostInfo>
#include <QPointer>
#include <QSettings>

namespace {
// Used for both reading and writing the settings; with another name here, logins remembered so far
// would no longer be found.
const QString Group = QStringLiteral("UserData");
}

LoginForm::LoginForm(QObject *parent) : QObject(parent), m_fetcher(new UrlFetcher(this)) {}

LoginForm::~LoginForm() = default;

// Loading, removing and saving a password must all build the key here, or they would miss each
// other's entries. Name "Ann" with server " HOST " gives "Pass/Ann@host"; the letter case of the
// name still counts.
QString LoginForm::passwordKey(const QString &name, const QString &server)
{
    // One entry per user and server; the server as typed, whatever its letter case.
    return QStringLiteral("Pass/%1@%2").arg(name, server.trimmed().toLower());
}

QString LoginForm::notFoundText(const QString &name)
{
    return QStringLiteral("Der Server %1 wurde nicht gefunden.").arg(name);
}

// Each of the three functions may be empty; the form tests a function before it calls it.
void LoginForm::setPasswordStore(PasswordStore store)
{
    m_store = std::move(store);
}

// Wraps the secret store in the three functions the form works with. Null installs empty
// functions, and the form then neither reads nor saves passwords.
void LoginForm::setSecretStore(SecretStore *store)
{
    if (!store) {
        setPasswordStore({});
        return;
    }
    // The functions do not own the store. Once it is destroyed the pointer is null, and a call
    // does nothing and does not report back through done.
    QPointer<SecretStore> secrets(store);
    PasswordStore passwords;
    passwords.read = [secrets](const QString &key, std::function<void(std::optional<QString>)> done) {
        if (secrets)
            secrets->readEntry(key, std::move(done));
    };
    passwords.write = [secrets](const QString &key, const QString &password, std::function<void(bool)> done) {
        if (secrets)
            secrets->write(key, password, std::move(done));
    };
    passwords.remove = [secrets](const QString &key) {
        if (secrets)
            secrets->remove(key);
    };
    setPasswordStore(std::move(passwords));
}

void LoginForm::loadRemembered(QSettings &store)
{
    store.beginGroup(Group);
    // storeRemembered applies the same rot13 when writing: shifting by 13 twice gives the original
    // letters.
    m_name = ClientHelpers::rot13(store.value(QStringLiteral("Name")).toString());
    m_server = ClientHelpers::rot13(store.value(QStringLiteral("Serv")).toString());
    m_encrypted = store.value(QStringLiteral("Encrypted"), true).toBool();
    m_savePassword = store.value(QStringLiteral("SavePassword"), true).toBool();
    store.endGroup();
    // Each showing starts without a password; only the password store brings one back.
    m_password.clear();
    // Sent before the password is asked for, so name and server show at once; a second signal
    // follows if a password arrives.
    emit fieldsChanged();
    if (!m_store.read || !m_savePassword || m_storeUnavailable || m_name.isEmpty())
        return;
    QPointer<LoginForm> self(this);
    m_store.read(passwordKey(m_name, m_server), [self](std::optional<QString> password) {
        if (!self)
            return;
        // No value means the read failed. An empty password is a valid answer: it leaves the field
        // alone and the store in use.
        if (!password) {
            // A service that failed once (absent, or its prompt cancelled) is not asked again.
            self->m_storeUnavailable = true;
            return;
        }
        // The answer may come after the user has typed one; theirs wins.
        if (self->m_password.isEmpty() && !password->isEmpty()) {
            self->m_password = *password;
            emit self->fieldsChanged();
        }
    });
}

void LoginForm::storeRemembered(QSettings &store)
{
    store.beginGroup(Group);
    store.setValue(QStringLiteral("Name"), ClientHelpers::rot13(m_name));
    store.setValue(QStringLiteral("Serv"), ClientHelpers::rot13(m_server));
    store.setValue(QStringLiteral("Encrypted"), m_encrypted);
    store.setValue(QStringLiteral("SavePassword"), m_savePassword);
    store.endGroup();
    store.sync();
    // With saving switched off, a password kept earlier for this name and server is removed;
    // entries for other logins stay.
    if (!m_savePassword && m_store.remove && !m_storeUnavailable && !m_name.isEmpty())
        m_store.remove(passwordKey(m_name, m_server));
}

void LoginForm::setName(const QString &name)
{
    m_name = name;
}

void LoginForm::setPassword(const QString &password)
{
    m_password = password;
}

void LoginForm::setServer(const QString &server)
{
    m_server = server;
}

void LoginForm::setEncrypted(bool encrypted)
{
    m_encrypted = encrypted;
}

void LoginForm::setSavePassword(bool save)
{
    m_savePassword = save;
}

void LoginForm::submit()
{
    if (m_fetching)
        return;
    // Key, password and choice are copied because the fields can change before passwordAccepted()
    // needs them.
    m_submittedKey = passwordKey(m_name, m_server);
    m_submittedPassword = m_password;
    m_submittedSave = m_savePassword;
    const QString field = m_server.trimmed();
    if (field.left(4).toLower() == QLatin1String("http")) {
        // The page is fetched without blocking; the form stays usable meanwhile.
        m_fetching = true;
        QPointer<LoginForm> self(this);
        // Each lookup takes a new number. A reply whose number is no longer the current one is
        // ignored, so a late page cannot submit a login that was cancelled.
        m_fetcher->fetchUrlText(field, [self, lookup = ++m_lookup](const QString &text) {
            if (!self || self->m_lookup != lookup)
                return;
            self->m_fetching = false;
            self->finishSubmit(text);
        });
        return;
    }
    finishSubmit(field);
}

// The running request is not stopped; its reply merely becomes outdated. The flag must be cleared
// here, because an outdated reply returns before clearing it and submit() would stay blocked.
void LoginForm::cancelLookup()
{
    ++m_lookup;
    m_fetching = false;
}

// Takes the typed address or the text of the fetched page. It ends in problemFound or submitted,
// unless a name lookup is cancelled on the way.
void LoginForm::finishSubmit(const QString &serverAddress)
{
    const auto address = ServerAddress::parse(serverAddress);
    if (!address) {
        qCDebug(lcSession) << "login not submitted: no valid server address" << serverAddress;
        emit problemFound(invalidAddressText());
        return;
    }
    // Built before the lookup and copied into its callback, so edits made meanwhile do not change
    // this login.
    LoginRequest request{m_name, m_password, address->host, m_encrypted, address->port};
    if (!address->needsLookup()) {
        emit submitted(request);
        return;
    }
    // The name is looked up here only to say plainly when it does not exist; the
    // socket resolves it again and tries its addresses one after the other.
    m_fetching = true;
    // Named as typed (blanks and port left out), not in its ACE form.
    QString typed = serverAddress.trimmed();
    // "host:4000" is cut at its last colon to "host"; with port 0 there is no port part to cut.
    if (address->port != 0)
        typed.truncate(typed.lastIndexOf(u':'));
    QPointer<LoginForm> self(this);
    QHostInfo::lookupHost(address->host, this, [self, request, typed, lookup = ++m_lookup](const QHostInfo &info) {
        if (!self || self->m_lookup != lookup)
            return;
        self->m_fetching = false;
        // An answer without addresses counts as not found even when no error is reported.
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            qCDebug(lcSession) << "login not submitted:" << request.serverAddress << info.errorString();
            emit self->problemFound(notFoundText(typed));
            return;
        }
        emit self->submitted(request);
    });
}

void LoginForm::passwordAccepted()
{
    if (!m_submittedSave || m_submittedPassword.isEmpty() || !m_store.write)
        return;
    // A failed read sets this flag silently; the user is told here, when a password should have
    // been saved.
    if (m_storeUnavailable) {
        markStoreUnavailable();
        return;
    }
    QPointer<LoginForm> self(this);
    m_store.write(m_submittedKey, m_submittedPassword, [self](bool ok) {
        if (self && !ok)
            self->markStoreUnavailable();
    });
}

// Stops further use of the store, but tells the user only once for the life of this form, however
// many logins follow.
void LoginForm::markStoreUnavailable()
{
    m_storeUnavailable = true;
    if (m_unavailableSaid)
        return;
    m_unavailableSaid = true;
    emit passwordNotStored(noKeyringText());
}
