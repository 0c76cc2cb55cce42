// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSettings;
class SecretStore;
class UrlFetcher;

/// What "Verbinden" settles: who logs in where, and how.
struct LoginRequest
{
    QString name;
    QString password;
    /// The server's host: an IPv4 or IPv6 address (no brackets), "localhost" or a
    /// host name that resolved; never a web page's address (the page has been read).
    QString serverAddress;
    bool encrypted = true;
    /// The port the field named; 0: the session's own.
    quint16 port = 0;
};

/// The login dialog's content and rules, without widgets: user name, password and
/// server address (or the address of a web page whose text is the server address),
/// "Verschlüsselt verbinden" (on unless switched off) and "Passwort speichern" (on
/// unless switched off). Name and server are remembered ROT13-encoded in the
/// settings group "UserData", the two flags there as "Encrypted" and "SavePassword",
/// the password only through the password store, keyed by user name and server, and
/// only once the server has accepted that login (passwordAccepted()).
///
/// The server field is checked as ServerAddress does; a host name is looked up
/// without blocking before it is submitted. What is wrong is said in problemFound().
class LoginForm : public QObject
{
    Q_OBJECT
public:
    /// Where the password is remembered. `read` answers nothing (nullopt) when no
    /// store answered, the empty text when none is kept under the key; `write`
    /// answers whether the store took it.
    struct PasswordStore
    {
        std::function<void(const QString &key, std::function<void(std::optional<QString>)>)> read;
        std::function<void(const QString &key, const QString &password, std::function<void(bool)>)> write;
        std::function<void(const QString &key)> remove;
    };

    explicit LoginForm(QObject *parent = nullptr);
    ~LoginForm() override;

    /// The key of the password remembered for `name` on the server field `server`.
    static QString passwordKey(const QString &name, const QString &server);
    static QString invalidAddressText() { return QStringLiteral("Die Serveradresse ist ungültig."); }
    static QString notFoundText(const QString &name);
    static QString noKeyringText() { return QStringLiteral("Passwort wird nicht gespeichert (kein Schlüsselbund)"); }

    /// Without one the password is neither read nor remembered anywhere.
    void setPasswordStore(PasswordStore store);
    /// The password in the secret store under passwordKey() (null: not remembered).
    void setSecretStore(SecretStore *store);

    /// Fills the fields from "UserData" (and the password store, whose answer may
    /// come later: a password typed meanwhile wins).
    void loadRemembered(QSettings &store);
    /// Writes the fields back; with "Passwort speichern" off the password kept for
    /// this name and server is removed. The password itself is never written here.
    void storeRemembered(QSettings &store);

    QString name() const { return m_name; }
    QString password() const { return m_password; }
    QString server() const { return m_server; }
    bool encrypted() const { return m_encrypted; }
    bool savePassword() const { return m_savePassword; }
    void setName(const QString &name);
    void setPassword(const QString &password);
    void setServer(const QString &server);
    void setEncrypted(bool encrypted);
    void setSavePassword(bool save);

    /// "Verbinden": a field starting with "http" (any case) is fetched without
    /// blocking and its text taken as the address; a host name is looked up; a
    /// valid address that can be reached is submitted(), anything else is a problemFound().
    void submit();
    /// The form is no longer shown: a page or name still being looked up submits nothing.
    void cancelLookup();
    /// True while a web page is being fetched or a name looked up for the address.
    bool isFetching() const { return m_fetching; }

    /// The server accepted the last submitted login: with "Passwort speichern" on
    /// its password is remembered now (an empty one never).
    void passwordAccepted();
    /// True once the password store failed in this run; it is not asked again.
    bool isStoreUnavailable() const { return m_storeUnavailable; }

signals:
    /// A field was set from outside the typing (remembered values, the late password).
    void fieldsChanged();
    /// The address is settled, valid and found.
    void submitted(const LoginRequest &request);
    /// What stopped "Verbinden", in German, to be shown under the server field.
    void problemFound(const QString &text);
    /// Once per run: the password store could not keep the password (noKeyringText()).
    void passwordNotStored(const QString &text);

private:
    void finishSubmit(const QString &serverAddress);
    void markStoreUnavailable();

    UrlFetcher *m_fetcher;
    PasswordStore m_store;
    QString m_name;
    QString m_password;
    QString m_server;
    bool m_encrypted = true;
    bool m_savePassword = true;
    bool m_fetching = false;
    bool m_storeUnavailable = false;
    bool m_unavailableSaid = false;
    quint32 m_lookup = 0; // a page or name answer for an older lookup is ignored
    // What passwordAccepted() keeps: the last submitted login's key and password.
    QString m_submittedKey;
    QString m_submittedPassword;
    bool m_submittedSave = false;
};
