// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/app/clientapp.h"
#include "client/core/chatsession.h"
#include "client/core/servertrust.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/mainwindow.h"
#include "tests/support/privatesettingsmain.h"
#include "tests/support/serverfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The encrypted login as the program shows it, in real windows on a private X
// display: the question on the first connection to a server, the refusal once
// that server's certificate has changed, and trusting the new one after a second
// question. ZW_TLS_SCREENSHOTS=FOLDER keeps a picture
// of the screen with each box.
class tst_SecureLogin : public QObject
{
    Q_OBJECT
private slots:
    void firstUseQuestionThenRefusalAfterChange();
    void loginDialogSaysWhatIsWrong();

private:
    // Fills the visible dialog and presses connect, but does not wait for the outcome; each caller
    // waits for the box or state it expects. The dialog takes only the host, so the port comes
    // from ClientApp::Options. The QTest macros return from the function they stand in, which is
    // why this helper has to return void.
    static void logIn(ClientApp &app)
    {
        QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
        ConnectDialog *dialog = app.connectDialog();
        QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("chkEncrypted"))->isChecked()); // on unless switched off
        dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(QStringLiteral("Anna"));
        dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(QStringLiteral("Apfel7"));
        dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    }
    // Looks a box up by object name among the application's top-level widgets. Visibility is part
    // of the match because a closed box can still exist as a widget. Gives null when nothing
    // matches, so callers can poll with it.
    static QMessageBox *shownBox(const char *name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String(name) && widget->isVisible())
                return qobject_cast<QMessageBox *>(widget);
        return nullptr;
    }
    // Does nothing unless ZW_TLS_SCREENSHOTS is set, so normal runs skip the extra wait. Window id
    // 0 means the whole screen rather than one widget.
    static void screenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("ZW_TLS_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(300); // the window manager-less display draws the box first
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
    }
};

void tst_SecureLogin::firstUseQuestionThenRefusalAfterChange()
{
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    const QList<TestUser> users{{QStringLiteral("Anna"), QStringLiteral("Apfel7"), false}};
    // Declared before the ClientApp, so it is destroyed after it and the client never outlives its
    // server.
    ServerFixture first(users);
    QVERIFY(first.start());
    first.core().setTimerIntervals(10, 0, 0, 0);
    QTemporaryDir programFolder;
    ClientApp::Options options;
    options.programFolder = programFolder.path();
    options.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
    options.chatPort = first.port();
    ClientApp app(options);
    app.start();

    // The first connection: the fingerprint is shown and the user is asked.
    logIn(app);
    // Polled, since the question appears only after the connection has got far enough to show a
    // certificate, some time after the click returned.
    QTRY_VERIFY_WITH_TIMEOUT(shownBox("trustQuestion"), 10000);
    QMessageBox *question = shownBox("trustQuestion");
    QVERIFY(question->isModal());
    QCOMPARE(question->windowTitle(), QStringLiteral("ZWT9 Verbinden..."));
    QCOMPARE(question->text(),
             QStringLiteral("Erste verschlüsselte Verbindung zum Server 127.0.0.1:%1.").arg(first.port()));
    const QString fingerprint = first.core().tlsIdentity().fingerprint();
    // The fingerprint is checked in two pieces: left(47) covers characters 0 to 46 and mid(48)
    // starts at character 48. The character at index 47 is left out, so the box may put something
    // else, such as a line break, between the halves.
    QVERIFY(question->informativeText().contains(fingerprint.left(47)));
    QVERIFY(question->informativeText().contains(fingerprint.mid(48)));
    QCOMPARE(first.routed(), 0); // nothing is sent while the user decides
    screenshot(QStringLiteral("trust-question.png"));
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(app.session().isOnline(), 10000);
    // value(0) gives an empty string for an empty list, so a missing login shows up as a failed
    // comparison instead of an out-of-range access.
    QCOMPARE(first.routedMessages().value(0), QStringLiteral("login|Anna|Apfel7"));
    {
        QSettings store = Settings::store();
        QCOMPARE(ServerTrust::remembered(store, QStringLiteral("127.0.0.1"), first.port()), fingerprint);
    }

    // The same server with a certificate other than the remembered one (as after a
    // re-install): refused with a warning that names both fingerprints and the file.
    QTemporaryDir otherFolder;
    // The server keeps its certificate throughout. A second identity made in an empty folder
    // supplies a different fingerprint, which is then stored as the remembered one, so the
    // server's real certificate looks like the changed one.
    const QString old = TlsIdentity::loadOrMake(otherFolder.path()).fingerprint();
    QString settingsFile;
    {
        // The scope matters: the QSettings destructor writes pending changes, so the replaced
        // fingerprint is in the file before the next login and before the check that the file
        // exists.
        QSettings store = Settings::store();
        ServerTrust::remember(store, QStringLiteral("127.0.0.1"), first.port(), old);
        settingsFile = store.fileName();
    }
    const QString server = QStringLiteral("127.0.0.1:%1").arg(first.port());
    // Brings up the warning from either state the test is in: online without a dialog, where it
    // logs out first, or with the dialog already back after a refusal. Returns null if the server
    // does not release the login or no warning appears, and the caller's QVERIFY then ends the
    // test.
    auto warned = [&]() -> QMessageBox * {
        if (!app.connectDialog()) {
            app.session().logOut();
            // The server lets the first login go before Anna logs in again.
            const bool released = QTest::qWaitFor(
                [&] {
                    // Run on each poll so that the server notices the closed connection. Anna is
                    // the only user, hence index 0, and a wscID of -1 marks her as no longer
                    // connected.
                    first.core().checkConnections();
                    return first.core().users().user(0).wscID == -1;
                },
                10000);
            if (!released)
                return nullptr;
        }
        logIn(app);
        if (!QTest::qWaitFor([] { return shownBox("trustWarning") != nullptr; }, 10000))
            return nullptr;
        return shownBox("trustWarning");
    };
    QMessageBox *warning = warned();
    QVERIFY(warning);
    QCOMPARE(warning->text(), QStringLiteral("Achtung: Der Server %1 weist sich mit einem anderen Zertifikat aus als "
                                             "bisher. Die Verbindung wurde abgelehnt.")
                                  .arg(server));
    QVERIFY(warning->informativeText().contains(old.left(47)));
    QVERIFY(warning->informativeText().contains(fingerprint.left(47)));
    QVERIFY(warning->informativeText().contains(settingsFile));
    QVERIFY(QFile::exists(settingsFile));
    auto *trustNew = warning->findChild<QPushButton *>(QStringLiteral("trustNew"));
    auto *refuse = warning->findChild<QPushButton *>(QStringLiteral("refuse"));
    QVERIFY(trustNew && refuse);
    QCOMPARE(trustNew->text(), QStringLiteral("Neuem &Zertifikat vertrauen"));
    QCOMPARE(refuse->text(), QStringLiteral("&Nicht verbinden"));
    // Pressing Return without reading must refuse, so the default button is part of what is
    // tested.
    QCOMPARE(warning->defaultButton(), refuse);
    QVERIFY(!app.session().isOnline());
    QVERIFY(!app.connectDialog()); // it comes back once the warning was answered
    screenshot(QStringLiteral("trust-changed-warning.png"));
    // The counter still includes the messages of the first login, so the refusal is measured
    // against this value and not against zero.
    const int routedBefore = first.routed();
    QTest::mouseClick(refuse, Qt::LeftButton);
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    QCOMPARE(app.window().statusText(), ChatSession::changedCertificateStatusText());
    // Gives the server one more turn before comparing, so a message that had already arrived would
    // be counted.
    first.core().receiveTick();
    QCOMPARE(first.routed(), routedBefore);

    // "Neuem Zertifikat vertrauen" asks once more; its default still refuses.
    warning = warned();
    QVERIFY(warning);
    QTest::mouseClick(warning->findChild<QPushButton *>(QStringLiteral("trustNew")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shownBox("trustConfirmNew"), 10000);
    QMessageBox *confirm = shownBox("trustConfirmNew");
    QCOMPARE(confirm->defaultButton(), confirm->findChild<QPushButton *>(QStringLiteral("refuse")));
    QVERIFY(confirm->informativeText().contains(fingerprint.left(47)));
    screenshot(QStringLiteral("trust-changed-confirm.png"));
    // Pressing the first "trustNew" alone must not connect; only the second box decides.
    QVERIFY(!app.session().isOnline());
    // Both boxes use the same object names for their buttons, so the search has to start from the
    // confirmation box.
    QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("trustNew")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(app.session().isOnline(), 10000);
    {
        QSettings store = Settings::store();
        QCOMPARE(ServerTrust::remembered(store, QStringLiteral("127.0.0.1"), first.port()), fingerprint);
    }
    app.close();
}

// Needs no server: names under .invalid are reserved and never resolve, so the login fails at the
// name lookup.
void tst_SecureLogin::loginDialogSaysWhatIsWrong()
{
    QTemporaryDir programFolder;
    ClientApp::Options options;
    options.programFolder = programFolder.path();
    options.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
    ClientApp app(options);
    app.start();
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    ConnectDialog *dialog = app.connectDialog();
    auto *save = dialog->findChild<QCheckBox *>(QStringLiteral("chkSavePassword"));
    QVERIFY(save->isVisible() && save->isChecked());
    QVERIFY(dialog->rect().contains(save->geometry()));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(QStringLiteral("Anna"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(QStringLiteral("Apfel7"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("nas.fritz.invalid"));
    screenshot(QStringLiteral("login-dialog.png"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    auto *problem = dialog->findChild<QLabel *>(QStringLiteral("lblProblem"));
    // The generous limit leaves time for a slow resolver to give its answer.
    QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), 15000);
    QCOMPARE(problem->text(), QStringLiteral("Der Server nas.fritz.invalid wurde nicht gefunden."));
    // The dialog grew by the message; everything stays inside it.
    QTRY_COMPARE(dialog->height(), 170 + ConnectDialog::ProblemHeight);
    // Direct children only, because geometry() is relative to the parent widget; deeper widgets
    // would be compared in the wrong coordinates.
    for (QWidget *child : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(dialog->rect().contains(child->geometry()), qPrintable(child->objectName()));
    // The same dialog object must stay open, so the user can correct the entry in place.
    QVERIFY(app.connectDialog() == dialog && dialog->isVisible());
    screenshot(QStringLiteral("login-not-found.png"));
    app.close();
}

// The first test writes fingerprints through Settings::store(); a plain QTEST_MAIN would do
// nothing to keep them out of the caller's own settings.
ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_SecureLogin)
#include "tst_securelogin.moc"
