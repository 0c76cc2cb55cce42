// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/controls/listboxex.h"
#include "client/core/chatsession.h"
#include "client/core/reconnector.h"
#include "client/core/clienthelpers.h"
#include "client/core/ui/connectdialog.h"
#include "client/core/ui/inputbox.h"
#include "client/core/ui/mainwindow.h"
#include "client/app/clientapp.h"
#include "client/core/transcript.h"
#include "shared/trayicon.h"
#include "tests/support/fakeserver.h"
#include "tests/support/privatesettingsmain.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

// Drives the whole main window as ClientApp builds it, from pure layout arithmetic up to a login
// over a real socket. Each test starts from empty settings and an empty program folder, builds its
// own ClientApp, and reaches the controls by object name through the small helpers below. Tests
// that need a connection pair the app with a FakeServer and call goOnline(), which plays the login
// exchange; from then on they send protocol lines from the server and look at the window, or
// operate the window and look at what the server received. Much of this happens in the event loop,
// so results that arrive later are awaited with the QTRY macros, while plain checks demand that
// the effect is there at once.
Q_DECLARE_METATYPE(MainWindow::Layout)

namespace {

// The window keeps its controls to itself: the test finds them by the names the
// design gives them.
template <typename T> T *control(const MainWindow &window, const char *name)
{
    // Searches the whole tree below the window; both the type and the object name have to match.
    T *found = window.findChild<T *>(QLatin1String(name));
    // Ends the whole test program instead of failing one test, because the callers use the pointer
    // without checking it.
    if (!found)
        qFatal("no control %s", name);
    return found;
}
QTextBrowser *rtbChat(const MainWindow &w)
{
    return control<QTextBrowser>(w, "RTBChat");
}
InputBox *rtbMessage(const MainWindow &w)
{
    return control<InputBox>(w, "RTBMessage");
}
ListBoxEX *lstBuddys(const MainWindow &w)
{
    return control<ListBoxEX>(w, "lstBuddys");
}
QFrame *frameButtons(const MainWindow &w)
{
    return control<QFrame>(w, "frameButtons");
}
QToolButton *cmdPrivateMessage(const MainWindow &w)
{
    return control<QToolButton>(w, "cmdPrivateMessage");
}
QToolButton *cmdSendFile(const MainWindow &w)
{
    return control<QToolButton>(w, "cmdSendFile");
}
QToolButton *cmdNudge(const MainWindow &w)
{
    return control<QToolButton>(w, "cmdNudge");
}
QPushButton *cmdSend(const MainWindow &w)
{
    return control<QPushButton>(w, "cmdSend");
}
QWidget *picSmiliesContainer(const MainWindow &w)
{
    return control<QWidget>(w, "picSmiliesContainer");
}
// The transcript's text with each picture as "#", and the number of pictures.
QString transcriptWithPictures(const QTextDocument &doc, int *pictures)
{
    QString text;
    *pictures = 0;
    // A block is a paragraph, and its fragments are runs of text with one character format. A
    // picture is a character with an image format.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                *pictures += it.fragment().length();
                // Equal pictures side by side can share one fragment, so its length counts, not
                // the fragment: two of them give "##" and add 2 to the number.
                text += QString(it.fragment().length(), u'#');
            } else {
                text += it.fragment().text();
            }
        }
        // Added after the last paragraph too, so an expected line can be searched for with its
        // closing line break.
        text += u'\n';
    }
    return text;
}
QAction *action(const MainWindow &w, const QString &name)
{
    // The bytes behind qPrintable() live until the end of this statement, which is long enough for
    // the lookup.
    return control<QAction>(w, qPrintable(name));
}
TrayIcon *trayIcon(const MainWindow &w)
{
    // Looked up by type alone, and without the qFatal() of control(): the result is null if the
    // window has no such child.
    return w.findChild<TrayIcon *>();
}

} // namespace

/// The main window on the offscreen platform, as ClientApp builds and wires it:
/// controls, menus, layout, the login cycle against a scripted server on a real
/// socket, and the closing sequence.
class tst_MainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layoutSteps_data();
    void layoutSteps();
    void windowFollowsResize();
    void controlsAtStart();
    void menuBar_data();
    void menuBar();
    void loginChatAndDisconnect();
    void logOutReturnsToTheDialog();
    void sendButtonNeedsTextAndConnection();
    void fontAndColourMenusChangeTheDefaults();
    void closingSavesHistorySettingsAndLogin();
    void historyUntouchedWithSaveHistoryOff();
    void beendenEndsTheProgram();
    void minimisingHidesTheWindow();
    void minimisingWithoutTrayKeepsTheWindow();
    void presetServerFillsTheLoginDialog_data();
    void presetServerFillsTheLoginDialog();
    void smiliePanelOpensInsertsAndHides();
    void shownMessagesCarryEmoticonPictures();
    void voiceWindowTravelsWithTheMainWindow();

private:
    // Needs the folder made by init(). Tests that never connect leave the port at 0; the others
    // pass the port of their FakeServer, which therefore has to be created before the app.
    ClientApp::Options options(quint16 port = 0) const
    {
        ClientApp::Options o;
        o.programFolder = m_folder->path();
        // The data comes straight from the source tree, while everything the app writes for the
        // run goes to the temporary program folder.
        o.dataFolder = QStringLiteral(ZW_SOURCE_DIR "/data");
        o.chatPort = port;
        // As beside a tray icon; minimisingWithoutTrayKeepsTheWindow takes the other way.
        o.windowRetreat = WindowRetreat::Hide;
        return o;
    }
    /// Fills the open login dialog and presses "Verbinden".
    static void logIn(ClientApp &app, const QString &name)
    {
        // The dialog appears some time after start() or a log-out, so it is awaited before its
        // fields are touched.
        QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
        ConnectDialog *dialog = app.connectDialog();
        dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(name);
        dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo1"))->setText(QStringLiteral("pw"));
        dialog->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->setText(QStringLiteral("127.0.0.1"));
        dialog->findChild<QCheckBox *>(QStringLiteral("chkEncrypted"))
            ->setChecked(false); // the scripted server speaks plain text only
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    }
    // Waits for the login line, accepts it, and returns once the session is online. For "anna" the
    // line is "login|anna|pw".
    static void goOnline(ClientApp &app, FakeServer &server, const QString &name)
    {
        logIn(app, name);
        // Compares the complete list, so the login has to be the first and only message. A second
        // login in the same test needs server.clearMessages() beforehand.
        QTRY_COMPARE_WITH_TIMEOUT(server.messages(),
                                  QStringList{QStringLiteral("login|") + name + QStringLiteral("|pw")}, 5000);
        server.send(QStringLiteral("login|accept"));
        QTRY_VERIFY(app.session().isOnline());
    }
    // Asks for today's file name on each call; the file itself need not exist.
    QString historyFile() const { return Transcript::historyFilePath(m_folder->path(), ClientHelpers::dateFileName()); }

    // Replacing it in init() deletes the previous directory with all its contents.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// QtTest calls this before each test function and each data row, so a row finds nothing that the
// row before it stored.
void tst_MainWindow::init()
{
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.clear();
    settings.sync();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// The expected rectangles follow from the difference to the design size. At 800 x 600 that is 189
// more in width and 193 in height: the chat grows from 455 x 317 to 644 x 510, the buddy list
// moves from x 466 to 655, the input box from y 329 to 522. At 100 x 60 it is -511 and -347, which
// moves the buddy list to x -45 and the input box to y -18, while the sizes stay unshrunk.
void tst_MainWindow::layoutSteps_data()
{
    using L = MainWindow::Layout;
    QTest::addColumn<QSize>("inner");
    // A column of this type works only because Layout is declared as a metatype above.
    QTest::addColumn<L>("expected");
    QTest::newRow("design size") << QSize(611, 407)
                                 << L{QRect(5, 4, 455, 317), QRect(466, 3, 139, 317), QRect(5, 329, 455, 52),
                                      QRect(466, 329, 145, 57)};
    QTest::newRow("larger") << QSize(800, 600)
                            << L{QRect(5, 4, 644, 510), QRect(655, 3, 139, 510), QRect(5, 522, 644, 52),
                                 QRect(655, 522, 145, 57)};
    // Too small for any width or height: those steps are skipped, the moves still run.
    QTest::newRow("tiny") << QSize(
        100, 60) << L{QRect(5, 4, 455, 317), QRect(-45, 3, 139, 318), QRect(5, -18, 455, 52), QRect(-45, -18, 145, 57)};
}

void tst_MainWindow::layoutSteps()
{
    QFETCH(QSize, inner);
    QFETCH(MainWindow::Layout, expected);
    // Works on plain rectangles, starting from the design layout each time, so no window is needed
    // and rounding or clamping from an earlier size cannot build up.
    const MainWindow::Layout got = MainWindow::computeLayout(MainWindow::designLayout(), inner);
    QCOMPARE(got.chat, expected.chat);
    QCOMPARE(got.buddies, expected.buddies);
    QCOMPARE(got.message, expected.message);
    QCOMPARE(got.buttons, expected.buttons);
}

void tst_MainWindow::windowFollowsResize()
{
    ClientApp app(options());
    MainWindow &window = app.window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.centralWidget()->size(), MainWindow::DesignInnerSize);
    QCOMPARE(rtbChat(window)->geometry(), QRect(5, 4, 455, 317));

    // The layout is computed for the central widget. The menu bar takes its height from the
    // window, so it is added here to leave exactly 800 x 600 inside.
    window.resize(800, 600 + window.menuBar()->height());
    QTRY_COMPARE(window.centralWidget()->size(), QSize(800, 600));
    QCOMPARE(rtbChat(window)->geometry(), QRect(5, 4, 644, 510));
    QCOMPARE(lstBuddys(window)->geometry(), QRect(655, 3, 139, 510));
    QCOMPARE(rtbMessage(window)->geometry(), QRect(5, 522, 644, 52));
    QCOMPARE(frameButtons(window)->geometry(), QRect(655, 522, 145, 57));
    QWidget *statusBar = window.centralWidget()->findChild<QWidget *>(QStringLiteral("StatusBar"));
    QVERIFY(statusBar);
    // Ends at the lower edge, 580 + 20 = 600, just below the buttons, which reach down to 522 + 57
    // = 579.
    QCOMPARE(statusBar->geometry(), QRect(0, 580, 800, 20));

    // The minimum size is in force from start-up to the end.
    auto ruleOff = [&window] {
        // Both directions have to be below the limit; a minimum left over in one of them counts as
        // the rule still being on.
        return window.minimumWidth() < MainWindow::MinimumSize.width()
               && window.minimumHeight() < MainWindow::MinimumSize.height();
    };
    // The constructor alone sets no limit: start() puts it in force and closing lifts it again.
    QVERIFY(ruleOff());
    app.start();
    QCOMPARE(window.minimumSize(), MainWindow::MinimumSize);
    // Far below the minimum, so the window has to stop at MinimumSize instead of following.
    window.resize(50, 50);
    QTRY_COMPARE(window.size(), MainWindow::MinimumSize);
    window.close();
    QVERIFY(ruleOff());
}

void tst_MainWindow::controlsAtStart()
{
    ClientApp app(options());
    MainWindow &window = app.window();
    app.start();
    QCOMPARE(window.windowTitle(), QStringLiteral("Zwatter"));
    QCOMPARE(cmdSend(window)->text(), QStringLiteral("Senden"));
    QCOMPARE(cmdPrivateMessage(window)->toolTip(), QStringLiteral("Private Nachricht senden"));
    QCOMPARE(cmdSendFile(window)->toolTip(), QStringLiteral("Eine Datei senden"));
    QCOMPARE(cmdNudge(window)->toolTip(), QStringLiteral("Einen 'Nudge' senden"));
    // Looked up inside the frame, which proves the parent as well: the geometry is relative to the
    // frame, not to the window.
    QCOMPARE(frameButtons(window)->findChild<QToolButton *>(QStringLiteral("cmdNudge"))->geometry(),
             QRect(104, 0, 25, 25));
    QCOMPARE(cmdSend(window)->geometry(), QRect(5, 31, 133, 23));
    // Offline: nothing to type into and nothing to send.
    for (QWidget *control : QList<QWidget *>{rtbMessage(window), cmdSend(window), cmdNudge(window), cmdSendFile(window),
                                             cmdPrivateMessage(window)})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(rtbChat(window)->isReadOnly());
    QCOMPARE(trayIcon(window)->tooltip(), QStringLiteral("Dovudared 9 - nicht verbunden"));
    QVERIFY(!picSmiliesContainer(window)->isVisible());
    // The dialog is not there yet when start() returns, so it is awaited before its modality is
    // checked.
    QTRY_VERIFY(app.connectDialog());
    QVERIFY(app.connectDialog()->isModal());
    window.close();
}

void tst_MainWindow::menuBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menu");
    // Name, caption and owning menu. An empty menu means an entry of the menu bar itself, an empty
    // caption a separator such as TRZ1. Captions are compared exactly, including the space at the
    // end of "Schriftart ändern ".
    const char *rows[][3] = {
        {"mnuZwatter", "Zwatter", ""},
        {"mnuFont", "Schriftart ändern ", "mnuZwatter"},
        {"mnuFontColor", "Schriftfarbe ändern", "mnuZwatter"},
        {"mnuSendMessage", "Nachricht senden", "mnuZwatter"},
        {"TRZ1", "", "mnuZwatter"},
        {"mnuLogOut", "Ausloggen", "mnuZwatter"},
        {"mnuCloseMessenger", "Messenger Beenden", "mnuZwatter"},
        {"mnuOtherUser", "Andere Benutzer", ""},
        {"mnuNudge", "'Nudge' senden", "mnuOtherUser"},
        {"mnuprivateMessage", "Private Nachricht senden", "mnuOtherUser"},
        {"mnuFileTransfer", "Dateitransfer", "mnuOtherUser"},
        {"mnuSmilies", "Smilies", ""},
        {"mnuVoiceChat", "VoiceChat beitreten", ""},
        {"mnuOptions", "Optionen", ""},
        {"mnuAudioA", "Audio Assistenten starten", "mnuOptions"},
        {"mnuMOptions", "Messenger Optionen", "mnuOptions"},
        {"mnuQuestionMark", "?", ""},
        {"mnuHelp", "Hilfe", "mnuQuestionMark"},
        {"mnuAbout", "About", "mnuQuestionMark"},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]) << QString::fromUtf8(row[2]);
}

// The app is built but not started, so the menus have to be complete and enabled from construction
// on, without a login.
void tst_MainWindow::menuBar()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, menu);
    ClientApp app(options());
    MainWindow &window = app.window();
    QList<QAction *> siblings;
    if (menu.isEmpty()) {
        // The direct entries of one level only, so an action that ended up in the wrong menu is
        // not found.
        siblings = window.menuBar()->actions();
    } else {
        auto *owner = window.menuBar()->findChild<QMenu *>(menu);
        QVERIFY(owner);
        siblings = owner->actions();
    }
    const auto found =
        std::find_if(siblings.begin(), siblings.end(), [&](QAction *a) { return a->objectName() == name; });
    QVERIFY(found != siblings.end());
    // The words as given; one letter of them marked for Alt+letter (not "?").
    QString shown = (*found)->text();
    const int mark = shown.indexOf(u'&');
    // Expects a marker in every caption except the separator's empty one and "?". It is taken out
    // afterwards, so the choice of letter stays open.
    QCOMPARE(mark >= 0, !caption.isEmpty() && caption != QLatin1String("?"));
    shown.remove(u'&');
    QCOMPARE(shown, caption);
    QCOMPARE((*found)->isSeparator(), caption.isEmpty());
    QVERIFY((*found)->isEnabled());
}

// One long session in the order a user would live it: login, buddies, incoming and outgoing
// messages, loss of the connection, and log-out during the wait for the next attempt. Later steps
// build on earlier ones, such as the "Guten Morgen" that has to survive the loss.
void tst_MainWindow::loginChatAndDisconnect()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    app.start();
    goOnline(app, server, QStringLiteral("anna"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Zwatter - Angemeldet als anna"));
    QCOMPARE(window.statusText(), QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
    QCOMPARE(trayIcon(window)->tooltip(), QStringLiteral("Dovudared 9 - Online"));
    QVERIFY(rtbMessage(window)->isEnabled());
    QVERIFY(cmdPrivateMessage(window)->isEnabled());
    QVERIFY(cmdNudge(window)->isEnabled());
    QVERIFY(cmdSendFile(window)->isEnabled());

    server.send(QStringLiteral("userlst|bernd|true"));
    server.send(QStringLiteral("userlst|anna|true"));
    // Both entries have to be in the list before one can be selected further down.
    QTRY_COMPARE(lstBuddys(window)->listCount(), 2);
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Guten Morgen}|false"));
    QTRY_VERIFY(rtbChat(window)->toPlainText().contains(QStringLiteral("bernd sagt:")));
    QVERIFY(rtbChat(window)->toPlainText().contains(QStringLiteral("Guten Morgen")));
    // The view always shows the end of the transcript.
    for (int i = 0; i < 60; ++i)
        app.transcript().appendNotice(QStringLiteral("Zeile %1").arg(i));
    QScrollBar *bar = rtbChat(window)->verticalScrollBar();
    // A maximum above 0 shows that the 60 notices really overflow the view; without that, the
    // value would equal the maximum trivially.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    // Scrolled to the top on purpose, so that the next message has to bring the view back to the
    // end.
    bar->setValue(0);
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Noch was}|false"));
    // The text ends in a line break because the transcript keeps an empty paragraph after the last
    // message.
    QTRY_VERIFY(rtbChat(window)->toPlainText().endsWith(QStringLiteral("Noch was\n")));
    QTRY_COMPARE(bar->value(), bar->maximum());

    server.send(QStringLiteral("typing|bernd|true|false"));
    QTRY_COMPARE(window.statusText(), QStringLiteral("bernd macht eine Eingabe"));

    // A nudge to the selected buddy goes out once.
    lstBuddys(window)->setSelectedItem(1);
    // Item 1 is bernd. What went out is checked only after the message below has arrived: the
    // lines share one connection, so the nudge is there by then and a count of 1 rules out a
    // second one.
    QTest::mouseClick(cmdNudge(window), Qt::LeftButton);

    // Enter in the input box sends the message (and the end of typing first).
    rtbMessage(window)->setFocus();
    QTest::keyClicks(rtbMessage(window), QStringLiteral("Hallo"));
    QTest::keyClick(rtbMessage(window), Qt::Key_Return);
    QTRY_VERIFY(!server.messages().isEmpty() && server.messages().last().startsWith(QStringLiteral("message|{\\rtf")));
    QVERIFY(server.messages().last().contains(QStringLiteral("Hallo")));
    QVERIFY(server.messages().contains(QStringLiteral("typing|true")));
    QCOMPARE(server.messages().count(QStringLiteral("nudge|bernd")), 1);
    // Sending empties the box.
    QVERIFY(rtbMessage(window)->toPlainText().isEmpty());

    // A loss from the server's side, unlike a log-out: the client keeps the login and goes into
    // waiting, so no dialog may appear yet.
    server.dropClient();
    // The connection was established: the client tries again by itself and counts down.
    QTRY_VERIFY(window.statusText().startsWith(QStringLiteral("Verbindung verloren – neuer Versuch in ")));
    QVERIFY(app.reconnector().isWaiting());
    QVERIFY(!app.session().isOnline());
    // The buddies are cleared although the caption and the transcript stay, since nobody's status
    // is known while offline.
    QCOMPARE(lstBuddys(window)->listCount(), 0);
    QVERIFY(!rtbMessage(window)->isEnabled());
    QCOMPARE(trayIcon(window)->tooltip(), QStringLiteral("Dovudared 9 - nicht verbunden"));
    // The caption and the transcript stay, with a notice of the loss.
    QCOMPARE(window.windowTitle(), QStringLiteral("Zwatter - Angemeldet als anna"));
    QVERIFY(rtbChat(window)->toPlainText().contains(QStringLiteral("Guten Morgen")));
    QVERIFY(rtbChat(window)->toPlainText().contains(QStringLiteral("Verbindung zum Server verloren")));
    QVERIFY(!app.connectDialog());
    // "Abmelden" in the status bar stops the attempts; the dialog comes back with the login.
    QPushButton *logOutNow = control<QPushButton>(window, "cmdLogOutNow");
    QVERIFY(logOutNow->isVisible());
    QVERIFY(control<QPushButton>(window, "cmdReconnectNow")->isVisible());
    QTest::mouseClick(logOutNow, Qt::LeftButton);
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    QVERIFY(!logOutNow->isVisible());
    // Covers the whole reconnecting, not just the pause between attempts.
    QVERIFY(!app.reconnector().isReconnecting());
    QCOMPARE(app.connectDialog()->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->text(),
             QStringLiteral("anna"));
    window.close();
}

// The button needs two things at once, text in the box and a connection. Each is taken away and
// given back in turn, to show that a change of either one updates the button.
void tst_MainWindow::sendButtonNeedsTextAndConnection()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    app.start();
    goOnline(app, server, QStringLiteral("anna"));
    InputBox *box = rtbMessage(window);
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(!cmdSend(window)->isEnabled());

    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Hi"));
    QVERIFY(cmdSend(window)->isEnabled());
    // Two presses for the two letters of "Hi", back to an empty box.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(!cmdSend(window)->isEnabled());
    QTest::keyClicks(box, QStringLiteral("Hallo"));
    QVERIFY(cmdSend(window)->isEnabled());
    QTest::mouseClick(cmdSend(window), Qt::LeftButton);
    QTRY_VERIFY(!server.messages().isEmpty() && server.messages().last().startsWith(QStringLiteral("message|")));
    // The text has gone out and the box is empty again, so the button is off although the
    // connection stands.
    QVERIFY(!cmdSend(window)->isEnabled());

    // Text left in the box while offline does not enable it, and it is enabled again
    // once back online.
    QTest::keyClicks(box, QStringLiteral("Noch"));
    QVERIFY(cmdSend(window)->isEnabled());
    action(window, QStringLiteral("mnuLogOut"))->trigger();
    QVERIFY(!cmdSend(window)->isEnabled());
    QCOMPARE(box->toPlainText(), QStringLiteral("Noch"));
    // Changing the text while offline runs the same update as typing, and must not switch the
    // button on.
    box->setPlainText(QStringLiteral("Anders"));
    QVERIFY(!cmdSend(window)->isEnabled());
    // goOnline() compares the complete list, which still holds the first login and "Hallo".
    server.clearMessages();
    goOnline(app, server, QStringLiteral("anna"));
    // "Anders" is still in the box, so the login alone switches the button on.
    QVERIFY(cmdSend(window)->isEnabled());
    window.close();
}

void tst_MainWindow::logOutReturnsToTheDialog()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    app.start();
    goOnline(app, server, QStringLiteral("anna"));
    // Taken right before the log-out and compared only after the connection has gone, so that a
    // farewell message still on its way would be noticed.
    const int sent = server.messages().size();
    action(window, QStringLiteral("mnuLogOut"))->trigger();
    QVERIFY(!app.session().isOnline());
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    QTRY_VERIFY(!server.hasClient());
    QCOMPARE(server.messages().size(), sent); // nothing is sent on log-out
    window.close();
}

// Follows one choice of colour and font all the way: dialog, input box, RTF of the next message,
// stored settings.
void tst_MainWindow::fontAndColourMenusChangeTheDefaults()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    app.start();
    goOnline(app, server, QStringLiteral("anna"));

    // Each menu returns with its dialog open over the window; the choice lands when
    // the user confirms it.
    cmdPrivateMessage(window)->setFocus();
    // The focus starts on another control, so its later move to the input box proves something.
    QCOMPARE(window.focusWidget(), cmdPrivateMessage(window));
    action(window, QStringLiteral("mnuFontColor"))->trigger();
    auto *colours = window.findChild<QColorDialog *>();
    QVERIFY(colours && colours->isVisible());
    colours->setCurrentColor(QColor(200, 10, 20));
    // The colour picked in the open dialog is not applied until accept().
    QVERIFY(rtbMessage(window)->textColor() != QColor(200, 10, 20));
    colours->accept();
    QCOMPARE(rtbMessage(window)->textColor(), QColor(200, 10, 20));
    QTRY_COMPARE(window.focusWidget(), rtbMessage(window));
    // The closed dialog is deleted later by the event loop; the wait proves that it does not stay
    // behind as a child of the window.
    QTRY_VERIFY(!window.findChild<QColorDialog *>());

    action(window, QStringLiteral("mnuFont"))->trigger();
    auto *fonts = window.findChild<QFontDialog *>();
    QVERIFY(fonts && fonts->isVisible());
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(14);
    font.setWeight(QFont::Bold);
    fonts->setCurrentFont(font);
    // As with the colour, the picked font takes effect with accept() and not before.
    QVERIFY(rtbMessage(window)->currentFont().family() != QStringLiteral("DejaVu Serif"));
    fonts->accept();
    QCOMPARE(rtbMessage(window)->currentFont().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(rtbMessage(window)->currentFont().pointSize(), 14);
    QVERIFY(rtbMessage(window)->currentFont().bold());
    // The font dialog leaves the colour alone.
    QCOMPARE(rtbMessage(window)->textColor(), QColor(200, 10, 20));

    // What was chosen goes out with the next message and is kept for the next run.
    QTest::keyClicks(rtbMessage(window), QStringLiteral("Bunt"));
    QTest::keyClick(rtbMessage(window), Qt::Key_Return);
    QTRY_VERIFY(server.messages().last().startsWith(QStringLiteral("message|")));
    // The colour travels in the RTF colour table, with red, green and blue as decimal numbers.
    QVERIFY(server.messages().last().contains(QStringLiteral("\\red200\\green10\\blue20")));
    QVERIFY(server.messages().last().contains(QStringLiteral("DejaVu Serif")));
    window.close();
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.sync();
    // The colour is stored as one decimal number with red in the lowest byte: 200 + 2560 + 1310720
    // = 1313480.
    QCOMPARE(settings.value(QStringLiteral("Font/Color")).toString(), QString::number(200 + 10 * 256 + 20 * 65536));
    QCOMPARE(settings.value(QStringLiteral("Font/Name")).toString(), QStringLiteral("DejaVu Serif"));
    // Numbers and switches are stored as text, "14" and "true", so they are compared as strings.
    QCOMPARE(settings.value(QStringLiteral("Font/Size")).toString(), QStringLiteral("14"));
    QCOMPARE(settings.value(QStringLiteral("Font/Bold")).toString(), QStringLiteral("true"));
}

// Closing has to leave everything behind that the next run needs: the transcript as today's
// history file, the options and the login data.
void tst_MainWindow::closingSavesHistorySettingsAndLogin()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    QSignalSpy closed(&app, &ClientApp::closed);
    app.start();
    goOnline(app, server, QStringLiteral("anna"));
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Bis morgen}|false"));
    QTRY_VERIFY(rtbChat(window)->toPlainText().contains(QStringLiteral("Bis morgen")));
    // The history is written by closing, not with each message.
    QVERIFY(!QFile::exists(historyFile()));

    action(window, QStringLiteral("mnuCloseMessenger"))->trigger();
    // Checked without waiting: the closing sequence has run completely by the time trigger()
    // returns. Only the server notices the end of the connection a little later.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(app.isClosing());
    QTRY_VERIFY(!server.hasClient());

    QFile history(historyFile());
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QByteArray rtf = history.readAll();
    QVERIFY(rtf.startsWith("{\\rtf"));
    QVERIFY(rtf.contains("Bis morgen"));
    QVERIFY(rtf.contains("bernd sagt:"));

    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.sync();
    // init() left the settings empty, so this and "Arial" are the defaults, written out by
    // closing.
    QCOMPARE(settings.value(QStringLiteral("Options/SaveHistory")).toString(), QStringLiteral("true"));
    QCOMPARE(settings.value(QStringLiteral("Font/Name")).toString(), QStringLiteral("Arial"));
    // The login is stored with its letters shifted by 13 places: a becomes n and n becomes a, so
    // "anna" turns into "naan". Digits and dots stay as they are, which leaves the server address
    // readable.
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("naan"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("127.0.0.1"));

    // A second close (a signal during the end) runs nothing twice.
    window.close();
    QCOMPARE(closed.count(), 1);
}

// With the option off, the history is neither loaded at start nor written at the end; a file from
// before has to survive byte for byte.
void tst_MainWindow::historyUntouchedWithSaveHistoryOff()
{
    {
        // The inner block ends the life of the settings object, so the value is handed on before
        // the app reads it.
        QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        settings.setValue(QStringLiteral("Options/SaveHistory"), QStringLiteral("false"));
    }
    // Opening a file for writing does not create missing folders, so the one for the history is
    // made first.
    QVERIFY(QDir().mkpath(QFileInfo(historyFile()).path()));
    const QByteArray before = "{\\rtf1\\ansi Gestern}";
    {
        // Leaving the block closes the file and flushes the bytes before the app starts.
        QFile file(historyFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ClientApp app(options());
    MainWindow &window = app.window();
    app.start();
    QVERIFY(!rtbChat(window)->toPlainText().contains(QStringLiteral("Gestern")));
    // Gives the transcript new content, so there would be something to write on closing.
    app.transcript().appendNotice(QStringLiteral("heute"));
    window.close();
    QFile file(historyFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void tst_MainWindow::beendenEndsTheProgram()
{
    ClientApp app(options());
    MainWindow &window = app.window();
    QSignalSpy closed(&app, &ClientApp::closed);
    app.start();
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    // No connection is ever made, yet the typed name is kept: "Bernd" with its letters shifted by
    // 13 is "Oreaq".
    app.connectDialog()->findChild<QLineEdit *>(QStringLiteral("txtUserInfo0"))->setText(QStringLiteral("Bernd"));
    QTest::mouseClick(app.connectDialog()->findChild<QPushButton *>(QStringLiteral("cmdEnd")), Qt::LeftButton);
    // Awaited here, as the end goes through the dialog first and need not be complete when the
    // click returns.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("Oreaq"));
    // The history of the run was written as well.
    QVERIFY(QFile::exists(historyFile()));
}

void tst_MainWindow::minimisingHidesTheWindow()
{
    ClientApp app(options());
    MainWindow &window = app.window();
    app.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    // The window hides itself one turn of the event loop after being minimised, hence the wait.
    QTRY_VERIFY(!window.isVisible());
    // Only the tray icon brings it back.
    trayIcon(window)->handleActivation(QSystemTrayIcon::DoubleClick);
    QTRY_VERIFY(window.isVisible());
    // It has to come back in normal state, not as a visible but still minimised window.
    QVERIFY(!window.isMinimized());
    window.close();
}

void tst_MainWindow::minimisingWithoutTrayKeepsTheWindow()
{
    ClientApp::Options withoutTray = options();
    // The only difference to the test before: with no tray icon to bring it back, the window must
    // stay reachable in the task bar.
    withoutTray.windowRetreat = WindowRetreat::Minimise;
    ClientApp app(withoutTray);
    MainWindow &window = app.window();
    app.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    // The hiding would come one turn of the event loop later; it never does.
    QTest::qWait(50);
    // A minimised window still counts as visible in Qt; only hiding it would make this false.
    QVERIFY(window.isVisible());
    window.showNormal();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    window.close();
}

void tst_MainWindow::presetServerFillsTheLoginDialog_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("shown");
    // An empty preset means there is none, and the server from the settings is shown.
    QTest::newRow("none: the remembered server") << QString() << QStringLiteral("10.0.0.5");
    QTest::newRow("the local demo") << QStringLiteral("localhost") << QStringLiteral("localhost");
}

void tst_MainWindow::presetServerFillsTheLoginDialog()
{
    QFETCH(QString, preset);
    QFETCH(QString, shown);
    {
        QSettings store(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        // Stored in the same form the app writes. In both rows a remembered server exists, so the
        // second one proves that the preset wins over it.
        store.setValue(QStringLiteral("UserData/Serv"), ClientHelpers::rot13(QStringLiteral("10.0.0.5")));
    }
    ClientApp::Options withPreset = options();
    withPreset.presetServer = preset;
    ClientApp app(withPreset);
    app.start();
    QTRY_VERIFY(app.connectDialog() && app.connectDialog()->isVisible());
    QCOMPARE(app.connectDialog()->findChild<QLineEdit *>(QStringLiteral("txtUserInfo2"))->text(), shown);
    app.close();
}

// Keyboard focus steers the panel: it takes the focus when it opens and hides when it loses it.
// The test waits for the focus wherever the next step depends on it.
void tst_MainWindow::smiliePanelOpensInsertsAndHides()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    app.start();
    goOnline(app, server, QStringLiteral("anna"));
    window.activateWindow();
    // Without an active window no widget gets the keyboard focus, and the panel could not lose it
    // either.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *panel = picSmiliesContainer(window);
    QAction *smilies = action(window, QStringLiteral("mnuSmilies"));
    QVERIFY(!panel->isVisible());

    // Over the upper part of the transcript; twice opens and closes.
    smilies->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry(), QRect(170, 0, 265, 172));
    // The point lies inside the panel's rectangle and above the transcript, so the panel has to be
    // the topmost widget there.
    QCOMPARE(panel->parentWidget()->childAt(200, 20), panel);
    QTRY_VERIFY(panel->hasFocus());
    smilies->trigger();
    QVERIFY(!panel->isVisible());
    // The same with the mouse on the menu bar: the click there is no focus loss.
    const QPoint onSmilies = window.menuBar()->actionGeometry(smilies).center();
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, Qt::NoModifier, onSmilies);
    QTRY_VERIFY(panel->hasFocus());
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, Qt::NoModifier, onSmilies);
    // If the click had first closed the panel through the loss of focus, the action would have
    // opened it again.
    QVERIFY(!panel->isVisible());

    // A picture replaces the input box's selection by its code.
    rtbMessage(window)->setFocus();
    QTest::keyClicks(rtbMessage(window), QStringLiteral("Hallo Welt!"));
    // A copy of the box's cursor. Positions 6 to 10 of "Hallo Welt!" cover "Welt" and leave the
    // "!" out; setTextCursor() makes it the real selection.
    QTextCursor selection = rtbMessage(window)->textCursor();
    selection.setPosition(6);
    selection.setPosition(10, QTextCursor::KeepAnchor);
    rtbMessage(window)->setTextCursor(selection);
    smilies->trigger();
    // The point is (244, 84): seven steps of 32 to the right and two down from (20, 20), the point
    // used for ":)" below.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 32 * 7 + 12, 8 + 32 * 2 + 12)); // (L)
    QVERIFY(!panel->isVisible());
    QCOMPARE(rtbMessage(window)->toPlainText(), QStringLiteral("Hallo (L)!"));
    // The keyboard is back in the input box: typing goes on after the code.
    QTRY_VERIFY(rtbMessage(window)->hasFocus());
    // Sent to whatever widget holds the focus instead of directly to the box, so the text arrives
    // only if the focus has really returned.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" "));
    QCOMPARE(rtbMessage(window)->toPlainText(), QStringLiteral("Hallo (L) !"));
    // Takes the blank out again, so the next code follows "(L)" directly.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    // The caret stays after the code: the next one follows it.
    smilies->trigger();
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 12, 8 + 12)); // :)
    QCOMPARE(rtbMessage(window)->toPlainText(), QStringLiteral("Hallo (L):)!"));

    // Another menu, the voice chat and the about box close it.
    for (const char *menuName : {"mnuZwatter", "mnuOtherUser", "mnuOptions"}) {
        smilies->trigger();
        QVERIFY(panel->isVisible());
        auto *menu = window.menuBar()->findChild<QMenu *>(QLatin1String(menuName));
        QVERIFY(menu);
        // Unlike exec(), popup() returns at once, so the panel can be checked while the menu is
        // open.
        menu->popup(window.mapToGlobal(QPoint(10, 10)));
        QVERIFY2(!panel->isVisible(), menuName);
        menu->close();
    }
    for (const char *item : {"mnuVoiceChat", "mnuAbout"}) {
        smilies->trigger();
        // Opening is checked in each round; otherwise a panel that never opened would pass as
        // closed.
        QVERIFY(panel->isVisible());
        action(window, QLatin1String(item))->trigger();
        QVERIFY2(!panel->isVisible(), item);
    }

    // A click elsewhere in the window takes the focus and closes it.
    smilies->trigger();
    QTRY_VERIFY(panel->hasFocus());
    // Mouse events of a scrolling text view go to its viewport. The point lies well below the
    // panel, which ends at y 172.
    QTest::mouseClick(rtbChat(window)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 250));
    QTRY_VERIFY(!panel->isVisible());
    window.close();
}

void tst_MainWindow::shownMessagesCarryEmoticonPictures()
{
    FakeServer server;
    ClientApp app(options(server.port()));
    MainWindow &window = app.window();
    app.start();
    goOnline(app, server, QStringLiteral("anna"));
    const QTextDocument &doc = *rtbChat(window)->document();
    // Three codes in one message, then one in each private message: 3 + 1 + 1 gives the 5 pictures
    // expected below.
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Hallo:) (L) (SH)}|false"));
    server.send(QStringLiteral("privatemessage|bernd|{\\rtf1\\ansi psst ;)}|false"));
    // This kind is shown under the user's own name, anna, though the line names bernd.
    server.send(QStringLiteral("privatemessageb|bernd|{\\rtf1\\ansi (K)}|false"));
    // Notices never show pictures, even where a name looks like a code.
    server.send(QStringLiteral("kick|carl|:)"));
    // The kick was sent last, so once its notice is shown, the three messages before it are in the
    // transcript too.
    QTRY_VERIFY(doc.toPlainText().contains(QStringLiteral("carl hat :) gekicked!")));
    int pictures = 0;
    const QString shown = transcriptWithPictures(doc, &pictures);
    // Exactly 5: the ":)" in the notice would be the sixth if notices were given pictures.
    QCOMPARE(pictures, 5);
    QVERIFY2(shown.contains(QStringLiteral("bernd sagt:\nHallo# # #\n")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("bernd (private Nachricht) sagt:\npsst #\n")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("anna (private Nachricht) sagt:\n#\n")), qPrintable(shown));
    window.close();
}

void tst_MainWindow::voiceWindowTravelsWithTheMainWindow()
{
    ClientApp app(options());
    MainWindow &window = app.window();
    app.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A stand-in for the voice window, flush against the main window's right edge.
    QWidget voice;
    // A copy of the starting position, with the frame. It stays the reference for the sums below
    // while the window moves.
    const QRect main = window.frameGeometry();
    // x + width is the first column to the right of the window, so the two touch without a gap.
    voice.setGeometry(main.x() + main.width(), main.y(), 200, 300);
    voice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&voice));
    QVERIFY(app.registerVoiceWindow(&voice));
    // A window already registered is refused, so it cannot be moved twice for one step.
    QVERIFY(!app.registerVoiceWindow(&voice));

    const QPoint voiceStart = voice.frameGeometry().topLeft();
    const QPoint offset = voiceStart - main.topLeft();
    window.move(window.pos() + QPoint(40, 25));
    // The distance is also right before either window has moved, so the voice window's own
    // movement is awaited first.
    QTRY_VERIFY(voice.frameGeometry().topLeft() != voiceStart);
    QTRY_COMPARE(voice.frameGeometry().topLeft() - window.frameGeometry().topLeft(), offset);

    // Unregistered, it stays where it is.
    QVERIFY(app.unregisterVoiceWindow(&voice));
    QVERIFY(!app.unregisterVoiceWindow(&voice));
    const QPoint voiceLeft = voice.frameGeometry().topLeft();
    window.move(window.pos() + QPoint(30, 0));
    // Both moves together: 40 + 30 = 70 to the right and 25 down. Waiting for the window to arrive
    // gives a voice window that still followed the time to do so.
    QTRY_COMPARE(window.frameGeometry().topLeft(), main.topLeft() + QPoint(70, 25));
    QCOMPARE(voice.frameGeometry().topLeft(), voiceLeft);

    // The snapping ends with the main window.
    window.close();
    QVERIFY(app.isClosing());
    // It was unregistered before, so the refusal comes from the closing and not from a double
    // registration.
    QVERIFY(!app.registerVoiceWindow(&voice));
}

ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(tst_MainWindow)

#include "tst_mainwindow.moc"
