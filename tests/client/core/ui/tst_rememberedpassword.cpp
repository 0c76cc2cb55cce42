// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/connectdialog.h"
#include "platform/secrets/secretstore.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// Runs under tests/support/run-secrets.sh: a private, unlocked gnome-keyring and a
// temporary home, so the settings and the keyring are this test's own.
class tst_RememberedPassword : public QObject
{
    Q_OBJECT
private slots:
    void passwordComesBackFromTheSecretService();
    void emptyFieldNeverDeletes();

private:
    /// One login dialog, as the program opens it: with `typed`, "Verbinden" and the
    /// server's acceptance follow, otherwise "Beenden".
    static QString openTypeAndClose(SecretStore &store, const QString *typed)
    {
        LoginForm form;
        form.setSecretStore(&store);
        QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        form.loadRemembered(settings);
        ConnectDialog dialog(form);
        // The stored password arrives from the service a moment later.
        const bool answered = QTest::qWaitFor([&store] { return store.pendingCount() == 0; }, SecretStore::TimeoutMs);
        const QString shown = answered ? dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->text()
                                       : QStringLiteral("<no answer>");
        dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(QStringLiteral("Anna"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("127.0.0.1"));
        if (typed)
            dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(*typed);
        dialog.show();
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(typed ? QStringLiteral("cmdConnect") : QStringLiteral("cmdEnd")),
            Qt::LeftButton);
        if (typed)
            form.passwordAccepted();
        store.waitForPending();
        return shown;
    }
};

void tst_RememberedPassword::passwordComesBackFromTheSecretService()
{
    SecretStore store(QStringLiteral("Zwatter"));
    const QString secret = QStringLiteral("Gehe1m|äß");
    QCOMPARE(openTypeAndClose(store, &secret), QString());
    QCOMPARE(openTypeAndClose(store, nullptr), secret);

    // Never in the settings file or anywhere else in the configuration folder.
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                       QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains("Gehe1m"), qPrintable(file.fileName()));
        ++read;
    }
    QVERIFY(read > 0); // the dialog's settings were written there
}

void tst_RememberedPassword::emptyFieldNeverDeletes()
{
    SecretStore store(QStringLiteral("Zwatter"));
    const QString secret = QStringLiteral("kurz");
    const QString empty;
    openTypeAndClose(store, &secret);
    QCOMPARE(openTypeAndClose(store, &empty), secret);
    QCOMPARE(openTypeAndClose(store, nullptr), secret);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tst_RememberedPassword test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rememberedpassword.moc"
