// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/transfer/acceptcountdown.h"
#include "client/transfer/fileoffers.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>

class QLabel;
class QPushButton;

/// frmAcceptFile: asks whether to take an offered file, not modal. "Annehmen" saves
/// into the "FilePath" folder, or the download folder while that option is empty
/// (enabled only when the folder is writable, else a line says why), "Speichern unter..."
/// into a folder picked now; "Ablehnen", the close box and the end of the 60-second
/// countdown refuse. The countdown rests while the folder picker is open; a
/// cancelled picker leaves the question open and the countdown running again.
class AcceptFileDialog : public QDialog
{
    Q_OBJECT
public:
    AcceptFileDialog(const AcceptQuestion &question, const QString &filePathOption, QWidget *parent = nullptr);

    AcceptCountdown &countdown() { return m_countdown; }
    /// The open folder picker, or null.
    QFileDialog *folderPicker() const { return m_picker; }

    /// Closes without answering: the offer was withdrawn (the chat connection is gone).
    void withdraw();

signals:
    void accepted(const QString &folder);
    void refused();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void refuse();
    void acceptInto(const QString &folder);
    void chooseFolder();

    QString m_folder;
    AcceptCountdown m_countdown;
    QLabel *m_imgIcon;
    QLabel *m_lblAsk;
    QPushButton *m_cmdNo;
    QPushButton *m_cmdAccept;
    QPushButton *m_cmdSaveAs;
    QLabel *m_lblFolderProblem;
    QPointer<QFileDialog> m_picker;
    bool m_answered = false;
};
