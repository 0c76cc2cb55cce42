// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/app/clientapp.h"
#include "client/core/chatsession.h"
#include "client/core/loginform.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/mainwindow.h"
#include "platform/secrets/secretstore.h"
#include "tests/support/serverfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The remembered password as the program keeps it, against the real server core.
// With a secret service (tests/support/run-secrets.sh: a private, unlocked keyring):
// kept only after the server accepted the login, under that user and server, and
// removed when the box is unticked. Without one (ZW_NO_SECRET_SERVICE, on a bus
// that leads nowhere or on an empty bus): one line in the status bar and no more asking.
class tst_RememberedLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptOnlyForAnAcceptedLogin();
    void withoutServiceSaidOnceAndNotAskedAgain();

private:
    bool m_withService = false;
};

namespace {

const QString Key = LoginForm::passwordKey(QStringLiteral("Anna"), QStringLiteral("127.0.0.1"));

ConnectDialog *shownDialog(ClientApp &app)
{
    if (!QTest::qWaitFor([&] { return app.connectDialog() && app.connectDialog()->isVisible(); }, 10000))
        return nullptr;
    return app.connectDialog();
}

// Fills the shown login dialog (a plain connection) and presses "Verbinden".
bool logIn(ClientApp &app, const QString &password, bool save = true)
{
    ConnectDialog *dialog = shownDialog(app);
    if (!dialog)
        return false;
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(QStringLiteral("Anna"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(password);
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QCheckBox *>(QStringLiteral("chkEncrypted"))->setChecked(false);
    dialog->findChild<QCheckBox *>(QStringLiteral("chkSavePassword"))->setChecked(save);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    return true;
}

std::optional<QString> stored(SecretStore &store, const QString &key)
{
    std::optional<QString> answer;
    bool done = false;
    store.readEntry(key, [&](std::optional<QString> text) {
        answer = text;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, SecretStore::TimeoutMs + 2000))
        return QStringLiteral("<no answer>");
    return answer;
}

// Logs out and waits until the server has let the connection go.
bool logOut(ClientApp &app, ServerFixture &server)
{
    app.session().logOut();
    return QTest::qWaitFor(
        [&] {
            server.core().checkConnections();
            return server.core().users().user(0).wscID == -1;
        },
        10000);
}

} // namespace

void tst_RememberedLogin::initTestCase()
{
    m_withService = !qEnvironmentVariableIsSet("ZW_NO_SECRET_SERVICE");
}

void tst_RememberedLogin::keptOnlyForAnAcceptedLogin()
{
    if (!m_withService)
        QSKIP("needs the private secret service");
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("Apfel7"), false}});
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0);
    SecretStore secrets(QStringLiteral("Zwatter"));
    QTemporaryDir programFolder;
    ClientApp::Options options;
    options.programFolder = programFolder.path();
    options.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
    options.chatPort = server.port();
    options.secrets = &secrets;
    ClientApp app(options);
    app.start();

    // Refused: nothing is kept.
    QVERIFY(logIn(app, QStringLiteral("falsch")));
    QTRY_COMPARE_WITH_TIMEOUT(
        app.window().statusText(),
        QStringLiteral("Der Server hat die Login Anforderung nicht akzeptiert... Falsches Passwort?"), 10000);
    QVERIFY(secrets.waitForPending());
    QCOMPARE(stored(secrets, Key), QString());

    // Accepted: kept under this user and server, and shown at the next login.
    QVERIFY(logIn(app, QStringLiteral("Apfel7")));
    QTRY_VERIFY_WITH_TIMEOUT(app.session().isOnline(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(stored(secrets, Key), QStringLiteral("Apfel7"), 10000);
    QCOMPARE(stored(secrets, QStringLiteral("Pass")), QString()); // no key shared by every user and server
    QVERIFY(logOut(app, server));
    ConnectDialog *dialog = shownDialog(app);
    QVERIFY(dialog);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->text(),
                              QStringLiteral("Apfel7"), 10000);

    // Unticked: removed, and the box stays off.
    QVERIFY(logIn(app, QStringLiteral("Apfel7"), false));
    QTRY_VERIFY_WITH_TIMEOUT(app.session().isOnline(), 10000);
    QVERIFY(secrets.waitForPending());
    QCOMPARE(stored(secrets, Key), QString());
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    QCOMPARE(settings.value(QStringLiteral("UserData/SavePassword")).toBool(), false);
    QVERIFY(!app.window().statusText().contains(QStringLiteral("Schlüsselbund")));
    app.close();
}

void tst_RememberedLogin::withoutServiceSaidOnceAndNotAskedAgain()
{
    if (m_withService)
        QSKIP("runs without a secret service");
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("Apfel7"), false}});
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0);
    SecretStore secrets(QStringLiteral("Zwatter"));
    QTemporaryDir programFolder;
    ClientApp::Options options;
    options.programFolder = programFolder.path();
    options.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
    options.chatPort = server.port();
    options.secrets = &secrets;
    ClientApp app(options);
    QStringList lines;
    app.start();
    for (int login = 0; login < 3; ++login) {
        QVERIFY(logIn(app, QStringLiteral("Apfel7")));
        QTRY_VERIFY_WITH_TIMEOUT(app.session().isOnline(), 10000);
        QVERIFY(secrets.waitForPending());
        lines << app.window().statusText();
        QVERIFY(logOut(app, server));
        QVERIFY(shownDialog(app));
        // Not even asked again for the password to show.
        QCOMPARE(secrets.pendingCount(), 0);
    }
    QCOMPARE(lines.value(0), QStringLiteral("Passwort wird nicht gespeichert (kein Schlüsselbund)"));
    QCOMPARE(lines.mid(1), (QStringList{QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."),
                                        QStringLiteral("Der Server hat die Login Anforderung akzeptiert...")}));
    app.close();
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // "nowhere": no bus at all; otherwise the caller runs it on a bus of its own
    // where no secret service was started (tests/support/run-emptybus.sh).
    if (qEnvironmentVariable("ZW_NO_SECRET_SERVICE") == QLatin1String("nowhere")) {
        // Before the first bus connection: every backend finds no service; the
        // settings go to a folder of this run.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + home.filePath("no-bus").toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toLocal8Bit());
        qunsetenv("DISPLAY");
    }
    QApplication app(argc, argv);
    tst_RememberedLogin test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rememberedlogin.moc"
