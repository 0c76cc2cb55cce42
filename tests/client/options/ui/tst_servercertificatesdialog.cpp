// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/servertrust.h"
#include "client/core/settings.h"
#include "client/options/ui/frmoptions.h"
#include "client/options/ui/servercertificatesdialog.h"
#include "tests/support/privatesettingsmain.h"

#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

// "Gespeicherte Serverzertifikate…": opened from the options dialog, it lists the
// trusted servers with their fingerprints and forgets the one the user removes.
class tst_ServerCertificatesDialog : public QObject
{
    Q_OBJECT
private slots:
    void listsAndRemoves();
};

void tst_ServerCertificatesDialog::listsAndRemoves()
{
    {
        // This store lives in its own scope because QSettings writes pending changes when
        // destroyed, so the entries are saved before Settings and the dialog read them.
        QSettings store = Settings::store();
        // The row comparisons below are exact, so an entry already in the group would break them.
        store.remove(ServerTrust::settingsGroup());
        ServerTrust::remember(store, QStringLiteral("localhost"), 81, QStringLiteral("AA:01"));
        // Same host, other port: the two must stay separate entries, as the removal of only one
        // shows at the end.
        ServerTrust::remember(store, QStringLiteral("localhost"), 8181, QStringLiteral("BB:02"));
        ServerTrust::remember(store, QStringLiteral("::1"), 8181, QStringLiteral("CC:03"));
    }
    Settings settings;
    auto *options = new FrmOptions(settings, nullptr);
    options->show();
    auto *open = options->findChild<QPushButton *>(QStringLiteral("cmdCertificates"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("Gespeicherte Serverzertifikate…"));
    open->click();
    auto *dialog = options->findChild<ServerCertificatesDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Gespeicherte Serverzertifikate"));
    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("lstCertificates"));
    auto *remove = dialog->findChild<QPushButton *>(QStringLiteral("cmdRemove"));
    // Reads the list afresh on each call, so the same lambda serves before and after the removal.
    auto rows = [list] {
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            shown << list->topLevelItem(i)->text(0) + u' ' + list->topLevelItem(i)->text(1);
        return shown;
    };
    // Rows come in a different order from the one they were stored in. Port 81 is left out of the
    // server name, 8181 is shown, and the IPv6 address gets brackets to set its colons apart from
    // the port.
    QCOMPARE(rows(), (QStringList{"[::1]:8181 CC:03", "localhost AA:01", "localhost:8181 BB:02"}));
    QVERIFY(!remove->isEnabled()); // nothing chosen yet
    // Row 2 is "localhost:8181 BB:02".
    list->setCurrentItem(list->topLevelItem(2));
    QVERIFY(remove->isEnabled());
    remove->click();
    QCOMPARE(rows(), (QStringList{"[::1]:8181 CC:03", "localhost AA:01"}));
    QSettings store = Settings::store();
    // An empty string means that nothing is remembered for this host and port.
    QCOMPARE(ServerTrust::remembered(store, QStringLiteral("localhost"), 8181), QString());
    QCOMPARE(ServerTrust::remembered(store, QStringLiteral("localhost"), 81), QStringLiteral("AA:01"));
    delete options;
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_ServerCertificatesDialog)
#include "tst_servercertificatesdialog.moc"
