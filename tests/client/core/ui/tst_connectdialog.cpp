// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/ui/connectdialog.h"
#include "tests/support/privatesettingsmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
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
    void unknownNameIsSaidUnderTheField();
    void everyWayOfClosingStoresTheFields_data();
    void everyWayOfClosingStoresTheFields();
    void rememberedFieldsAreShownAgain();
    void encryptionOnUntilSwitchedOff();
    void passwordGoesOnlyToTheStore();
    void webPageNamesTheAddress();

private:
    // What a form submitted last, and how often. With calls at 0 a test can tell that nothing was
    // submitted, which empty strings alone would not show.
    struct Connect
    {
        int calls = 0;
        QString name, password, address;
    };
    // Copies each submitted request into seen and counts it. The lambda holds seen by reference,
    // so seen must stay alive for as long as the form can emit submitted. With the form as context
    // object the connection ends when the form does.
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
    static QLineEdit *nameField(ConnectDialog &dialog)
    {
        // findChild() searches the object tree by objectName and returns null for an unknown name.
        // The tests use the pointer directly, so these names must stay the same as in the dialog.
        return dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"));
    }
    static QLineEdit *passwordField(ConnectDialog &dialog)
    {
        return dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"));
    }
    static QLineEdit *serverField(ConnectDialog &dialog)
    {
        return dialog.findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"));
    }
    static QCheckBox *encryptedBox(ConnectDialog &dialog)
    {
        return dialog.findChild<QCheckBox *>(QStringLiteral("chkEncrypted"));
    }
    static QCheckBox *saveBox(ConnectDialog &dialog)
    {
        return dialog.findChild<QCheckBox *>(QStringLiteral("chkSavePassword"));
    }
    static QLabel *problem(ConnectDialog &dialog) { return dialog.findChild<QLabel *>(QStringLiteral("lblProblem")); }
    static QPushButton *connectButton(ConnectDialog &dialog)
    {
        return dialog.findChild<QPushButton *>(QStringLiteral("cmdConnect"));
    }
    static QPushButton *endButton(ConnectDialog &dialog)
    {
        return dialog.findChild<QPushButton *>(QStringLiteral("cmdEnd"));
    }

    // QApplication::focusWidget() is null until one of the application's windows is active, so a
    // test that asks for the focus has to go through here first.
    static void showAndActivate(ConnectDialog &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    // QSettings cannot be copied. Returning it like this works because the object is built
    // directly in the caller's variable. Organisation and application match those in init(), so
    // both reach the same storage.
    static QSettings store() { return QSettings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter")); }
};

// Qt Test calls this before each test function and again before each data row, so no test sees
// fields that an earlier one stored. sync() writes the clearing out at once.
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
    // This is the size without a message. The test for invalid addresses expects the dialog to
    // grow from it and to come back to it.
    QCOMPARE(dialog.size(), QSize(236, 170));
    QCOMPARE(saveBox(dialog)->text(), QStringLiteral("Passwort speichern"));
    QVERIFY(saveBox(dialog)->isChecked()); // on unless switched off
    QVERIFY(!problem(dialog)->isVisible());
}

// The focus starts in the name field, so the list begins with the control after it and ends with
// the name field itself: seven Tabs for seven controls also prove that the circle closes.
void tst_ConnectDialog::tabOrder()
{
    LoginForm form;
    ConnectDialog dialog(form);
    showAndActivate(dialog);
    const QList<QWidget *> expected{
        passwordField(dialog), serverField(dialog),   static_cast<QWidget *>(encryptedBox(dialog)),
        saveBox(dialog),       connectButton(dialog), endButton(dialog),
        nameField(dialog)};
    for (QWidget *next : expected) {
        // The key goes to whichever widget has the focus now, so each step carries on from the one
        // before. The first wrong stop ends the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void tst_ConnectDialog::enterInAnyFieldConnects_data()
{
    QTest::addColumn<int>("field");
    // The numbers are indexes into the fields array of the test, so the order of both has to
    // match.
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
    // A numeric address needs no lookup, which is why the result can be checked right after the
    // key press, without waiting.
    QTest::keyClicks(serverField(dialog), QStringLiteral("127.0.0.1"));
    QLineEdit *fields[] = {nameField(dialog), passwordField(dialog), serverField(dialog)};
    fields[field]->setFocus();
    QTest::keyClick(fields[field], Qt::Key_Return);
    // Exactly one, not at least one: a field and the default button must not both submit for the
    // same key press.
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
    QTest::newRow("underscore in name") << QStringLiteral("mein_server");
    // Four parts as required, but 256 does not fit into one byte. The next two rows have valid
    // parts and the wrong number of them.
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
    // Read straight after the click: these addresses are turned down on the spot, before any
    // lookup that would need waiting for.
    QCOMPARE(seen.calls, 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.connectRequested());
    QCOMPARE(closed.count(), 0);
    // No message box: the dialog is still the active window and says it under the field.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::activeWindow(), &dialog);
    QVERIFY(problem(dialog)->isVisible());
    QCOMPARE(problem(dialog)->text(), QStringLiteral("Die Serveradresse ist ungültig."));
    // QRect::bottom() is top plus height minus 1, so a field at 10 with height 20 ends at 29, and
    // the message may start at 29 or lower. The next check places the encryption box below the
    // message in the same way.
    QVERIFY(problem(dialog)->geometry().top() >= serverField(dialog)->geometry().bottom());
    QVERIFY(encryptedBox(dialog)->geometry().top() >= problem(dialog)->geometry().bottom());
    QCOMPARE(dialog.size(), QSize(236, 170 + ConnectDialog::ProblemHeight));
    // Typing in the field takes the message away, and the dialog its old size.
    QTest::keyClick(serverField(dialog), Qt::Key_X);
    QVERIFY(!problem(dialog)->isVisible());
    QCOMPARE(dialog.size(), QSize(236, 170));
}

void tst_ConnectDialog::unknownNameIsSaidUnderTheField()
{
    LoginForm form;
    ConnectDialog dialog(form);
    Connect seen;
    watch(form, seen);
    showAndActivate(dialog);
    // ".invalid" never resolves anywhere.
    serverField(dialog)->setText(QStringLiteral(" nas.fritz.invalid "));
    QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    // The lookup answers through the event loop, so the test has to keep that running until the
    // message shows. The long limit leaves room for a slow resolver.
    QTRY_VERIFY_WITH_TIMEOUT(problem(dialog)->isVisible(), 15000);
    QCOMPARE(problem(dialog)->text(), QStringLiteral("Der Server nas.fritz.invalid wurde nicht gefunden."));
    QCOMPARE(seen.calls, 0);
    QVERIFY(dialog.isVisible());
    // A failed lookup must also end the fetching state, not just show the message.
    QVERIFY(!form.isFetching());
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
    // Upper case shows that the field is stored as typed, not lowered first.
    serverField(dialog)->setText(QStringLiteral("LOCALHOST"));
    if (way == QLatin1String("connect"))
        QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    else if (way == QLatin1String("end"))
        QTest::mouseClick(endButton(dialog), Qt::LeftButton);
    else
        QVERIFY(dialog.close());
    // One signal per closing, whichever way was taken. It is counted without waiting, so LOCALHOST
    // has to be accepted without a lookup that answers later.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(dialog.connectRequested(), way == QLatin1String("connect"));
    QSettings settings = store();
    settings.sync();
    // Name and server are stored in ROT13: letters move 13 places and keep their case, everything
    // else stays. Anna-Lena becomes Naan-Yran with its hyphen, and LOCALHOST becomes YBPNYUBFG.
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("Naan-Yran"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("YBPNYUBFG"));
    QVERIFY(!settings.contains(QStringLiteral("UserData/Pass")));
}

void tst_ConnectDialog::rememberedFieldsAreShownAgain()
{
    {
        // The inner block destroys this QSettings before the form loads, which writes the values
        // out. They are ROT13, so Oreaq reads as Bernd, and the slashes, colon and dots of the
        // address stay as they are.
        QSettings settings = store();
        settings.setValue(QStringLiteral("UserData/Name"), QStringLiteral("Oreaq"));
        settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("uggc://rknzcyr.bet/freire.gkg"));
    }
    LoginForm form;
    ConnectDialog dialog(form);
    QSettings settings = store();
    // The dialog already exists when the form loads, so the values must travel from the form into
    // fields that are already built.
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
        // With no stored value encryption counts as on, so a missing key and a stored false must
        // be told apart when loading.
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
    // toBool() is false for a missing key too. The fresh form below settles it: a missing key
    // would load as on, so encrypted() can only be false there if false was really stored.
    QCOMPARE(settings.value(QStringLiteral("UserData/Encrypted")).toBool(), false);
    LoginForm again;
    again.loadRemembered(settings);
    QVERIFY(!again.encrypted());
    // Here the form is loaded before the dialog is built, so the box has to take its state from
    // the form at construction.
    ConnectDialog shown(again);
    QVERIFY(!encryptedBox(shown)->isChecked());
}

void tst_ConnectDialog::passwordGoesOnlyToTheStore()
{
    // Stands in for the password store. The key is made from the readable name and address, not
    // from their ROT13 form.
    QMap<QString, QString> kept{
        {LoginForm::passwordKey(QStringLiteral("Anna"), QStringLiteral("127.0.0.1")), QStringLiteral("alt")}};
    int writes = 0;
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("UserData/Name"), QStringLiteral("Naan")); // ROT13
        // An address of digits and dots has no letters, so its ROT13 form is the address itself.
        settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("127.0.0.1"));
    }
    LoginForm form;
    ConnectDialog dialog(form);
    LoginForm::PasswordStore passwords;
    // Calls done before returning, so the password is in the field as soon as loadRemembered() is
    // back. For an unknown key value() gives an empty string, not an empty optional.
    passwords.read = [&kept](const QString &key, std::function<void(std::optional<QString>)> done) {
        done(kept.value(key));
    };
    passwords.write = [&kept, &writes](const QString &key, const QString &password, std::function<void(bool)> done) {
        kept[key] = password;
        ++writes;
        done(true);
    };
    // Set before loadRemembered(), because the name and address that make up the key become known
    // there.
    form.setPasswordStore(passwords);
    QSettings settings = store();
    form.loadRemembered(settings);
    QCOMPARE(passwordField(dialog)->text(), QStringLiteral("alt"));
    showAndActivate(dialog);
    passwordField(dialog)->setText(QStringLiteral("neu|geheim"));
    QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    QVERIFY(dialog.connectRequested());
    QCOMPARE(writes, 0); // not before the server has taken it
    form.passwordAccepted();
    QCOMPARE(writes, 1);
    // Same name and address give the same key, so the new password replaces the old one. The bar
    // in it must come through unchanged.
    QCOMPARE(kept.value(LoginForm::passwordKey(QStringLiteral("Anna"), QStringLiteral("127.0.0.1"))),
             QStringLiteral("neu|geheim"));
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("UserData/SavePassword")).toBool(), true);
    // Goes through all stored keys instead of a known one, so a password written under an
    // unexpected name is found too. On failure the message names that key.
    for (const QString &key : settings.allKeys())
        QVERIFY2(!settings.value(key).toString().contains(QStringLiteral("geheim")), qPrintable(key));
}

void tst_ConnectDialog::webPageNamesTheAddress()
{
    // A one-shot web server whose page text is the server address.
    QTcpServer web;
    // Port 0 lets the system pick a free port, which serverPort() reports afterwards, so parallel
    // runs do not collide.
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    connect(&web, &QTcpServer::newConnection, this, [&web] {
        QTcpSocket *client = web.nextPendingConnection();
        connect(client, &QTcpSocket::readyRead, client, [client] {
            if (!client->readAll().contains("\r\n\r\n"))
                return;
            client->write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n10.0.0.5");
            // Closes only after the pending bytes have been written, so the answer still goes out
            // whole.
            client->disconnectFromHost();
        });
    });
    LoginForm form;
    ConnectDialog dialog(form);
    Connect seen;
    watch(form, seen);
    showAndActivate(dialog);
    // The scheme is in upper case to show that a web address is recognised whatever its case.
    const QString page = QStringLiteral("HTTP://127.0.0.1:%1/address.txt").arg(web.serverPort());
    serverField(dialog)->setText(page);
    QTest::mouseClick(connectButton(dialog), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(seen.calls, 1, 10000);
    QCOMPARE(seen.address, QStringLiteral("10.0.0.5"));
    // The field, not the page's text, is remembered.
    QSettings settings = store();
    settings.sync();
    // ROT13 of the field: HTTP becomes UGGC and address.txt becomes nqqerff.gkg. Digits do not
    // change, so the port can be filled into the encoded text.
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(),
             QStringLiteral("UGGC://127.0.0.1:%1/nqqerff.gkg").arg(web.serverPort()));
}

// init() empties the Zwatter settings. With a plain QTEST_MAIN those would be the settings of
// whoever runs the test.
ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_ConnectDialog)

#include "tst_connectdialog.moc"
