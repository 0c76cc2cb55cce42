// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/options/ui/servercertificatesdialog.h"

#include "client/core/servertrust.h"
#include "client/core/settings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

// Lists the remembered servers and lets the user drop the selected one. The constructor builds the
// controls and connects them, then calls reload(), which needs both m_list and m_cmdRemove.
// removeSelected() changes the store and calls reload() again, so the rows come from the store and
// are not edited in place.
ServerCertificatesDialog::ServerCertificatesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgServerCertificates"));
    setWindowTitle(QStringLiteral("Gespeicherte Serverzertifikate"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *hint = new QLabel(QStringLiteral("Diesen Servern wird vertraut. Entfernen Sie einen, fragt Zwatter bei der "
                                           "nächsten Verbindung wieder nach seinem Zertifikat."),
                            this);
    hint->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstCertificates"));
    m_list->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("Fingerabdruck (SHA-256)")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_cmdRemove = new QPushButton(QStringLiteral("&Entfernen"), this);
    m_cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    // Keeps Enter from removing an entry; it goes to the close button instead.
    m_cmdRemove->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("&Schließen"), this);
    close->setObjectName(QStringLiteral("cmdClose"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdRemove);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // Wide enough for a whole SHA-256 fingerprint beside the server.
    resize(820, 260);

    connect(m_cmdRemove, &QPushButton::clicked, this, &ServerCertificatesDialog::removeSelected);
    // accept() also honours WA_DeleteOnClose, so the button frees the dialog just as the close box
    // does.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_cmdRemove->setEnabled(!m_list->selectedItems().isEmpty()); });
    reload();
}

void ServerCertificatesDialog::reload()
{
    m_list->clear();
    QSettings store = Settings::store();
    const QList<ServerTrust::Entry> entries = ServerTrust::entries(store);
    // Each item is added to the list by its constructor and belongs to it, so clear() deletes it.
    for (const ServerTrust::Entry &entry : entries)
        new QTreeWidgetItem(m_list, {entry.server, entry.fingerprint});
    // A fresh list has no selection, and the button must not depend on a selection signal arriving
    // to show that.
    m_cmdRemove->setEnabled(false);
}

void ServerCertificatesDialog::removeSelected()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    QSettings store = Settings::store();
    // The list allows a single selection, so the first item is the only one. Its column 0 holds
    // the server name used as the key, and it must be read before reload() deletes the item.
    ServerTrust::forget(store, selected.first()->text(0));
    reload();
}
