#include "client/transfer/ui/sendfiledialog.h"

#include <QFileDialog>
#include <QFileInfo>

void openSendFileDialog(QWidget *owner, std::function<void(const QString &path)> picked)
{
    auto *dialog = new QFileDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [picked, answered](const QStringList &files) {
        *answered = true;
        if (files.size() == 1)
            picked(files.first());
        else
            picked(files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath());
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [picked, answered](int) {
        if (!*answered)
            picked(QString());
    });
    dialog->open();
}
