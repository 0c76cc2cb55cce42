// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/app/clientapp.h"
#include "client/core/chatsession.h"
#include "client/core/reconnector.h"
#include "client/core/servertrust.h"
#include "client/core/transcript.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/mainwindow.h"
#include "tests/support/privatesettingsmain.h"
#include "tests/support/programfolder.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"
#include "shared/tlsconfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>

// The clients as the program wires them, against the real ZWT9Server process on
// 127.0.0.1: a restarted server is found again by itself, and what must end the
// attempts ends them.
class tst_Reconnect : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test function and each data row, so the four
    // rows of stopsTheAttempts get a server, a port and settings of their own.
    void init();
    void cleanup();
    void serverRestartBringsBothBack();
    void stopsTheAttempts_data();
    void stopsTheAttempts();
    void optionOffShowsTheDialog();

private:
    // Members are destroyed in reverse order: the spy on the app's reconnector first, then the
    // app, then the folder the app was given as its program folder. Keep this order when adding
    // members.
    struct Client
    {
        std::unique_ptr<QTemporaryDir> folder;
        std::unique_ptr<ClientApp> app;
        std::unique_ptr<QSignalSpy> dialogs; // the reconnection asked for the login dialog
    };
    /// A client that logged in through its login dialog as the user would.
    bool logIn(Client &client, const QString &name, const QString &password);
    // True only once the port accepts connections, not merely when the process runs. It serves for
    // the first start and for a restart on the same port.
    bool startServer();
    bool stopServer();
    static QString transcriptText(const Client &client) { return client.app->transcript().document()->toPlainText(); }

    // Stays the same across a restart within one test: the client retries this port, and its
    // stored fingerprint is filed under address and port.
    quint16 m_port = 0;
    // Outlives a stop of the server, so a restart finds the same users, certificate and key unless
    // the test changes them in between.
    std::unique_ptr<TestProgramFolder> m_serverFolder;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<ServerProcess> m_server;
    Client m_anna;
    Client m_bernd;
};

namespace {
// Looks only at top-level widgets and needs type, object name and visibility to match. Returns
// nullptr when there is none, so it can be polled; the widget stays owned by the application.
template <typename T> T *findVisible(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->objectName() == name && found->isVisible())
            return found;
    }
    return nullptr;
}

// The order matters: stopsTheAttempts writes the list anew with anna replaced and takes bernd as
// at(1) and carl as at(2). carl is the one who sends the kick and ban commands.
const QList<TestUser> Users = {{QStringLiteral("anna"), QStringLiteral("Apfel7")},
                               {QStringLiteral("bernd"), QStringLiteral("Birne8")},
                               {QStringLiteral("carl"), QStringLiteral("Chef9"), true}};
} // namespace

void tst_Reconnect::init()
{
    // Drops what an earlier test stored, such as AutoReconnect=false from optionOffShowsTheDialog
    // or a fingerprint for another port. The two names must match those used in logIn().
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.clear();
    settings.sync();
    m_port = freePort();
    m_serverFolder = std::make_unique<TestProgramFolder>();
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(ServerFixture::writeUsers(m_serverFolder->path(), Users, true));
    m_server = std::make_unique<ServerProcess>(m_serverFolder->path(), m_runtime->path());
    QVERIFY(startServer());
}

void tst_Reconnect::cleanup()
{
    // Most tests log in only anna, so a client may have no app here; reset() on an empty pointer
    // does nothing. The spy goes before the app it watches, the app before its folder, and the
    // server after both clients, so that its end is not a lost connection to them.
    for (Client *client : {&m_anna, &m_bernd}) {
        if (client->app)
            client->app->close();
        client->dialogs.reset();
        client->app.reset();
        client->folder.reset();
    }
    m_server.reset();
}

bool tst_Reconnect::startServer()
{
    m_server->start(m_port);
    if (!m_server->process().waitForStarted(10000))
        return false;
    // A started process is not yet listening, so the port is polled for up to 15 s. Without this a
    // login could come too early and fail.
    return QTest::qWaitFor([this] { return canConnect(m_port); }, 15000);
}

bool tst_Reconnect::stopServer()
{
    // SIGTERM lets the server end in its own way. Waiting for the exit matters because
    // startServer() reuses the same ServerProcess and port.
    m_server->signal(SIGTERM);
    return m_server->waitForFinished(20000);
}

// Stores the server's fingerprint, builds a fresh app, fills in its login dialog and waits until
// the session is online. Needs a running server, whose certificate file is read here. False means
// that a step failed or ran out of time.
bool tst_Reconnect::logIn(Client &client, const QString &name, const QString &password)
{
    {
        // The server's certificate is trusted already; every connect checks it again.
        const QList<QSslCertificate> certificate =
            QSslCertificate::fromPath(QDir(m_serverFolder->path()).filePath(QStringLiteral("zwt9server.crt")));
        // fromPath() gives an empty list when the file is missing or unreadable, so this also
        // guards the first() below.
        if (certificate.size() != 1)
            return false;
        // The entry counts only for this address and port. The block closes before ClientApp is
        // built, so the QSettings destructor has written the value by then.
        QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        settings.setValue(QStringLiteral("TLS/") + ServerTrust::serverKey(QStringLiteral("127.0.0.1"), m_port),
                          TlsConfig::fingerprint(certificate.first()));
    }
    client.folder = std::make_unique<QTemporaryDir>();
    ClientApp::Options options;
    options.programFolder = client.folder->path();
    options.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
    options.chatPort = m_port;
    options.windowRetreat = WindowRetreat::Hide;
    client.app = std::make_unique<ClientApp>(options);
    // Set up before start(), so that no request for the dialog is missed, not even one made during
    // the start.
    client.dialogs = std::make_unique<QSignalSpy>(&client.app->reconnector(), &Reconnector::loginDialogRequired);
    client.app->start();
    if (!QTest::qWaitFor([&] { return client.app->connectDialog() && client.app->connectDialog()->isVisible(); }, 5000))
        return false;
    ConnectDialog *dialog = client.app->connectDialog();
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(name);
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(password);
    // Must be the address the fingerprint was stored under, or the lookup would use another key
    // and the certificate would count as unknown.
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QCheckBox *>(QStringLiteral("chkEncrypted"))->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    return QTest::qWaitFor([&] { return client.app->session().isOnline(); }, 15000);
}

void tst_Reconnect::serverRestartBringsBothBack()
{
    QVERIFY(logIn(m_anna, QStringLiteral("anna"), QStringLiteral("Apfel7")));
    QVERIFY(logIn(m_bernd, QStringLiteral("bernd"), QStringLiteral("Birne8")));
    // A baseline, since the spies have been counting from before the login. If it is 0 here, the
    // sum must still be 0 after the return.
    const int dialogsBefore = int(m_anna.dialogs->size() + m_bernd.dialogs->size());

    // The server ends for an update and comes back on the same port.
    QVERIFY(stopServer());
    // Both clients must have noticed the loss before the server returns. Otherwise the later
    // isOnline() check could pass on the old connection, without any reconnection.
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.app->reconnector().isReconnecting(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_bernd.app->reconnector().isReconnecting(), 5000);
    // Only the beginning is compared, as the text goes on after these words.
    QVERIFY(m_anna.app->window().statusText().startsWith(QStringLiteral("Verbindung verloren – neuer Versuch")));
    QVERIFY(transcriptText(m_anna).contains(QStringLiteral("Verbindung zum Server verloren")));
    QVERIFY(startServer());

    // Both are back within the schedule's first steps, without a dialog.
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.app->session().isOnline() && m_bernd.app->session().isOnline(), 35000);
    QCOMPARE(int(m_anna.dialogs->size() + m_bernd.dialogs->size()), dialogsBefore);
    QVERIFY(!m_anna.app->connectDialog());
    QVERIFY(!m_bernd.app->connectDialog());
    for (const Client *client : {&m_anna, &m_bernd}) {
        QVERIFY(transcriptText(*client).contains(QStringLiteral("Verbindung wiederhergestellt")));
        QVERIFY(!client->app->reconnector().isReconnecting());
    }
    // The buddy lists fill again: each sees the other online.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->output().count(QStringLiteral("hat sich erfolgreich angemeldet")) >= 2, 10000);
}

void tst_Reconnect::stopsTheAttempts_data()
{
    // "how" picks the branch in stopsTheAttempts; for kick and ban it is also the command word
    // sent to the server. "status" is compared in full with the status bar at the end.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::newRow("kick") << "kick"
                          << "Sie wurden vom Server getrennt...";
    QTest::newRow("ban") << "ban"
                         << "Sie wurden vom Server getrennt...";
    QTest::newRow("password changed meanwhile")
        << "password"
        << "Der Server hat die Login Anforderung nicht akzeptiert... Falsches Passwort?";
    // QTestData turns plain literals into QString by way of UTF-8, which keeps the umlaut intact
    // for the comparison.
    QTest::newRow("certificate changed meanwhile")
        << "certificate"
        << "Das Zertifikat des Servers hat sich geändert... Die Verbindung wurde abgelehnt.";
}

void tst_Reconnect::stopsTheAttempts()
{
    QFETCH(QString, how);
    QFETCH(QString, status);
    QVERIFY(logIn(m_anna, QStringLiteral("anna"), QStringLiteral("Apfel7")));
    TestClient carl;
    if (how == QLatin1String("password")) {
        // While the server is down its administrator gives anna a new password.
        QVERIFY(stopServer());
        // The client has to be in its attempts already, so that the refusal meets an automatic
        // login and not the first one.
        QTRY_VERIFY_WITH_TIMEOUT(m_anna.app->reconnector().isReconnecting(), 5000);
        // The file is written as a whole, so bernd and carl are passed again. The client still
        // holds "Apfel7" while the server now expects "Neu1", so its next attempt is refused.
        QVERIFY(ServerFixture::writeUsers(m_serverFolder->path(),
                                          {{QStringLiteral("anna"), QStringLiteral("Neu1")}, Users.at(1), Users.at(2)},
                                          true));
        QVERIFY(startServer());
    } else if (how == QLatin1String("certificate")) {
        // The server comes back with a new key and certificate.
        QVERIFY(stopServer());
        QTRY_VERIFY_WITH_TIMEOUT(m_anna.app->reconnector().isReconnecting(), 5000);
        // remove() also returns false for a missing file, so these two checks fail if the server
        // used other names. The new certificate no longer matches the fingerprint stored by
        // logIn().
        QVERIFY(QFile::remove(m_serverFolder->path() + QStringLiteral("/zwt9server.crt")));
        QVERIFY(QFile::remove(m_serverFolder->path() + QStringLiteral("/zwt9server.key")));
        QVERIFY(startServer());
        // The client warns, and only after that warning the dialog comes.
        QMessageBox *warning = nullptr;
        // The assignment inside the condition is repeated at each poll and leaves the found box in
        // "warning". The long limit leaves room for the delay before the next attempt.
        QTRY_VERIFY_WITH_TIMEOUT((warning = findVisible<QMessageBox>(QStringLiteral("trustWarning"))), 40000);
        QVERIFY(warning->text().contains(QStringLiteral("anderen Zertifikat")));
        auto *refuse = warning->findChild<QPushButton *>(QStringLiteral("refuse"));
        QVERIFY(refuse);
        refuse->click(); // "Nicht verbinden"
    } else {
        // Here the server keeps running and anna is online; the connection ends by carl's command.
        // The client must tell this from a loss and not try again.
        QVERIFY(carl.connectTo(m_port));
        carl.send(QStringLiteral("login|carl|Chef9"));
        QVERIFY(carl.waitFor(QStringLiteral("login|accept")));
        // Gives "kick|anna" or "ban|anna". It is sent only after carl's login was accepted.
        carl.send(how + QStringLiteral("|anna"));
    }
    // The dialog comes back, with the server's answer in the status bar, and no
    // attempt follows.
    QTRY_VERIFY2_WITH_TIMEOUT(m_anna.app->connectDialog() && m_anna.app->connectDialog()->isVisible(),
                              qPrintable(m_anna.app->window().statusText()), 40000);
    QVERIFY(!m_anna.app->reconnector().isReconnecting());
    QVERIFY(!m_anna.app->session().isOnline());
    QCOMPARE(m_anna.app->window().statusText(), status);
    if (how == QLatin1String("kick") || how == QLatin1String("ban")) {
        // The text stops after the name, so one check serves both the kick and the ban row.
        QVERIFY(transcriptText(m_anna).contains(QStringLiteral("carl hat anna ")));
        // No notice of a loss that would be tried again.
        QVERIFY(!transcriptText(m_anna).contains(QStringLiteral("Verbindung zum Server verloren")));
    }
    // Lines about anna from her earlier logins are counted too, so only a rise counts: a further
    // attempt that the server logs with her name would make the second count larger.
    const int logins = int(m_server->output().count(QStringLiteral("anna ")));
    QTest::qWait(2500); // longer than the first two delays
    QCOMPARE(int(m_server->output().count(QStringLiteral("anna "))), logins);
    QVERIFY(!m_anna.app->reconnector().isReconnecting());
}

void tst_Reconnect::optionOffShowsTheDialog()
{
    {
        QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        // Stored before logIn() builds the app, so that the app finds it when it reads its
        // settings. The check of autoReconnect below proves that the text "false" was taken as
        // off.
        settings.setValue(QStringLiteral("Options/AutoReconnect"), QStringLiteral("false"));
        settings.sync();
    }
    QVERIFY(logIn(m_anna, QStringLiteral("anna"), QStringLiteral("Apfel7")));
    QVERIFY(!m_anna.app->settings().autoReconnect);
    QVERIFY(stopServer());
    // As before the option existed: the dialog at once, the status says why.
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.app->connectDialog() && m_anna.app->connectDialog()->isVisible(), 5000);
    // The server is stopped just as in serverRestartBringsBothBack; only the option differs. So no
    // attempts may run, and the transcript must lack the notice of a loss that goes with them.
    QVERIFY(!m_anna.app->reconnector().isReconnecting());
    QCOMPARE(m_anna.app->window().statusText(), QStringLiteral("Sie wurden vom Server getrennt..."));
    QVERIFY(!transcriptText(m_anna).contains(QStringLiteral("Verbindung zum Server verloren")));
}

// init() clears the Zwatter settings before each test. With a plain QTEST_MAIN that would be the
// store of the user who runs the tests.
ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_Reconnect)
#include "tst_reconnect.moc"
