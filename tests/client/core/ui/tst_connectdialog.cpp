#include "client/core/ui/connectdialog.h"
#include "tests/support/privatesettingsmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

/// The login dialog on the offscreen platform, with its own settings folder.
class tst_ConnectDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaultButtonAndFocus();
    void tabOrder();
    void enterInAnyFieldConnects_data();
    void enterInAnyFieldConnects();
    void invalidAddressKeepsDialogOpen_data();
    void invalidAddressKeepsDialogOpen();
    void everyWayOfClosingStoresTheFields_data();
    void everyWayOfClosingStoresTheFields();
    void rememberedFieldsAreShownAgain();
    void encryptionOnUntilSwitchedOff();
    void passwordGoesOnlyToTheStore();
    void webPageNamesTheAddress();

private:
    struct Connect
    {
        int calls = 0;
        QString name, password, address;
    };
    static void watch(LoginForm &form, Connect &seen)
    {
        connect(&form, &LoginForm::submitted, &form, [&seen](const LoginRequest &r) {
            ++seen.calls;
            seen.name = r.name;
            seen.password = r.password;
            seen.address = r.serverAddress;
        });
    }
    // The controls, found as the program names them.
    static QLineEdit *nameField(ConnectDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo0")); }
    static QLineEdit *passwordField(ConnectDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo1")); }
    static QLineEdit *serverField(ConnectDialog &dialog) { return dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo2")); }
    static QCheckBox *encryptedBox(ConnectDialog &dialog) { return dialog.findChild<QCheckBox *>(QStringLiteral("chkEncrypted")); }
    static QPushButton *connectButton(ConnectDialog &dialog) { return dialog.findChild<QPushButton *>(QStringLiteral("cmdConnect")); }
    static QPushButton *endButton(ConnectDialog &dialog) { return dialog.findChild<QPushButton *>(QStringLiteral("cmdEnd")); }

    static void showAndActivate(ConnectDialog &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    static QSettings store() { return QSettings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter")); }
};

void tst_ConnectDialog::init()
{
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.clear();
    settings.sync();
}

void tst_ConnectDialog::defaultButtonAndFocus()
{
    LoginForm form;
    ConnectDialog dialog(form);
    showAndActivate(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZWT9 Verbinden..."));
    QVERIFY(connectButton(dialog)->isDefault());
    QVERIFY(!endButton(dialog)->isDefault());
    QCOMPARE(connectButton(dialog)->text(), QStringLiteral("Verbinden"));
    QCOMPARE(endButton(dialog)->text(), QStringLiteral("Beenden"));
    QCOMPARE(QApplication::focusWidget(), nameField(dialog));
    QCOMPARE(passwordField(dialog)->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.size(), QSize(236, 152));
}

void tst_ConnectDialog::tabOrder()
{
    LoginForm form;
    ConnectDialog dialog(form);
    showAndActivate(dialog);
    const QList<QWidget *> expected{passwordField(dialog), serverField(dialog),
                                    static_cast<QWidget *>(encryptedBox(dialog)), connectButton(dialog),
                                    endButton(dialog), nameField(dialog)};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void tst_ConnectDialog::enterInAnyFieldConnects_data()
{
    QTest::addColumn<int>("field");
    QTest::newRow("name") << 0;
    QTest::newRow("password") << 1;
    QTest::newRow("server") << 2;
}

void tst_ConnectDialog::enterInAnyFieldConnects()
{
    QFETCH(int, field);
    LoginForm form;
    ConnectDialog dialog(form);
    Connect seen;
    watch(form, seen);
    showAndActivate(dialog);
    QTest::keyClicks(nameField(dialog), QStringLiteral(" Anna "));
    QTest::keyClicks(passwordField(dialog), QStringLiteral("geheim"));
    QTest::keyClicks(serverField(dialog), QStringLiteral("127.0.0.1"));
    QLineEdit *fields[] = {nameField(dialog), passwordField(dialog), serverField(dialog)};
    fields[field]->setFocus();
    QTest::keyClick(fields[field], Qt::Key_Return);
    QCOMPARE(seen.calls, 1);
    // Taken as typed: no trimming.
    QCOMPARE(seen.name, QStringLiteral(" Anna "));
    QCOMPARE(seen.password, QStringLiteral("geheim"));
    QCOMPARE(seen.address, QStringLiteral("127.0.0.1"));
    QVERIFY(dialog.connectRequested());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void tst_ConnectDialog::invalidAddressKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("host name") << QStringLiteral("server1");
    QTest::newRow("part above 255") << QStringLiteral("10.0.0.256");
    QTest::newRow("three parts") << QStringLiteral("10.0.0");
    QTest::newRow("five parts") << QStringLiteral("10.0.0.1.5");
}

void tst_ConnectDialog::invalidAddressKeepsDialogOpen()
{
    QFETCH(QString, address);
    LoginForm form;
    ConnectDialog dialog(form);
    Connect seen;
    watch(form, seen);
    QSignalSpy closed(&dialog, &ConnectDialog::closedAndStored);
    showAndActivate(dialog);
    serverField(dialog)->setText(address);
    QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    QCOMPARE(seen.calls, 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.connectRequested());
    QCOMPARE(closed.count(), 0);
    // No message box either: the dialog is still the active window.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::activeWindow(), &dialog);
}

void tst_ConnectDialog::everyWayOfClosingStoresTheFields_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Verbinden") << QStringLiteral("connect");
    QTest::newRow("Beenden") << QStringLiteral("end");
    QTest::newRow("close box") << QStringLiteral("close");
}

void tst_ConnectDialog::everyWayOfClosingStoresTheFields()
{
    QFETCH(QString, way);
    LoginForm form;
    ConnectDialog dialog(form);
    QSignalSpy closed(&dialog, &ConnectDialog::closedAndStored);
    showAndActivate(dialog);
    nameField(dialog)->setText(QStringLiteral("Anna-Lena"));
    serverField(dialog)->setText(QStringLiteral("LOCALHOST"));
    if (way == QLatin1String("connect"))
        QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    else if (way == QLatin1String("end"))
        QTest::mouseClick(endButton(dialog), Qt::LeftButton);
    else
        QVERIFY(dialog.close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(dialog.connectRequested(), way == QLatin1String("connect"));
    QSettings settings = store();
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("Naan-Yran"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("YBPNYUBFG"));
    QVERIFY(!settings.contains(QStringLiteral("UserData/Pass")));
}

void tst_ConnectDialog::rememberedFieldsAreShownAgain()
{
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("UserData/Name"), QStringLiteral("Oreaq"));
        settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("uggc://rknzcyr.bet/freire.gkg"));
    }
    LoginForm form;
    ConnectDialog dialog(form);
    QSettings settings = store();
    form.loadRemembered(settings);
    QCOMPARE(nameField(dialog)->text(), QStringLiteral("Bernd"));
    QCOMPARE(serverField(dialog)->text(), QStringLiteral("http://example.org/server.txt"));
    QCOMPARE(passwordField(dialog)->text(), QString());
}

void tst_ConnectDialog::encryptionOnUntilSwitchedOff()
{
    {
        LoginForm form;
        ConnectDialog dialog(form);
        QSettings settings = store();
        form.loadRemembered(settings); // nothing remembered yet
        QCOMPARE(encryptedBox(dialog)->text(), QStringLiteral("Verschlüsselt verbinden"));
        QVERIFY(form.encrypted());
        showAndActivate(dialog);
        QTest::mouseClick(encryptedBox(dialog), Qt::LeftButton);
        QVERIFY(!form.encrypted());
        QVERIFY(dialog.close());
    }
    QSettings settings = store();
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("UserData/Encrypted")).toBool(), false);
    LoginForm again;
    again.loadRemembered(settings);
    QVERIFY(!again.encrypted());
    ConnectDialog shown(again);
    QVERIFY(!encryptedBox(shown)->isChecked());
}

void tst_ConnectDialog::passwordGoesOnlyToTheStore()
{
    QString kept = QStringLiteral("alt");
    int writes = 0;
    LoginForm form;
    ConnectDialog dialog(form);
    form.setPasswordStore([&kept](std::function<void(const QString &)> done) { done(kept); },
                          [&kept, &writes](const QString &password) {
                              kept = password;
                              ++writes;
                          });
    QSettings settings = store();
    form.loadRemembered(settings);
    QCOMPARE(passwordField(dialog)->text(), QStringLiteral("alt"));
    showAndActivate(dialog);
    passwordField(dialog)->setText(QStringLiteral("neu|geheim"));
    QVERIFY(dialog.close());
    QCOMPARE(writes, 1);
    QCOMPARE(kept, QStringLiteral("neu|geheim"));
    settings.sync();
    for (const QString &key : settings.allKeys())
        QVERIFY2(!settings.value(key).toString().contains(QStringLiteral("geheim")), qPrintable(key));
}

void tst_ConnectDialog::webPageNamesTheAddress()
{
    // A one-shot web server whose page text is the server address.
    QTcpServer web;
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    connect(&web, &QTcpServer::newConnection, this, [&web] {
        QTcpSocket *client = web.nextPendingConnection();
        connect(client, &QTcpSocket::readyRead, client, [client] {
            if (!client->readAll().contains("\r\n\r\n"))
                return;
            client->write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n10.0.0.5");
            client->disconnectFromHost();
        });
    });
    LoginForm form;
    ConnectDialog dialog(form);
    Connect seen;
    watch(form, seen);
    showAndActivate(dialog);
    const QString page = QStringLiteral("HTTP://127.0.0.1:%1/address.txt").arg(web.serverPort());
    serverField(dialog)->setText(page);
    QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(seen.calls, 1, 10000);
    QCOMPARE(seen.address, QStringLiteral("10.0.0.5"));
    // The field, not the page's text, is remembered.
    QSettings settings = store();
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(),
             QStringLiteral("UGGC://127.0.0.1:%1/nqqerff.gkg").arg(web.serverPort()));
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_ConnectDialog)

#include "tst_connectdialog.moc"
