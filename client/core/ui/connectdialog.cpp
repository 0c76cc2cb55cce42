// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/connectdialog.h"

#include "client/core/settings.h"

#include <QCheckBox>
#include <QColor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

// Builds the login dialog at fixed pixel positions and keeps it in step with a LoginForm in both
// directions: edits go straight to the form's setters, and the form's fieldsChanged comes back
// through showForm(). The connect button only asks the form to submit. The form answers by signal:
// submitted leads to onSubmitted(), which keeps the request and accepts the dialog, while
// problemFound opens a message row through showProblem(). Closing runs through done(), which
// stores the form's fields before the dialog finishes.
ConnectDialog::ConnectDialog(LoginForm &form, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_form(&form)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("ZWT9 Verbinden..."));
    // Taller than the design by the rows of the two check boxes.
    setFixedSize(236, 170);
    // The small dialog font the layout was drawn for.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);

    const QString captions[3] = {QStringLiteral("Benutzername:"), QStringLiteral("Passwort:"),
                                 QStringLiteral("Serveradresse / InternetAdresse")};
    // The third field spans 69 to 87, inside the two-line caption beside it, which spans 56 to 95.
    const int fieldTops[3] = {8, 32, 69};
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

    m_chkSavePassword = new QCheckBox(QStringLiteral("Passwort speichern"), this);
    m_chkSavePassword->setObjectName(QStringLiteral("chkSavePassword"));
    m_chkSavePassword->setGeometry(8, 116, 220, 19);
    m_chkSavePassword->setChecked(true);

    m_lblProblem = new QLabel(this);
    m_lblProblem->setObjectName(QStringLiteral("lblProblem"));
    m_lblProblem->setWordWrap(true);
    // The label spans 91 to 116 and so overlaps the first check box at 98. It may only be shown
    // together with the shift that showProblem() applies to the rows below.
    m_lblProblem->setGeometry(8, 91, 220, ProblemHeight);
    QPalette warning = m_lblProblem->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
    m_lblProblem->setPalette(warning);
    m_lblProblem->hide();

    m_cmdConnect = new QPushButton(QStringLiteral("Verbinden"), this);
    m_cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    m_cmdConnect->setGeometry(16, 140, 97, 20);
    m_cmdConnect->setDefault(true);
    m_cmdEnd = new QPushButton(QStringLiteral("Beenden"), this);
    m_cmdEnd->setObjectName(QStringLiteral("cmdEnd"));
    m_cmdEnd->setGeometry(120, 140, 97, 20);
    // A push button in a dialog is auto-default and would become the default button once it had
    // focus; this leaves that role with cmdConnect.
    m_cmdEnd->setAutoDefault(false);

    setTabOrder(m_txtUserInfo[0], m_txtUserInfo[1]);
    setTabOrder(m_txtUserInfo[1], m_txtUserInfo[2]);
    setTabOrder(m_txtUserInfo[2], m_chkEncrypted);
    setTabOrder(m_chkEncrypted, m_chkSavePassword);
    setTabOrder(m_chkSavePassword, m_cmdConnect);
    setTabOrder(m_cmdConnect, m_cmdEnd);
    m_txtUserInfo[0]->setFocus();

    // Filled before the connections below exist, so the first values are not sent back to the form
    // as if they had been typed.
    showForm();
    connect(m_txtUserInfo[0], &QLineEdit::textChanged, &form, &LoginForm::setName);
    connect(m_txtUserInfo[1], &QLineEdit::textChanged, &form, &LoginForm::setPassword);
    connect(m_txtUserInfo[2], &QLineEdit::textChanged, &form, &LoginForm::setServer);
    connect(m_chkEncrypted, &QCheckBox::toggled, &form, &LoginForm::setEncrypted);
    connect(m_chkSavePassword, &QCheckBox::toggled, &form, &LoginForm::setSavePassword);
    connect(&form, &LoginForm::fieldsChanged, this, &ConnectDialog::showForm);
    connect(&form, &LoginForm::submitted, this, &ConnectDialog::onSubmitted);
    connect(&form, &LoginForm::problemFound, this, &ConnectDialog::showProblem);
    // A corrected field or a new try takes the old message away.
    connect(m_txtUserInfo[2], &QLineEdit::textEdited, this, [this] { showProblem(QString()); });
    connect(m_cmdConnect, &QPushButton::clicked, this, [this] { showProblem(QString()); });
    // Slots run in the order they were connected, so the old message is cleared before submit()
    // runs. The other way round, a problem reported during submit() would be wiped at once.
    connect(m_cmdConnect, &QPushButton::clicked, &form, &LoginForm::submit);
    connect(m_cmdEnd, &QPushButton::clicked, this, &QDialog::reject);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

ConnectDialog::~ConnectDialog() = default;

void ConnectDialog::showForm()
{
    if (!m_form)
        return;
    // Only what differs is set, so the caret stays where the user left it.
    const QString texts[3] = {m_form->name(), m_form->password(), m_form->server()};
    // The texts were read before the loop because setText() emits textChanged, which runs a setter
    // of the form while the loop is still going.
    for (int i = 0; i < 3; ++i) {
        if (m_txtUserInfo[i]->text() != texts[i])
            m_txtUserInfo[i]->setText(texts[i]);
    }
    m_chkEncrypted->setChecked(m_form->encrypted());
    m_chkSavePassword->setChecked(m_form->savePassword());
}

void ConnectDialog::showProblem(const QString &text)
{
    // Text and visibility must both match to skip the work. isVisible() is also false while the
    // dialog itself is hidden, so a repeated message then runs on and ends in the same layout,
    // because the positions below are absolute.
    if (text == m_lblProblem->text() && m_lblProblem->isVisible() == !text.isEmpty())
        return;
    m_lblProblem->setText(text);
    m_lblProblem->setVisible(!text.isEmpty());
    // The rows below the field move down by the message and back up without it.
    const int shift = text.isEmpty() ? 0 : ProblemHeight;
    // The base positions repeat those of the constructor and must change together with them. With
    // a message the check boxes go to 124 and 142, the buttons to 166 and the height to 196.
    m_chkEncrypted->move(8, 98 + shift);
    m_chkSavePassword->move(8, 116 + shift);
    m_cmdConnect->move(16, 140 + shift);
    m_cmdEnd->move(120, 140 + shift);
    setFixedSize(236, 170 + shift);
}

void ConnectDialog::onSubmitted(const LoginRequest &request)
{
    // A submission that arrives while the dialog is not on screen is neither recorded nor
    // accepted.
    if (!isVisible())
        return;
    m_request = request;
    // Request and flag are set before accept(), because accept() runs done(), whose
    // closedAndStored() may make a listener read them.
    m_connectRequested = true;
    accept();
}

void ConnectDialog::done(int result)
{
    if (m_form) {
        m_form->cancelLookup();
        QSettings store = Settings::store();
        m_form->storeRemembered(store);
    }
    QDialog::done(result);
    // Comes after QDialog::done(), so the result is set and finished() has already gone out when
    // listeners hear of it.
    emit closedAndStored();
}
