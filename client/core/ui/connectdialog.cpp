/*
 * Lays out the connect dialog at fixed coordinates, fills it with the remembered entries and
 * closes it as accepted only for a valid server address. A click on the connect button leads to
 * finishConnect(), either directly or after a fetched page has supplied the address. Accepting and
 * cancelling both end in done(), which stores the entries, so they are kept even when the user
 * gives up. Answers that arrive later hold a guarded pointer to the dialog, since it may be gone
 * by then.
 */
#include "client/core/ui/connectdialog.h"

#include "client/core/clienthelpers.h"
#include "client/core/settings.h"
#include "client/core/urlfetcher.h"
#include "platform/secrets/secretstore.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

namespace {
const QString Group = QStringLiteral("UserData");
}

ConnectDialog::ConnectDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_fetcher(new UrlFetcher(this))
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("ZWT9 Verbinden..."));
    // Taller than the design by the encryption check box's row.
    setFixedSize(236, 152);
    // The small dialog font the layout was drawn for.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);

    const QString captions[3] = {QStringLiteral("Benutzername:"), QStringLiteral("Passwort:"),
                                 QStringLiteral("Serveradresse / InternetAdresse")};
    const int fieldTops[3] = {8, 32, 69};
    // The index has one meaning throughout the class: 0 is the user name, 1 the password, 2 the
    // server address.
    for (int i = 0; i < 3; ++i) {
        m_lblUserInfo[i] = new QLabel(captions[i], this);
        m_lblUserInfo[i]->setObjectName(QStringLiteral("lblUserInfo%1").arg(i));
        m_txtUserInfo[i] = new QLineEdit(this);
        m_txtUserInfo[i]->setObjectName(QStringLiteral("txtUserInfo%1").arg(i));
        m_txtUserInfo[i]->setGeometry(96, fieldTops[i], 129, 19);
        m_lblUserInfo[i]->setBuddy(m_txtUserInfo[i]);
    }
    m_lblUserInfo[0]->setGeometry(8, 8, 88, 19);
    m_lblUserInfo[1]->setGeometry(8, 32, 88, 19);
    // The server caption takes two lines beside its field.
    m_lblUserInfo[2]->setWordWrap(true);
    m_lblUserInfo[2]->setGeometry(8, 56, 88, 40);
    m_txtUserInfo[1]->setEchoMode(QLineEdit::Password);

    m_chkEncrypted = new QCheckBox(QStringLiteral("Verschlüsselt verbinden"), this);
    m_chkEncrypted->setObjectName(QStringLiteral("chkEncrypted"));
    m_chkEncrypted->setGeometry(8, 98, 220, 19);
    m_chkEncrypted->setChecked(true);

    m_cmdConnect = new QPushButton(QStringLiteral("Verbinden"), this);
    m_cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    m_cmdConnect->setGeometry(16, 122, 97, 20);
    m_cmdConnect->setDefault(true);
    m_cmdEnd = new QPushButton(QStringLiteral("Beenden"), this);
    m_cmdEnd->setObjectName(QStringLiteral("cmdEnd"));
    m_cmdEnd->setGeometry(120, 122, 97, 20);
    // Push buttons in a dialog are auto-default, so Return would trigger this one while it has the
    // focus; with that off, Return stays with the connect button.
    m_cmdEnd->setAutoDefault(false);

    // Each call continues from the widget the one before ended with; in another order the chain
    // would come out differently.
    setTabOrder(m_txtUserInfo[0], m_txtUserInfo[1]);
    setTabOrder(m_txtUserInfo[1], m_txtUserInfo[2]);
    setTabOrder(m_txtUserInfo[2], m_chkEncrypted);
    setTabOrder(m_chkEncrypted, m_cmdConnect);
    setTabOrder(m_cmdConnect, m_cmdEnd);
    m_txtUserInfo[0]->setFocus();

    connect(m_cmdConnect, &QPushButton::clicked, this, &ConnectDialog::onConnectClicked);
    connect(m_cmdEnd, &QPushButton::clicked, this, &QDialog::reject);

    // The available area leaves out task bars and the like. Without a screen the position is left
    // to the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

ConnectDialog::~ConnectDialog() = default;

void ConnectDialog::setPasswordStore(PasswordReader read, PasswordWriter write)
{
    m_readPassword = std::move(read);
    m_writePassword = std::move(write);
}

// A null store removes both hooks, and the password is then neither read nor written.
void ConnectDialog::setSecretStore(SecretStore *store)
{
    if (!store) {
        setPasswordStore({}, {});
        return;
    }
    // The two lambdas stay behind after this call and may outlive the store. The guarded pointer
    // turns null when the store is deleted; a read then gives no answer and a write does nothing.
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

// The password hooks must be set before this call, as this is where the reader is asked. Name and
// server were stored through rot13(), which undoes itself when applied again: "Gast" is stored as
// "Tnfg" and read back as "Gast".
void ConnectDialog::loadRemembered(QSettings &store)
{
    store.beginGroup(Group);
    m_txtUserInfo[0]->setText(ClientHelpers::rot13(store.value(QStringLiteral("Name")).toString()));
    m_txtUserInfo[2]->setText(ClientHelpers::rot13(store.value(QStringLiteral("Serv")).toString()));
    // An absent entry leaves encryption switched on.
    m_chkEncrypted->setChecked(store.value(QStringLiteral("Encrypted"), true).toBool());
    store.endGroup();
    if (m_readPassword) {
        // The reader may answer after the dialog has been deleted.
        QPointer<ConnectDialog> self(this);
        m_readPassword([self](const QString &password) {
            // The answer may come after the user has typed one; theirs wins.
            if (self && self->m_txtUserInfo[1]->text().isEmpty())
                self->m_txtUserInfo[1]->setText(password);
        });
    }
}

// The password goes only to the writer hook and not into `store`; without a writer it is not kept.
void ConnectDialog::storeRemembered(QSettings &store) const
{
    store.beginGroup(Group);
    store.setValue(QStringLiteral("Name"), ClientHelpers::rot13(m_txtUserInfo[0]->text()));
    store.setValue(QStringLiteral("Serv"), ClientHelpers::rot13(m_txtUserInfo[2]->text()));
    store.setValue(QStringLiteral("Encrypted"), m_chkEncrypted->isChecked());
    store.endGroup();
    store.sync();
    if (m_writePassword)
        m_writePassword(m_txtUserInfo[1]->text());
}

bool ConnectDialog::encrypted() const
{
    return m_chkEncrypted->isChecked();
}

void ConnectDialog::onConnectClicked()
{
    // Clicks during a fetch are ignored, so one dialog runs one fetch at a time.
    if (m_fetching)
        return;
    const QString field = m_txtUserInfo[2]->text();
    // Four letters cover both "http" and "https", in any letter case.
    if (field.left(4).toLower() == QLatin1String("http")) {
        // The page is fetched without blocking; the dialog stays usable meanwhile.
        m_fetching = true;
        QPointer<ConnectDialog> self(this);
        m_fetcher->fetchUrlText(field, [self](const QString &text) {
            if (!self)
                return;
            // The flag is cleared before the visibility test, so a dialog closed during the fetch
            // can fetch again when shown later, but does not connect behind the user's back.
            self->m_fetching = false;
            if (self->isVisible())
                self->finishConnect(text);
        });
        return;
    }
    finishConnect(field);
}

// The address is either the field's text or the fetched page's. The hook gets this resolved
// address, while storeRemembered() keeps the field's text, so a page entered once is fetched again
// on the next connect.
void ConnectDialog::finishConnect(const QString &serverAddress)
{
    // An invalid address changes nothing: the dialog stays open and the entries can be corrected.
    if (!ClientHelpers::isValidServerAddress(serverAddress))
        return;
    if (m_connectHook)
        m_connectHook(m_txtUserInfo[0]->text(), m_txtUserInfo[1]->text(), serverAddress);
    // Set before accept(), which runs done() and so emits closedAndStored() before it returns.
    m_connectRequested = true;
    accept();
}

void ConnectDialog::done(int result)
{
    QSettings store = Settings::store();
    // Storing comes before QDialog::done(), which emits accepted() or rejected(); whoever reacts
    // to those or to closedAndStored() finds the new entries in place.
    storeRemembered(store);
    QDialog::done(result);
    emit closedAndStored();
}
