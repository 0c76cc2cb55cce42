// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/ui/transferwindow.h"

#include "client/controls/widgethelpers.h"
#include "client/transfer/filechannel.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

// Shows one FileChannel at work and holds the window open until its closing message has been read.
// labelsChanged refreshes the texts through showLabels(), and finished leads to
// showClosingMessage(), whose box sets m_unloading and closes the window. Before that,
// closeEvent() ignores a close and asks the channel to unload, so the close box takes the same
// road as "Abbrechen". unloaded() is sent only by the final close.
TransferWindow::TransferWindow(FileChannel *channel, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint),
      m_channel(channel), m_progressBar(new QProgressBar(this)),
      m_cmdCancel(new QPushButton(QStringLiteral("Abbrechen"), this))
{
    setWindowTitle(channel->caption());
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmTransfer"));
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    const QStringList captions{QStringLiteral("Speicherort"), QStringLiteral("Größe"),
                               QStringLiteral("Geschwindigkeit"), QStringLiteral("Übertragen")};
    auto *grid = new QGridLayout(this);
    // Row i pairs caption i with value i + 4: for i = 1, "Größe" is lblInfo1 and its value
    // lblInfo5.
    for (int i = 0; i < 4; ++i) {
        m_lblInfo[i] = new QLabel(captions.at(i), this);
        m_lblInfo[i + 4] = new QLabel(this);
        m_lblInfo[i]->setObjectName(QStringLiteral("lblInfo%1").arg(i));
        m_lblInfo[i + 4]->setObjectName(QStringLiteral("lblInfo%1").arg(i + 4));
        grid->addWidget(m_lblInfo[i], i, 0);
        grid->addWidget(m_lblInfo[i + 4], i, 1);
    }
    // The window size follows the layout, so a free width here would let the window change with
    // the path. showLabels() also shortens the path to fit this label.
    m_lblInfo[4]->setFixedWidth(300);
    m_progressBar->setRange(0, 100);
    grid->addWidget(m_progressBar, 4, 0, 1, 2);
    // "über den Server" while relayed, where a resumed file went on; hidden otherwise.
    m_lblRoute = new QLabel(this);
    m_lblRoute->setObjectName(QStringLiteral("lblRoute"));
    grid->addWidget(m_lblRoute, 5, 0, 1, 2);
    grid->addWidget(m_cmdCancel, 6, 1, Qt::AlignRight);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_cmdCancel, &QPushButton::clicked, channel, &FileChannel::unload);
    connect(channel, &FileChannel::labelsChanged, this, &TransferWindow::showLabels);
    connect(channel, &FileChannel::finished, this, &TransferWindow::showClosingMessage);
    showLabels();
}

void TransferWindow::showLabels()
{
    // The channel is not owned and may be gone first; the last texts then stay as they are.
    if (!m_channel)
        return;
    m_lblInfo[4]->setText(WidgetHelpers::compactPathToWidth(m_channel->location(), m_lblInfo[4]));
    m_lblInfo[4]->setToolTip(m_channel->location());
    m_lblInfo[5]->setText(m_channel->sizeText());
    m_lblInfo[6]->setText(m_channel->speedText());
    m_lblInfo[7]->setText(m_channel->doneText());
    m_progressBar->setValue(m_channel->progress());
    m_lblRoute->setText(m_channel->routeText());
    m_lblRoute->setVisible(!m_lblRoute->text().isEmpty());
}

void TransferWindow::showClosingMessage(const QString &message, bool complete)
{
    // Brings the labels to their final values before the message appears over them.
    showLabels();
    m_cmdCancel->setEnabled(false);
    // On standard error too, so a log (and the end-to-end test) can read it.
    qInfo().noquote() << message;
    // Shown without a nested event loop; the window goes when it is closed.
    m_closingBox = new QMessageBox(complete ? QMessageBox::Information : QMessageBox::Critical,
                                   QStringLiteral("Zwatter"), message, QMessageBox::Ok, this);
    m_closingBox->setAttribute(Qt::WA_DeleteOnClose);
    // m_unloading has to be set before close(); otherwise closeEvent() ignores the close, the
    // channel has already ended, and the window stays.
    connect(m_closingBox, &QMessageBox::finished, this, [this] {
        m_unloading = true;
        close();
    });
    m_closingBox->open();
}

void TransferWindow::closeEvent(QCloseEvent *event)
{
    // Receivers of unloaded() run inside this close event, so they must not delete the window
    // directly.
    if (m_unloading) {
        emit unloaded();
        event->accept();
        return;
    }
    // A close the program did not start runs "Abbrechen"; the message follows.
    event->ignore();
    // After the end a click on the close box does nothing; only finishing the message box closes
    // the window.
    if (m_channel && !m_channel->isEnded())
        m_channel->unload();
}
