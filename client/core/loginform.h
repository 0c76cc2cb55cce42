#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSettings;
class SecretStore;
class UrlFetcher;

/// What "Verbinden" settles: who logs in where, and how.
struct LoginRequest
{
    QString name;
    QString password;
    /// Dotted, never a web page's address (the page has been read by then).
    QString serverAddress;
    bool encrypted = true;
};

/// The login dialog's content and rules, without widgets: user name, password and
/// server address (or the address of a web page whose text is the server address),
/// and "Verschlüsselt verbinden" (on unless switched off). Name and server are
/// remembered ROT13-encoded in the settings group "UserData", the encrypted flag
/// there as "Encrypted", the password only through the password store. Fields are
/// taken as typed (no trimming); an invalid address submits nothing, without a message.
class LoginForm : public QObject
{
    Q_OBJECT
public:
    using PasswordReader = std::function<void(std::function<void(const QString &)>)>;
    using PasswordWriter = std::function<void(const QString &)>;

    explicit LoginForm(QObject *parent = nullptr);
    ~LoginForm() override;

    /// The key of the remembered password in the secret store.
    static QString passwordKey() { return QStringLiteral("Pass"); }

    /// Without them the password is neither read nor remembered anywhere.
    void setPasswordStore(PasswordReader read, PasswordWriter write);
    /// The password in the secret store under passwordKey() (null: not remembered).
    void setSecretStore(SecretStore *store);

    /// Fills the fields from "UserData" (and the password store, whose answer may
    /// come later: a password typed meanwhile wins).
    void loadRemembered(QSettings &store);
    /// Writes the fields back (the password to the password store only).
    void storeRemembered(QSettings &store) const;

    QString name() const { return m_name; }
    QString password() const { return m_password; }
    QString server() const { return m_server; }
    bool encrypted() const { return m_encrypted; }
    void setName(const QString &name);
    void setPassword(const QString &password);
    void setServer(const QString &server);
    void setEncrypted(bool encrypted);

    /// "Verbinden": a field starting with "http" (any case) is fetched without
    /// blocking and its text taken as the address; a valid address is submitted().
    void submit();
    /// The form is no longer shown: a web page still being fetched submits nothing.
    void cancelLookup();
    /// True while a web page is being fetched for the address.
    bool isFetching() const { return m_fetching; }

signals:
    /// A field was set from outside the typing (remembered values, the late password).
    void fieldsChanged();
    /// The address is settled and valid.
    void submitted(const LoginRequest &request);

private:
    void finishSubmit(const QString &serverAddress);

    UrlFetcher *m_fetcher;
    PasswordReader m_readPassword;
    PasswordWriter m_writePassword;
    QString m_name;
    QString m_password;
    QString m_server;
    bool m_encrypted = true;
    bool m_fetching = false;
    quint32 m_lookup = 0; // a page answer for an older lookup is ignored
};
