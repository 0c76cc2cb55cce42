#include "client/core/loginform.h"

#include "client/core/clienthelpers.h"
#include "client/core/clientlogging.h"
#include "client/core/urlfetcher.h"
#include "platform/secrets/secretstore.h"

#include <QPointer>
#include <QSettings>

namespace {
const QString Group = QStringLiteral("UserData");
}

LoginForm::LoginForm(QObject *parent) : QObject(parent), m_fetcher(new UrlFetcher(this))
{
}

LoginForm::~LoginForm() = default;

void LoginForm::setPasswordStore(PasswordReader read, PasswordWriter write)
{
    m_readPassword = std::move(read);
    m_writePassword = std::move(write);
}

void LoginForm::setSecretStore(SecretStore *store)
{
    if (!store) {
        setPasswordStore({}, {});
        return;
    }
    QPointer<SecretStore> secrets(store);
    setPasswordStore(
        [secrets](std::function<void(const QString &)> done) {
            if (secrets)
                secrets->read(passwordKey(), std::move(done));
        },
        [secrets](const QString &password) {
            if (secrets)
                secrets->write(passwordKey(), password);
        });
}

void LoginForm::loadRemembered(QSettings &store)
{
    store.beginGroup(Group);
    m_name = ClientHelpers::rot13(store.value(QStringLiteral("Name")).toString());
    m_server = ClientHelpers::rot13(store.value(QStringLiteral("Serv")).toString());
    m_encrypted = store.value(QStringLiteral("Encrypted"), true).toBool();
    store.endGroup();
    // Each showing starts without a password; only the password store brings one back.
    m_password.clear();
    emit fieldsChanged();
    if (m_readPassword) {
        QPointer<LoginForm> self(this);
        m_readPassword([self](const QString &password) {
            // The answer may come after the user has typed one; theirs wins.
            if (self && self->m_password.isEmpty()) {
                self->m_password = password;
                emit self->fieldsChanged();
            }
        });
    }
}

void LoginForm::storeRemembered(QSettings &store) const
{
    store.beginGroup(Group);
    store.setValue(QStringLiteral("Name"), ClientHelpers::rot13(m_name));
    store.setValue(QStringLiteral("Serv"), ClientHelpers::rot13(m_server));
    store.setValue(QStringLiteral("Encrypted"), m_encrypted);
    store.endGroup();
    store.sync();
    if (m_writePassword)
        m_writePassword(m_password);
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

void LoginForm::submit()
{
    if (m_fetching)
        return;
    if (m_server.left(4).toLower() == QLatin1String("http")) {
        // The page is fetched without blocking; the form stays usable meanwhile.
        m_fetching = true;
        QPointer<LoginForm> self(this);
        m_fetcher->fetchUrlText(m_server, [self, lookup = ++m_lookup](const QString &text) {
            if (!self || self->m_lookup != lookup)
                return;
            self->m_fetching = false;
            self->finishSubmit(text);
        });
        return;
    }
    finishSubmit(m_server);
}

void LoginForm::cancelLookup()
{
    ++m_lookup;
    m_fetching = false;
}

void LoginForm::finishSubmit(const QString &serverAddress)
{
    if (!ClientHelpers::isValidServerAddress(serverAddress)) {
        qCDebug(lcSession) << "login not submitted: no valid server address" << serverAddress;
        return;
    }
    emit submitted(LoginRequest{m_name, m_password, serverAddress, m_encrypted});
}
