#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class SecretStore;
class UrlFetcher;

/// frmConnect, the login dialog: user name, password and server address (or the
/// address of a web page whose text is the server address). "Verbinden" is the
/// default button, so Enter in any field connects; an invalid address keeps the
/// dialog open without a message. Name and server are remembered ROT13-encoded in
/// the settings group "UserData", the password only through the password hooks.
/// "Verschlüsselt verbinden" (on unless switched off, remembered there as
/// "Encrypted") asks for a TLS connection.
class ConnectDialog : public QDialog
{
    Q_OBJECT
public:
    /// The address to connect to has been settled; the caller prepares the
    /// connection (closing an old one) before the dialog closes as accepted.
    using ConnectHook = std::function<void(const QString &name, const QString &password,
                                           const QString &serverAddress)>;
    using PasswordReader = std::function<void(std::function<void(const QString &)>)>;
    using PasswordWriter = std::function<void(const QString &)>;

    explicit ConnectDialog(QWidget *parent = nullptr);
    ~ConnectDialog() override;

    void setConnectHook(ConnectHook hook) { m_connectHook = std::move(hook); }
    /// The key of the remembered password in the secret store.
    static QString passwordKey() { return QStringLiteral("Pass"); }

    /// Without them the password is neither read nor remembered anywhere.
    void setPasswordStore(PasswordReader read, PasswordWriter write);
    /// The password in the secret store under passwordKey() (null: not remembered).
    void setSecretStore(SecretStore *store);

    /// Fills the fields from "UserData" (and the password store).
    void loadRemembered(QSettings &store);
    /// Writes the fields back; runs whenever the dialog closes.
    void storeRemembered(QSettings &store) const;

    QLineEdit *nameField() const { return m_txtUserInfo[0]; }
    QLineEdit *passwordField() const { return m_txtUserInfo[1]; }
    QLineEdit *serverField() const { return m_txtUserInfo[2]; }
    QCheckBox *encryptedBox() const { return m_chkEncrypted; }
    bool encrypted() const;
    QPushButton *connectButton() const { return m_cmdConnect; }
    QPushButton *endButton() const { return m_cmdEnd; }

    /// True once "Verbinden" went through.
    bool connectRequested() const { return m_connectRequested; }
    /// True while a web page is being fetched for the address.
    bool isFetching() const { return m_fetching; }

    /// "Verbinden".
    void onConnectClicked();
    /// Every way of closing ends here: the fields are stored first.
    void done(int result) override;

signals:
    /// The dialog has closed, by any of its ways, and its fields are stored.
    void closedAndStored();

private:
    void finishConnect(const QString &serverAddress);

    QLineEdit *m_txtUserInfo[3] = {};
    QLabel *m_lblUserInfo[3] = {};
    QCheckBox *m_chkEncrypted = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdEnd = nullptr;
    UrlFetcher *m_fetcher = nullptr;
    ConnectHook m_connectHook;
    PasswordReader m_readPassword;
    PasswordWriter m_writePassword;
    bool m_connectRequested = false;
    bool m_fetching = false;
};
