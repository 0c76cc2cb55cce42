// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/loginform.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// frmConnect, the login dialog: shows a LoginForm (txtUserInfo0 name, txtUserInfo1
/// password, txtUserInfo2 server, chkEncrypted, chkSavePassword) and hands what is
/// typed to it. What the form finds wrong with the server field is shown under the
/// field (lblProblem); the dialog grows by that line while it is shown.
/// "Verbinden" (cmdConnect) is the default button, so Enter in any field connects;
/// the dialog closes as accepted once the form has submitted. Every way of closing
/// stores the form's fields first.
class ConnectDialog : public QDialog
{
    Q_OBJECT
public:
    /// The form must outlive the dialog; its remembered values are shown as they are now.
    explicit ConnectDialog(LoginForm &form, QWidget *parent = nullptr);
    ~ConnectDialog() override;

    /// True once "Verbinden" went through; request() is then what it settled.
    bool connectRequested() const { return m_connectRequested; }
    LoginRequest request() const { return m_request; }
    /// Height of the message under the server field (two lines of the small font).
    static constexpr int ProblemHeight = 26;

    /// Every way of closing ends here: the fields are stored first.
    void done(int result) override;

signals:
    /// The dialog has closed, by any of its ways, and its fields are stored.
    void closedAndStored();

private:
    void showForm();
    void onSubmitted(const LoginRequest &request);
    void showProblem(const QString &text);

    QPointer<LoginForm> m_form;
    QLineEdit *m_txtUserInfo[3] = {};
    QLabel *m_lblUserInfo[3] = {};
    QCheckBox *m_chkEncrypted = nullptr;
    QCheckBox *m_chkSavePassword = nullptr;
    QLabel *m_lblProblem = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdEnd = nullptr;
    LoginRequest m_request;
    bool m_connectRequested = false;
};
