// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

class FileChannel;
class QLabel;
#include <QMessageBox>
class QProgressBar;
class QPushButton;

/// frmTransfer: shows where the file is, its size, the speed and the bytes done of
/// one FileChannel, and its closing message; "Abbrechen" and the close box end the
/// transfer. After the message box is closed the window goes and says so. Its
/// controls are named lblInfo0 … lblInfo7 (captions, then values),
/// ProgressBar, cmdCancel, and lblRoute ("über den Server", where a resumed file went
/// on; hidden when neither).
class TransferWindow : public QWidget
{
    Q_OBJECT
public:
    /// The window does not own the channel.
    explicit TransferWindow(FileChannel *channel, QWidget *parent = nullptr);

    /// The closing message, once shown.
    QMessageBox *closingBox() const { return m_closingBox; }

signals:
    /// The window is gone: the transfer has stopped and its message was read.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showLabels();
    void showClosingMessage(const QString &message, bool complete);

    QPointer<FileChannel> m_channel;
    QLabel *m_lblInfo[8];
    QLabel *m_lblRoute;
    QProgressBar *m_progressBar;
    QPushButton *m_cmdCancel;
    QPointer<QMessageBox> m_closingBox;
    bool m_unloading = false;
};
