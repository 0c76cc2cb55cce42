/*
 * Drives the login dialog with simulated keys and clicks and checks what it reports and what it
 * remembers. Each test builds its own dialog, and results that leave through a callback are caught
 * in local variables. Tests that simulate input first make the dialog the active window. The
 * settings are what the tests share, so they are emptied before every test. Name and address are
 * expected there with their letters moved 13 places, while the password may travel only through
 * the store callbacks.
 */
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
    // What the connect hook was given. The counter lets a test tell no call from a call with empty
    // values, and one call from two.
    struct Connect
    {
        int calls = 0;
        QString name, password, address;
    };
    static void watch(ConnectDialog &dialog, Connect &seen)
    {
        dialog.setConnectHook([&seen](const QString &n, const QString &p, const QString &a) {
            ++seen.calls;
            seen.name = n;
            seen.password = p;
            seen.address = a;
        });
    }
    // Keyboard focus needs an active window, so tests that send input or read focusWidget() come
    // through here first. It returns void because QVERIFY leaves the function with a plain return.
    static void showAndActivate(ConnectDialog &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    // QSettings can't be copied; C++17 builds the returned object directly in the caller. The
    // names must match those in init(), or tests would read values that were not cleared.
    static QSettings store() { return QSettings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter")); }
};

// Qt Test calls this before every test function and again before each data row, so nothing one row
// stored can satisfy the next.
void tst_ConnectDialog::init()
{
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.clear();
    settings.sync();
}

void tst_ConnectDialog::defaultButtonAndFocus()
{
    ConnectDialog dialog;
    showAndActivate(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZWT9 Verbinden..."));
    QVERIFY(dialog.connectButton()->isDefault());
    QVERIFY(!dialog.endButton()->isDefault());
    QCOMPARE(dialog.connectButton()->text(), QStringLiteral("Verbinden"));
    QCOMPARE(dialog.endButton()->text(), QStringLiteral("Beenden"));
    QCOMPARE(QApplication::focusWidget(), dialog.nameField());
    QCOMPARE(dialog.passwordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.size(), QSize(236, 152));
}

// Starts at the name field and sends each Tab to whichever widget has the focus now. Six presses
// visit the other five widgets and return to the name, so the chain is closed.
void tst_ConnectDialog::tabOrder()
{
    ConnectDialog dialog;
    showAndActivate(dialog);
    const QList<QWidget *> expected{dialog.passwordField(), dialog.serverField(),
                                    static_cast<QWidget *>(dialog.encryptedBox()), dialog.connectButton(),
                                    dialog.endButton(), dialog.nameField()};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

// Qt Test pairs this with the test of the same name without _data. The number indexes the fields
// array there, so rows and array must keep the same order.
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
    ConnectDialog dialog;
    Connect seen;
    watch(dialog, seen);
    showAndActivate(dialog);
    QTest::keyClicks(dialog.nameField(), QStringLiteral(" Anna "));
    QTest::keyClicks(dialog.passwordField(), QStringLiteral("geheim"));
    QTest::keyClicks(dialog.serverField(), QStringLiteral("127.0.0.1"));
    QLineEdit *fields[] = {dialog.nameField(), dialog.passwordField(), dialog.serverField()};
    fields[field]->setFocus();
    QTest::keyClick(fields[field], Qt::Key_Return);
    // Compared without a wait, so for a literal address the hook has to run before keyClick()
    // returns. Exactly one call, although Return concerns both the field and the default button.
    QCOMPARE(seen.calls, 1);
    // Taken as typed: no trimming.
    QCOMPARE(seen.name, QStringLiteral(" Anna "));
    QCOMPARE(seen.password, QStringLiteral("geheim"));
    QCOMPARE(seen.address, QStringLiteral("127.0.0.1"));
    QVERIFY(dialog.connectRequested());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// The host name server1 is refused, while the closing test below shows that LOCALHOST is accepted.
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
    ConnectDialog dialog;
    Connect seen;
    watch(dialog, seen);
    QSignalSpy closed(&dialog, &ConnectDialog::closedAndStored);
    showAndActivate(dialog);
    dialog.serverField()->setText(address);
    QTest::mouseClick(dialog.connectButton(), Qt::LeftButton);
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

// All three ways must store the same two fields and emit closedAndStored once; only the Verbinden
// button may set connectRequested().
void tst_ConnectDialog::everyWayOfClosingStoresTheFields()
{
    QFETCH(QString, way);
    ConnectDialog dialog;
    QSignalSpy closed(&dialog, &ConnectDialog::closedAndStored);
    showAndActivate(dialog);
    dialog.nameField()->setText(QStringLiteral("Anna-Lena"));
    dialog.serverField()->setText(QStringLiteral("LOCALHOST"));
    if (way == QLatin1String("connect"))
        QTest::mouseClick(dialog.connectButton(), Qt::LeftButton);
    else if (way == QLatin1String("end"))
        QTest::mouseClick(dialog.endButton(), Qt::LeftButton);
    else
        QVERIFY(dialog.close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(dialog.connectRequested(), way == QLatin1String("connect"));
    QSettings settings = store();
    settings.sync();
    // Letters are stored moved by 13 places and keep their case, other characters stay. In
    // Anna-Lena, A becomes N, n becomes a and the hyphen is kept, giving Naan-Yran.
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("Naan-Yran"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("YBPNYUBFG"));
    QVERIFY(!settings.contains(QStringLiteral("UserData/Pass")));
}

void tst_ConnectDialog::rememberedFieldsAreShownAgain()
{
    {
        // The values are in stored form, so loading must move the letters back: Oreaq gives Bernd.
        // Leaving the block destroys this object, which writes them out before the dialog is made.
        QSettings settings = store();
        settings.setValue(QStringLiteral("UserData/Name"), QStringLiteral("Oreaq"));
        settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("uggc://rknzcyr.bet/freire.gkg"));
    }
    ConnectDialog dialog;
    QSettings settings = store();
    dialog.loadRemembered(settings);
    QCOMPARE(dialog.nameField()->text(), QStringLiteral("Bernd"));
    QCOMPARE(dialog.serverField()->text(), QStringLiteral("http://example.org/server.txt"));
    QCOMPARE(dialog.passwordField()->text(), QString());
}

void tst_ConnectDialog::encryptionOnUntilSwitchedOff()
{
    {
        ConnectDialog dialog;
        QSettings settings = store();
        dialog.loadRemembered(settings); // nothing remembered yet
        QCOMPARE(dialog.encryptedBox()->text(), QStringLiteral("Verschlüsselt verbinden"));
        QVERIFY(dialog.encrypted());
        showAndActivate(dialog);
        QTest::mouseClick(dialog.encryptedBox(), Qt::LeftButton);
        QVERIFY(!dialog.encrypted());
        QVERIFY(dialog.close());
    }
    QSettings settings = store();
    settings.sync();
    // A missing key would also read as false. The second dialog settles it, because without a
    // stored value it would show encryption on again.
    QCOMPARE(settings.value(QStringLiteral("UserData/Encrypted")).toBool(), false);
    ConnectDialog again;
    again.loadRemembered(settings);
    QVERIFY(!again.encrypted());
}

void tst_ConnectDialog::passwordGoesOnlyToTheStore()
{
    QString kept = QStringLiteral("alt");
    int writes = 0;
    ConnectDialog dialog;
    // The reader gets a continuation instead of returning a value, so a store may answer later.
    // Here it answers at once, which is why the field can be checked right after loadRemembered().
    dialog.setPasswordStore([&kept](std::function<void(const QString &)> done) { done(kept); },
                            [&kept, &writes](const QString &password) {
                                kept = password;
                                ++writes;
                            });
    QSettings settings = store();
    dialog.loadRemembered(settings);
    QCOMPARE(dialog.passwordField()->text(), QStringLiteral("alt"));
    showAndActivate(dialog);
    dialog.passwordField()->setText(QStringLiteral("neu|geheim"));
    QVERIFY(dialog.close());
    QCOMPARE(writes, 1);
    QCOMPARE(kept, QStringLiteral("neu|geheim"));
    settings.sync();
    // Looks through all keys rather than one known key, so a password written under a new name
    // would be noticed too.
    for (const QString &key : settings.allKeys())
        QVERIFY2(!settings.value(key).toString().contains(QStringLiteral("geheim")), qPrintable(key));
}

void tst_ConnectDialog::webPageNamesTheAddress()
{
    // A one-shot web server whose page text is the server address.
    QTcpServer web;
    // Port 0 lets the system pick a free port; serverPort() gives it when the address is built.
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
    ConnectDialog dialog;
    Connect seen;
    watch(dialog, seen);
    showAndActivate(dialog);
    const QString page = QStringLiteral("HTTP://127.0.0.1:%1/address.txt").arg(web.serverPort());
    dialog.serverField()->setText(page);
    QTest::mouseClick(dialog.connectButton(), Qt::LeftButton);
    // The page arrives asynchronously. The macro keeps the event loop running for up to 10
    // seconds, and that loop also serves the web server above.
    QTRY_COMPARE_WITH_TIMEOUT(seen.calls, 1, 10000);
    QCOMPARE(seen.address, QStringLiteral("10.0.0.5"));
    // The field, not the page's text, is remembered.
    QSettings settings = store();
    settings.sync();
    // Digits are not moved, so host and port stay as they are while HTTP becomes UGGC and
    // address.txt becomes nqqerff.gkg.
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(),
             QStringLiteral("UGGC://127.0.0.1:%1/nqqerff.gkg").arg(web.serverPort()));
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_ConnectDialog)

#include "tst_connectdialog.moc"
