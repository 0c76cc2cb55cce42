// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;

/// "Gespeicherte Serverzertifikate": the servers whose certificates the client
/// trusts, each with its fingerprint, and a way to forget one (the next connection
/// to it asks again). Works on the settings file directly; deletes itself when closed.
class ServerCertificatesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServerCertificatesDialog(QWidget *parent = nullptr);

    /// The list shows what is remembered now.
    void reload();

private:
    void removeSelected();

    QTreeWidget *m_list = nullptr;
    QPushButton *m_cmdRemove = nullptr;
};
