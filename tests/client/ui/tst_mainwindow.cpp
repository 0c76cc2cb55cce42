/*
 * Runs the whole main window against a scripted server on the local machine, from the login dialog
 * through chatting to closing, and compares what it shows, sends and stores. Most online tests
 * share one path: start() brings up the login dialog, logIn() fills it in, the server answers and
 * the session goes online. Settings and history files are shared state, so they are emptied before
 * each test, and tests read them back after close(), which writes them. Results that arrive
 * through the event loop are awaited, while direct effects are checked at once.
 */
#include "client/controls/listboxex.h"
#include "client/core/chatsession.h"
#include "client/core/clienthelpers.h"
#include "client/core/connectdialog.h"
#include "client/core/inputbox.h"
#include "client/core/mainwindow.h"
#include "client/core/transcript.h"
#include "shared/trayicon.h"
#include "tests/client/core/fakeserver.h"
#include "tests/client/ui/whenopen.h"

#include <QAction>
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
#include <QTextBrowser>
#include <QToolButton>

// Lets the layout struct travel through a test table, which stores its cells as QVariant.
Q_DECLARE_METATYPE(MainWindow::Layout)

/// The main window on the offscreen platform: controls, menus, layout, the login
/// cycle against a scripted server on a real socket, and the closing sequence.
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

private:
    // Port 0 is for tests that never log in. The others pass the port their FakeServer listens on.
    MainWindow::Options options(quint16 port = 0) const
    {
        MainWindow::Options o;
        o.programFolder = m_folder->path();
        o.chatPort = port;
        return o;
    }
    /// Fills the open login dialog and presses "Verbinden".
    static void logIn(MainWindow &window, const QString &name)
    {
        // The dialog appears some time after start() or after a lost connection, so it is waited
        // for. The QTRY and QCOMPARE macros return from the function they stand in, which is why
        // these helpers return void.
        QTRY_VERIFY(window.connectDialog() && window.connectDialog()->isVisible());
        ConnectDialog *dialog = window.connectDialog();
        dialog->nameField()->setText(name);
        dialog->passwordField()->setText(QStringLiteral("pw"));
        dialog->serverField()->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    }
    static void goOnline(MainWindow &window, FakeServer &server, const QString &name)
    {
        logIn(window, name);
        // The complete message list is compared, so the login has to be the first and only message
        // the server holds. A test that logs in a second time must call clearMessages() first. The
        // acceptance is sent after the login has arrived, as a real server would do.
        QTRY_COMPARE_WITH_TIMEOUT(server.messages(), QStringList{QStringLiteral("login|") + name + QStringLiteral("|pw")},
                                  5000);
        server.send(QStringLiteral("login|accept"));
        QTRY_VERIFY(window.session()->isOnline());
    }
    QString historyFile() const
    {
        // Uses the program's own helpers for folder and file name, so the tests look at the path
        // for the current date that the window itself works with.
        return Transcript::historyFilePath(m_folder->path(), ClientHelpers::dateFileName());
    }

    // The program folder of the current test. Replacing it in init() deletes the previous one with
    // its history files.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Qt Test calls init() before every test function and every table row. Clearing the settings makes
// the defaults apply, and a new folder means there is no history yet, so no test depends on what
// another left behind.
void tst_MainWindow::init()
{
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.clear();
    settings.sync();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// The rows fit fixed distances to the inner size: chat width is the width less 156, chat height
// the height less 90, the right column starts at width less 145 and the lower row at height less
// 78. For 100 x 60 the chat would get -56 x -30, so it keeps 455 x 317, while the moves give x =
// -45 and y = -18. The buddy list keeps its starting height of 318 there, and gets the chat's
// height once the step runs.
void tst_MainWindow::layoutSteps_data()
{
    using L = MainWindow::Layout;
    QTest::addColumn<QSize>("inner");
    QTest::addColumn<L>("expected");
    QTest::newRow("design size") << QSize(611, 407)
                                 << L{QRect(5, 4, 455, 317), QRect(466, 3, 139, 317), QRect(5, 329, 455, 52),
                                      QRect(466, 329, 145, 57)};
    // 189 wider and 193 higher than the design size: the chat grows from 455 x 317 to 644 x 510,
    // and the right column moves from 466 to 655 with its width unchanged.
    QTest::newRow("larger") << QSize(800, 600)
                            << L{QRect(5, 4, 644, 510), QRect(655, 3, 139, 510), QRect(5, 522, 644, 52),
                                 QRect(655, 522, 145, 57)};
    // Too small for any width or height: those steps are skipped, the moves still run.
    QTest::newRow("tiny") << QSize(100, 60)
                          << L{QRect(5, 4, 455, 317), QRect(-45, 3, 139, 318), QRect(5, -18, 455, 52),
                               QRect(-45, -18, 145, 57)};
}

void tst_MainWindow::layoutSteps()
{
    QFETCH(QSize, inner);
    QFETCH(MainWindow::Layout, expected);
    const MainWindow::Layout got = MainWindow::computeLayout(MainWindow::designLayout(), inner);
    // Comparing the rectangles one by one lets a failure name the control that is off.
    QCOMPARE(got.chat, expected.chat);
    QCOMPARE(got.buddies, expected.buddies);
    QCOMPARE(got.message, expected.message);
    QCOMPARE(got.buttons, expected.buttons);
}

void tst_MainWindow::windowFollowsResize()
{
    MainWindow window(options());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.centralWidget()->size(), MainWindow::DesignInnerSize);
    QCOMPARE(window.rtbChat()->geometry(), QRect(5, 4, 455, 317));

    // resize() sets the size of the whole window, menu bar included, while the expected rectangles
    // refer to the central widget. The menu bar's height is added so that 800 x 600 remain inside.
    window.resize(800, 600 + window.menuBar()->height());
    QTRY_COMPARE(window.centralWidget()->size(), QSize(800, 600));
    QCOMPARE(window.rtbChat()->geometry(), QRect(5, 4, 644, 510));
    QCOMPARE(window.lstBuddys()->geometry(), QRect(655, 3, 139, 510));
    QCOMPARE(window.rtbMessage()->geometry(), QRect(5, 522, 644, 52));
    QCOMPARE(window.frameButtons()->geometry(), QRect(655, 522, 145, 57));
    QWidget *statusBar = window.centralWidget()->findChild<QWidget *>(QStringLiteral("StatusBar"));
    QVERIFY(statusBar);
    QCOMPARE(statusBar->geometry(), QRect(0, 580, 800, 20));

    // The minimum size is in force from start-up to the end.
    auto ruleOff = [&window] {
        // True while the minimum is smaller than MinimumSize in both directions. It holds after a
        // plain show(), because start() sets the rule, and again after close(), which lifts it.
        return window.minimumWidth() < MainWindow::MinimumSize.width()
            && window.minimumHeight() < MainWindow::MinimumSize.height();
    };
    QVERIFY(ruleOff());
    window.start();
    QCOMPARE(window.minimumSize(), MainWindow::MinimumSize);
    window.resize(50, 50);
    QTRY_COMPARE(window.size(), MainWindow::MinimumSize);
    window.close();
    QVERIFY(ruleOff());
}

void tst_MainWindow::controlsAtStart()
{
    MainWindow window(options());
    window.start();
    QCOMPARE(window.windowTitle(), QStringLiteral("Zwatter"));
    QCOMPARE(window.cmdSend()->text(), QStringLiteral("Senden"));
    QCOMPARE(window.cmdPrivateMessage()->toolTip(), QStringLiteral("Private Nachricht senden"));
    QCOMPARE(window.cmdSendFile()->toolTip(), QStringLiteral("Eine Datei senden"));
    QCOMPARE(window.cmdNudge()->toolTip(), QStringLiteral("Einen 'Nudge' senden"));
    QCOMPARE(window.frameButtons()->findChild<QToolButton *>(QStringLiteral("cmdNudge"))->geometry(),
             QRect(104, 0, 25, 25));
    // The position is relative to the frame around the buttons, not to the window.
    QCOMPARE(window.cmdSend()->geometry(), QRect(5, 31, 133, 23));
    // Offline: nothing to type into and nothing to send.
    for (QWidget *control : QList<QWidget *>{window.rtbMessage(), window.cmdSend(), window.cmdNudge(),
                                             window.cmdSendFile(), window.cmdPrivateMessage()})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(window.rtbChat()->isReadOnly());
    QCOMPARE(window.trayIcon()->tooltip(), QStringLiteral("Dovudared 9 - nicht verbunden"));
    QVERIFY(!window.picSmiliesContainer()->isVisible());
    // start() returns before the login dialog exists, so it is waited for.
    QTRY_VERIFY(window.connectDialog());
    QVERIFY(window.connectDialog()->isModal());
    window.close();
}

void tst_MainWindow::menuBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menu");
    // Each row holds object name, caption and the object name of the menu it sits in. An empty
    // menu means the entry is in the menu bar itself, and an empty caption means a separator, as
    // with TRZ1. Captions are compared exactly, so the blank at the end of "Schriftart ändern "
    // counts.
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

void tst_MainWindow::menuBar()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, menu);
    MainWindow window(options());
    QList<QAction *> siblings;
    if (menu.isEmpty()) {
        siblings = window.menuBar()->actions();
    } else {
        // A menu such as mnuZwatter needs its object name twice: on the QMenu, found here, and on
        // its action in the menu bar, found by the search below.
        auto *owner = window.menuBar()->findChild<QMenu *>(menu);
        QVERIFY(owner);
        siblings = owner->actions();
    }
    // Just the direct entries of the expected place are searched, so an entry that ended up in
    // another menu counts as missing.
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [&](QAction *a) { return a->objectName() == name; });
    QVERIFY(found != siblings.end());
    QCOMPARE((*found)->text(), caption);
    QCOMPARE((*found)->isSeparator(), caption.isEmpty());
    // The window is not logged in here, so the entries have to be enabled while offline too.
    QVERIFY((*found)->isEnabled());
}

void tst_MainWindow::loginChatAndDisconnect()
{
    FakeServer server;
    MainWindow window(options(server.port()));
    window.start();
    goOnline(window, server, QStringLiteral("anna"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Zwatter - Angemeldet als anna"));
    QCOMPARE(window.statusText(), QStringLiteral("Der Server hat die Login Anforderung akzeptiert..."));
    QCOMPARE(window.trayIcon()->tooltip(), QStringLiteral("Dovudared 9 - Online"));
    QVERIFY(window.rtbMessage()->isEnabled());
    QVERIFY(window.cmdPrivateMessage()->isEnabled());
    QVERIFY(window.cmdNudge()->isEnabled());
    QVERIFY(window.cmdSendFile()->isEnabled());

    server.send(QStringLiteral("userlst|bernd|true"));
    server.send(QStringLiteral("userlst|anna|true"));
    QTRY_COMPARE(window.lstBuddys()->listCount(), 2);
    // Messages from the server name the sender after "message|". Those the client sends do not:
    // there the text follows at once, as the check for "message|{\rtf" below shows.
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Guten Morgen}|false"));
    QTRY_VERIFY(window.rtbChat()->toPlainText().contains(QStringLiteral("bernd sagt:")));
    QVERIFY(window.rtbChat()->toPlainText().contains(QStringLiteral("Guten Morgen")));
    // The view always shows the end of the transcript.
    for (int i = 0; i < 60; ++i)
        window.transcript()->appendNotice(QStringLiteral("Zeile %1").arg(i));
    QScrollBar *bar = window.rtbChat()->verticalScrollBar();
    // The 60 notices have to overflow the view first. With a maximum of 0 the bar would count as
    // being at its end without having scrolled.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    // Scrolls to the top as a reader would, to show that a new message still brings the view back
    // to the end.
    bar->setValue(0);
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Noch was}|false"));
    QTRY_VERIFY(window.rtbChat()->toPlainText().endsWith(QStringLiteral("Noch was\n")));
    QTRY_COMPARE(bar->value(), bar->maximum());

    server.send(QStringLiteral("typing|bernd|true|false"));
    QTRY_COMPARE(window.statusText(), QStringLiteral("bernd macht eine Eingabe"));

    // Enter in the input box sends the message (and the end of typing first).
    window.rtbMessage()->setFocus();
    QTest::keyClicks(window.rtbMessage(), QStringLiteral("Hallo"));
    QTest::keyClick(window.rtbMessage(), Qt::Key_Return);
    QTRY_VERIFY(!server.messages().isEmpty() && server.messages().last().startsWith(QStringLiteral("message|{\\rtf")));
    QVERIFY(server.messages().last().contains(QStringLiteral("Hallo")));
    // Typing the first characters has already reported "typing|true", so the message is not the
    // only thing sent.
    QVERIFY(server.messages().contains(QStringLiteral("typing|true")));
    QVERIFY(window.rtbMessage()->toPlainText().isEmpty());

    server.dropClient();
    QTRY_COMPARE(window.statusText(), QStringLiteral("Sie wurden vom Server getrennt..."));
    QVERIFY(!window.session()->isOnline());
    QCOMPARE(window.lstBuddys()->listCount(), 0);
    QVERIFY(!window.rtbMessage()->isEnabled());
    QCOMPARE(window.trayIcon()->tooltip(), QStringLiteral("Dovudared 9 - nicht verbunden"));
    // The caption and the transcript stay; the dialog comes back with the login.
    QCOMPARE(window.windowTitle(), QStringLiteral("Zwatter - Angemeldet als anna"));
    QVERIFY(window.rtbChat()->toPlainText().contains(QStringLiteral("Guten Morgen")));
    QTRY_VERIFY(window.connectDialog() && window.connectDialog()->isVisible());
    QCOMPARE(window.connectDialog()->nameField()->text(), QStringLiteral("anna"));
    window.close();
}

// The button needs both a connection and text. The test takes away one and then the other, and
// restores each, since a change of either has to update the button.
void tst_MainWindow::sendButtonNeedsTextAndConnection()
{
    FakeServer server;
    MainWindow window(options(server.port()));
    window.start();
    goOnline(window, server, QStringLiteral("anna"));
    InputBox *box = window.rtbMessage();
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(!window.cmdSend()->isEnabled());

    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Hi"));
    QVERIFY(window.cmdSend()->isEnabled());
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(!window.cmdSend()->isEnabled());
    QTest::keyClicks(box, QStringLiteral("Hallo"));
    QVERIFY(window.cmdSend()->isEnabled());
    QTest::mouseClick(window.cmdSend(), Qt::LeftButton);
    QTRY_VERIFY(!server.messages().isEmpty() && server.messages().last().startsWith(QStringLiteral("message|")));
    QVERIFY(!window.cmdSend()->isEnabled());

    // Text left in the box while offline does not enable it, and it is enabled again
    // once back online.
    QTest::keyClicks(box, QStringLiteral("Noch"));
    QVERIFY(window.cmdSend()->isEnabled());
    window.action(QStringLiteral("mnuLogOut"))->trigger();
    QVERIFY(!window.cmdSend()->isEnabled());
    QCOMPARE(box->toPlainText(), QStringLiteral("Noch"));
    // Changes the text while offline. This runs the same update as typing does, and it must not
    // enable the button without a connection.
    box->setPlainText(QStringLiteral("Anders"));
    QVERIFY(!window.cmdSend()->isEnabled());
    // goOnline() expects the login to be the server's only message, so those of the first session
    // have to go.
    server.clearMessages();
    goOnline(window, server, QStringLiteral("anna"));
    // No key was pressed since the login, so going online must itself look at the text already in
    // the box.
    QVERIFY(window.cmdSend()->isEnabled());
    window.close();
}

void tst_MainWindow::logOutReturnsToTheDialog()
{
    FakeServer server;
    MainWindow window(options(server.port()));
    window.start();
    goOnline(window, server, QStringLiteral("anna"));
    const int sent = server.messages().size();
    window.action(QStringLiteral("mnuLogOut"))->trigger();
    QVERIFY(!window.session()->isOnline());
    QTRY_VERIFY(window.connectDialog() && window.connectDialog()->isVisible());
    QTRY_VERIFY(!server.hasClient());
    // Compared after the server has seen the connection end, so anything sent during log-out would
    // have arrived by now.
    QCOMPARE(server.messages().size(), sent); // nothing is sent on log-out
    window.close();
}

void tst_MainWindow::fontAndColourMenusChangeTheDefaults()
{
    FakeServer server;
    MainWindow window(options(server.port()));
    window.start();
    goOnline(window, server, QStringLiteral("anna"));

    // The handler has to be in place before trigger(), because the checks right after that call
    // already expect the dialog to have been answered.
    whenOpen([](QDialog *dialog) {
        auto *colours = qobject_cast<QColorDialog *>(dialog);
        QVERIFY(colours);
        colours->setCurrentColor(QColor(200, 10, 20));
        colours->accept();
    });
    // Moves the focus away from the input box first, so the check below proves that the menu
    // brings it back.
    window.cmdPrivateMessage()->setFocus();
    QCOMPARE(window.focusWidget(), window.cmdPrivateMessage());
    window.action(QStringLiteral("mnuFontColor"))->trigger();
    QCOMPARE(window.rtbMessage()->textColor(), QColor(200, 10, 20));
    QCOMPARE(window.focusWidget(), window.rtbMessage());

    whenOpen([](QDialog *dialog) {
        auto *fonts = qobject_cast<QFontDialog *>(dialog);
        QVERIFY(fonts);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(14);
        font.setWeight(QFont::Bold);
        fonts->setCurrentFont(font);
        dialog->accept();
    });
    window.action(QStringLiteral("mnuFont"))->trigger();
    QCOMPARE(window.rtbMessage()->currentFont().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(window.rtbMessage()->currentFont().pointSize(), 14);
    QVERIFY(window.rtbMessage()->currentFont().bold());
    // The font dialog leaves the colour alone.
    QCOMPARE(window.rtbMessage()->textColor(), QColor(200, 10, 20));

    // What was chosen goes out with the next message and is kept for the next run.
    QTest::keyClicks(window.rtbMessage(), QStringLiteral("Bunt"));
    QTest::keyClick(window.rtbMessage(), Qt::Key_Return);
    QTRY_VERIFY(server.messages().last().startsWith(QStringLiteral("message|")));
    QVERIFY(server.messages().last().contains(QStringLiteral("\\red200\\green10\\blue20")));
    QVERIFY(server.messages().last().contains(QStringLiteral("DejaVu Serif")));
    window.close();
    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.sync();
    // Red is in the lowest byte, then green, then blue: 200 + 2560 + 1310720 = 1313480, stored as
    // decimal text.
    QCOMPARE(settings.value(QStringLiteral("Font/Color")).toString(), QString::number(200 + 10 * 256 + 20 * 65536));
    QCOMPARE(settings.value(QStringLiteral("Font/Name")).toString(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(settings.value(QStringLiteral("Font/Size")).toString(), QStringLiteral("14"));
    QCOMPARE(settings.value(QStringLiteral("Font/Bold")).toString(), QStringLiteral("true"));
}

void tst_MainWindow::closingSavesHistorySettingsAndLogin()
{
    FakeServer server;
    MainWindow window(options(server.port()));
    QSignalSpy closed(&window, &MainWindow::closed);
    window.start();
    goOnline(window, server, QStringLiteral("anna"));
    server.send(QStringLiteral("message|bernd|{\\rtf1\\ansi Bis morgen}|false"));
    QTRY_VERIFY(window.rtbChat()->toPlainText().contains(QStringLiteral("Bis morgen")));
    // Nothing is written during the chat. The history file first appears when the window closes.
    QVERIFY(!QFile::exists(historyFile()));

    window.action(QStringLiteral("mnuCloseMessenger"))->trigger();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(window.isClosing());
    // The signal and the hiding happen within trigger(), but the server learns of the end over the
    // socket, so this is waited for.
    QTRY_VERIFY(!server.hasClient());

    QFile history(historyFile());
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QByteArray rtf = history.readAll();
    QVERIFY(rtf.startsWith("{\\rtf"));
    QVERIFY(rtf.contains("Bis morgen"));
    QVERIFY(rtf.contains("bernd sagt:"));

    QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
    settings.sync();
    // init() emptied the settings and the test changed none, so this value and the font name are
    // the defaults, written out at closing.
    QCOMPARE(settings.value(QStringLiteral("Options/SaveHistory")).toString(), QStringLiteral("true"));
    QCOMPARE(settings.value(QStringLiteral("Font/Name")).toString(), QStringLiteral("Arial"));
    // The name is not stored as typed: "anna" becomes "naan". The server address is stored
    // unchanged.
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("naan"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("127.0.0.1"));

    // A second close (a signal during the end) runs nothing twice.
    window.close();
    QCOMPARE(closed.count(), 1);
}

void tst_MainWindow::historyUntouchedWithSaveHistoryOff()
{
    {
        // The inner block destroys the settings object, and so writes the value, before the window
        // is built and reads it.
        QSettings settings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
        settings.setValue(QStringLiteral("Options/SaveHistory"), QStringLiteral("false"));
    }
    // The program folder is new and empty, so the folder for the history file has to be made
    // before the file can be opened for writing.
    QVERIFY(QDir().mkpath(QFileInfo(historyFile()).path()));
    const QByteArray before = "{\\rtf1\\ansi Gestern}";
    {
        QFile file(historyFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    MainWindow window(options());
    window.start();
    // With the option off, the old history is neither shown at the start nor replaced at the end.
    // The notice below gives the window something new that it could have written.
    QVERIFY(!window.rtbChat()->toPlainText().contains(QStringLiteral("Gestern")));
    window.transcript()->appendNotice(QStringLiteral("heute"));
    window.close();
    QFile file(historyFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// Ending from the login dialog takes the full closing path although nobody logged in: closed is
// emitted once, the typed name is stored in its changed form and the history is written.
void tst_MainWindow::beendenEndsTheProgram()
{
    MainWindow window(options());
    QSignalSpy closed(&window, &MainWindow::closed);
    window.start();
    QTRY_VERIFY(window.connectDialog() && window.connectDialog()->isVisible());
    window.connectDialog()->nameField()->setText(QStringLiteral("Bernd"));
    QTest::mouseClick(window.connectDialog()->endButton(), Qt::LeftButton);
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
    MainWindow window(options());
    window.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    // Minimising reaches the window as an event, and the window then hides itself, so the result
    // is awaited.
    QTRY_VERIFY(!window.isVisible());
    // Only the tray icon brings it back.
    window.trayIcon()->handleActivation(QSystemTrayIcon::DoubleClick);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    window.close();
}

// Written out instead of using QTEST_MAIN, because the environment variable must be set before the
// application object exists. Otherwise init() would clear the settings of the user who runs the
// tests. The temporary folder is declared first and so outlives the application and the test
// object.
int main(int argc, char *argv[])
{
    // A settings folder of its own, before anything reads the settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    tst_MainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
