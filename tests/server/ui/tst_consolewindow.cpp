// SPDX-License-Identifier: GPL-3.0-or-later
// The console window on the offscreen platform, over a real core on an ephemeral
// port in a temporary program folder; the core's questions get scripted answers.
#include "server/ui/consolewindow.h"
#include "server/banfile.h"
#include "server/logjournal.h"
#include "server/ui/logview.h"
#include "server/passworddigest.h"
#include "server/servercore.h"
#include "server/userfile.h"
#include "shared/cp1252.h"
#include "shared/wire.h"
#include "tests/support/scriptedprompt.h"
#include <QMenu>
#include "tests/support/serverfixture.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The times in the log lines differ from run to run, so tests compare stripped lines. A raw line
// opens like "[Server " with more text before the closing bracket; stripped, it reads "[Server] "
// and then the message.
QStringList stripTimes(const QStringList &lines)
{
    QStringList stripped;
    for (const QString &line : lines)
        stripped << ServerFixture::strip(line);
    return stripped;
}

/// Users with the password "pw" as legacy digests, which are quick to make.
void writeUsers(const QString &folder, const QList<std::pair<QString, bool>> &users)
{
    QList<TestUser> entries;
    for (const auto &[name, admin] : users)
        entries.append({name, QStringLiteral("pw"), admin});
    // QVERIFY in a helper returns from the helper alone. A failed write marks the test as failed,
    // but the caller still runs on to its next line. Call this before Console::start(), because
    // the users are loaded during start-up.
    QVERIFY(ServerFixture::writeUsers(folder, entries, true));
}

// Reads the display texts from the model, not from the view, so the table need not be visible. The
// order is that of the model's rows, and an empty table gives an empty list.
QStringList columnTexts(const QTableView *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

/// The finished log files; the journal of the running server is not one of them.
QStringList logFiles(const QString &folder)
{
    // A missing ServerLogs folder gives an empty list just as an empty folder does. Tests that
    // must rule out the folder itself ask QDir::exists() instead.
    return QDir(folder + QStringLiteral("/ServerLogs")).entryList({QStringLiteral("*.txt")}, QDir::Files);
}

/// A console over a core in a temporary folder; `port` 0 picks a free one.
struct Console
{
    // The body runs after all members exist, so the voice port is set on a core whose window is
    // already attached, and before start() can be called. Nothing listens yet: a test may still
    // write users or set timers and clock first.
    explicit Console(quint16 port = 0) : core(folder.path(), port, prompt) { core.setVoicePort(0); }
    bool start()
    {
        // QSignalSpy::wait() counts what arrives while it waits. The result is true when startedUp
        // comes from the event loop after startUp() has returned, and false when five seconds pass
        // without it.
        QSignalSpy started(&core, &ServerCore::startedUp);
        core.startUp();
        return started.wait(5000);
    }
    // Finds a child by object name and type. A wrong name or type gives a null pointer, and
    // several callers use the result without a check, so renaming a widget in the window means
    // changing the names here too.
    template <typename T> T *child(const char *name) { return window.findChild<T *>(QLatin1String(name)); }

    // The order of these members matters. They are built from top to bottom: core needs the
    // folder's path and the prompt, and window needs core. Destruction runs the other way, so the
    // folder is still there while window and core are taken down.
    TestProgramFolder folder;
    ScriptedPrompt prompt;
    ServerCore core;
    // The tray's way; the offscreen platform has no notification area, the x11
    // test takes the other way with the real decision.
    ConsoleWindow window{core, WindowRetreat::Hide};
};

/// Connects a raw client and waits until the server has accepted it.
bool connectClient(QTcpSocket &socket, Console &console)
{
    // The system completes a connection before the server has picked it up, so a connected socket
    // alone proves nothing about the core. The server runs in this same process and accepts while
    // qWaitFor turns the event loop. A grown slot count shows it; each test that calls this
    // connects one client to a fresh core, so no old slot can be reused.
    const qint32 before = console.core.connections().slotCount();
    socket.connectToHost(QHostAddress::LocalHost, console.core.serverPort());
    if (!socket.waitForConnected(5000))
        return false;
    return QTest::qWaitFor([&] { return console.core.connections().slotCount() > before; }, 5000);
}

} // namespace

// Every test builds its own Console, so no users, logs, ports or bans carry over from one to the
// next. A slot ending in _data supplies the rows for the test of the same name, which then runs
// once per row with a new Console each time. Tests without start() look at the window as
// constructed; the others drive the buttons, the tray or the core and then compare window, log and
// files.
class tst_ConsoleWindow : public QObject
{
    Q_OBJECT
private slots:
    void frame();
    void placesAndSizes_data();
    void placesAndSizes();
    void texts();
    void listsShowGridAndFullRows();
    void tabShowsItsPage_data();
    void tabShowsItsPage();
    void startUp_data();
    void startUp();
    void logListFollowsTheNewestLine();
    void closeHidesAndServerKeepsAccepting();
    void trayClicksAndMenuShowWindowAndEnd();
    void enlargedWindowGivesTheLogTheRoom();
    void endAnsweredNoChangesNothing();
    void endAnsweredYesWritesLogFile();
    void actualizeRefillsSessionTable();
    void addAndRemoveThroughButtons();
    void removeWithoutSelectionDoesNothing();
    void banPageListsCountsDownAndLifts();
    void fileFailureEndsAtOnce();
    void startedServerSaysHowToReachIt();
    void headlessListenFailureEndsWithoutLogFile();
    void unreachableServerWaitsWithItsNotice_data();
    void unreachableServerWaitsWithItsNotice();
};

// The window is examined as constructed, without start().
void tst_ConsoleWindow::frame()
{
    Console console;
    const Qt::WindowFlags flags = console.window.windowFlags();
    QCOMPARE(console.window.windowType(), Qt::Tool); // no task bar entry
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(console.window.windowTitle(), QStringLiteral("Zwatter 9 Server"));
    QCOMPARE(console.window.minimumSize(), QSize(455, 339));
    // Larger is allowed, so long log lines (the certificate's fingerprint) can be read.
    QVERIFY(console.window.maximumSize().width() > 455 && console.window.maximumSize().height() > 339);
    // Constructing the window must not show it; it appears during start-up, which startUp()
    // checks.
    QVERIFY(console.window.isHidden());
}

// The rectangles are relative to each widget's parent, which is why the lists start at 0,0. On a
// page 249 high, a table of 217 leaves 32 pixels for the button row at 224, which ends at 224 + 21
// = 245. The event log has no buttons below it and takes the full 249.
void tst_ConsoleWindow::placesAndSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("tab strip") << "tsServer" << QRect(2, 2, 449, 289);
    QTest::newRow("page 0") << "picFrame0" << QRect(8, 32, 433, 249);
    QTest::newRow("page 1") << "picFrame1" << QRect(8, 32, 433, 249);
    QTest::newRow("page 2") << "picFrame2" << QRect(8, 32, 433, 249);
    QTest::newRow("page 3") << "picFrame3" << QRect(8, 32, 433, 249);
    QTest::newRow("session table") << "lvUser" << QRect(0, 0, 433, 217);
    QTest::newRow("user list") << "lvAddRem" << QRect(0, 0, 433, 217);
    QTest::newRow("ban list") << "lvBans" << QRect(0, 0, 433, 217);
    QTest::newRow("event log") << "lstServerEvents" << QRect(0, 0, 433, 249);
    QTest::newRow("Aktualisieren") << "cmdActualize" << QRect(344, 224, 89, 21);
    QTest::newRow("Benutzer entfernen") << "cmdRemUser" << QRect(216, 224, 105, 21);
    QTest::newRow("Benutzer hinzufügen") << "cmdAddUser" << QRect(328, 224, 105, 21);
    QTest::newRow("Sperre aufheben") << "cmdLiftBan" << QRect(328, 224, 105, 21);
    QTest::newRow("end button") << "cmdEnd" << QRect(8, 296, 193, 23);
    // 339 is the window's design height, so the bar starts at 322, three pixels below the end
    // button (296 + 23 = 319).
    QTest::newRow("status bar") << "StatusBar" << QRect(0, 339 - 17, 455, 17);
}

void tst_ConsoleWindow::placesAndSizes()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Console console;
    // The rows mix widget classes, so the lookup goes by the common base and the object name. The
    // window has not been shown, so the geometry must be set by construction alone.
    const QWidget *widget = console.window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), rect);
}

void tst_ConsoleWindow::texts()
{
    Console console;
    const QTabBar *tabs = console.child<QTabBar>("tsServerTabs");
    QVERIFY(tabs);
    // Collecting the texts first and comparing whole lists also catches an additional or missing
    // tab, not just a wrong caption.
    QStringList tabTexts;
    for (int i = 0; i < tabs->count(); ++i)
        tabTexts << tabs->tabText(i);
    QCOMPARE(tabTexts, (QStringList{"Session_Info", "Server_Log", "Benutzer verwalten", "Sperren"}));
    QCOMPARE(console.child<QPushButton>("cmdActualize")->text(), QStringLiteral("Aktualisieren"));
    QCOMPARE(console.child<QPushButton>("cmdRemUser")->text(), QStringLiteral("Benutzer entfernen"));
    QCOMPARE(console.child<QPushButton>("cmdAddUser")->text(), QStringLiteral("Benutzer hinzufügen"));
    QCOMPARE(console.child<QPushButton>("cmdEnd")->text(), QStringLiteral("Zwatter 9 Server Beenden"));
    QCOMPARE(console.child<QPushButton>("cmdLiftBan")->text(), QStringLiteral("Sperre aufheben"));
    // The button widths are fixed, for example 105 pixels for "Benutzer hinzufügen", so a longer
    // caption would not widen the button. The name is passed to QVERIFY2 to tell which button
    // failed.
    for (const char *name : {"cmdActualize", "cmdRemUser", "cmdAddUser", "cmdEnd", "cmdLiftBan"}) {
        const QPushButton *button = console.child<QPushButton>(name);
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(), name); // not cut
    }

    // Walks as many columns as the model reports, so a column added to a table fails the
    // comparison until it is listed here.
    const auto headers = [](const QTableView *table) {
        QStringList texts;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            texts << table->model()->headerData(column, Qt::Horizontal).toString();
        return texts;
    };
    // This order fixes the column numbers other tests rely on: 1 for the password method, 2 for
    // admin, 4 for wscID, 6 for VoiceID and 7 to 10 for the traffic. Inserting a column means
    // changing those numbers as well.
    QCOMPARE(headers(console.child<QTableView>("lvUser")),
             (QStringList{"Benutzername", "Passwort", "Admin", "BanTime", "wscID", "VoiceEnabled", "VoiceID",
                          "Gesendet", "Empfangen", "Gesendet (VoiceChat)", "Empfangen (VoiceChat)"}));
    QCOMPARE(headers(console.child<QTableView>("lvAddRem")), (QStringList{"Benutzername", "Passwort", "Admin"}));
    QCOMPARE(headers(console.child<QTableView>("lvBans")),
             (QStringList{"Benutzer", "gesperrt von", "seit", "endet in"}));
}

void tst_ConsoleWindow::listsShowGridAndFullRows()
{
    Console console;
    for (const char *name : {"lvUser", "lvAddRem", "lvBans"}) {
        const QTableView *table = console.child<QTableView>(name);
        QVERIFY2(table->showGrid(), name);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        // No edit trigger means that neither a double click nor typing opens a cell editor; users
        // are changed through the buttons.
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    for (int i = 0; i < 4; ++i) {
        const QWidget *page = console.window.findChild<QWidget *>(QStringLiteral("picFrame%1").arg(i));
        // A plain QWidget paints its palette's window colour only with autoFillBackground set, so
        // the white colour checked next has no effect without this flag.
        QVERIFY(page->autoFillBackground());
        QCOMPARE(page->palette().color(QPalette::Window), QColor(Qt::white));
    }
}

void tst_ConsoleWindow::tabShowsItsPage_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("Session_Info") << 0;
    QTest::newRow("Server_Log") << 1;
    QTest::newRow("Benutzer verwalten") << 2;
    QTest::newRow("Sperren") << 3;
}

void tst_ConsoleWindow::tabShowsItsPage()
{
    QFETCH(int, tab);
    Console console;
    // isVisible() is false for a child of a hidden window, so the window has to be up before the
    // pages can be told apart.
    QVERIFY(console.start());
    QTabBar *tabs = console.child<QTabBar>("tsServerTabs");
    // Setting a QTabBar to the index it already has emits no change. With tab 0 the bar would stay
    // where it starts and prove nothing, so it goes to 1 first; with tab 3 the remainder wraps to
    // 0.
    tabs->setCurrentIndex((tab + 1) % 4); // start elsewhere, so the change is seen
    tabs->setCurrentIndex(tab);
    for (int i = 0; i < 4; ++i) {
        const QWidget *page = console.window.findChild<QWidget *>(QStringLiteral("picFrame%1").arg(i));
        // Compares both ways: the chosen page must be visible and the other three must not be.
        QCOMPARE(page->isVisible(), i == tab);
    }
}

void tst_ConsoleWindow::startUp_data()
{
    QTest::addColumn<bool>("withUserFile");
    QTest::newRow("two users") << true;
    QTest::newRow("no user file") << false;
}

void tst_ConsoleWindow::startUp()
{
    QFETCH(bool, withUserFile);
    Console console;
    // Without this step there is no user file at all, and the server must still start, with 0
    // users loaded.
    if (withUserFile)
        writeUsers(console.folder.path(), {{QStringLiteral("Anna"), true}, {QStringLiteral("Jörg"), false}});
    QVERIFY(console.start());

    // The whole start-up log is compared, including its order. Other tests count on exactly these
    // five lines: mid(5) skips them, and the log list expects 5 + 2 = 7 rows. The key and
    // certificate line appears because the temporary folder has no key pair yet.
    QCOMPARE(stripTimes(console.core.log().lines()),
             (QStringList{"[Information] Server gestartet",
                          QStringLiteral("[Information] %1 Benutzer geladen").arg(withUserFile ? 2 : 0),
                          "[Information] DirectX8 Voice Server geladen",
                          "[Information] Neuer TLS-Schlüssel und selbstsigniertes Zertifikat erzeugt: "
                              + QDir(console.folder.path()).filePath("zwt9server.crt"),
                          "[Information] TLS-Fingerabdruck (SHA-256): " + console.core.tlsIdentity().fingerprint()}));
    QVERIFY(console.window.isVisible());
    QVERIFY(console.child<QWidget>("picFrame0")->isVisible());
    QCOMPARE(console.window.trayIcon().tooltip(), QStringLiteral("Zwatter9 Server"));
    QCOMPARE(console.window.statusText(), QStringLiteral("Gesendet: 0 Byte (0 kb/s) Empfangen: 0 Byte (0kb/s)"));
    QCOMPARE(console.core.serverPort() != 0, true);

    const QTableView *users = console.child<QTableView>("lvAddRem");
    const QTableView *sessions = console.child<QTableView>("lvUser");
    // Without users both tables are empty, and the column checks below, which expect two rows, do
    // not apply.
    if (!withUserFile) {
        QCOMPARE(users->model()->rowCount(), 0);
        QCOMPARE(sessions->model()->rowCount(), 0);
        return;
    }
    QCOMPARE(columnTexts(users, 0), (QStringList{"Anna", "Jörg"}));
    // The method only: a legacy digest shown would be forged in a second.
    QCOMPARE(columnTexts(users, 1), (QStringList{"CRC-32 (veraltet)", "CRC-32 (veraltet)"}));
    QCOMPARE(columnTexts(sessions, 1), (QStringList{"CRC-32 (veraltet)", "CRC-32 (veraltet)"}));
    QCOMPARE(columnTexts(users, 2), (QStringList{"true", "false"}));
    // A user who was never online: no slot, no player, no traffic.
    QCOMPARE(columnTexts(sessions, 0), (QStringList{"Anna", "Jörg"}));
    // -1 stands for no connection slot. Slot numbers start at 0, so 0 would already mean a
    // connected user, as actualizeRefillsSessionTable() shows.
    QCOMPARE(columnTexts(sessions, 4), (QStringList{"-1", "-1"}));
    QCOMPARE(columnTexts(sessions, 6), (QStringList{"-1", "-1"}));
    // Columns 7 to 10 are sent and received bytes, first for the chat and then for the voice chat.
    for (int column = 7; column <= 10; ++column)
        QCOMPARE(columnTexts(sessions, column), (QStringList{"0 Byte", "0 Byte"}));
}

void tst_ConsoleWindow::logListFollowsTheNewestLine()
{
    Console console;
    QVERIFY(console.start());
    const LogView *list = console.child<LogView>("lstServerEvents");
    QVERIFY(list);
    // Two kinds of line are added so that the last one can be recognised by its "[FEHLER]" tag as
    // well as by its text.
    console.core.addLogLine(QStringLiteral("eins"), EventLog::Kind::Server);
    console.core.addLogLine(QStringLiteral("zwei"), EventLog::Kind::Error);
    // Both lines arrive in one update, at the end of this turn of the event loop,
    // after five start-up lines (the first start makes the TLS key pair).
    QTRY_COMPARE(list->model()->rowCount(), 7);
    // Rows count from 0, so 6 is the last of seven: the current row has moved along to the newest
    // line.
    QCOMPARE(list->currentRow(), 6);
    QCOMPARE(ServerFixture::strip(list->model()->index(6, 0).data().toString()), QStringLiteral("[FEHLER] zwei"));
}

void tst_ConsoleWindow::closeHidesAndServerKeepsAccepting()
{
    Console console;
    QSignalSpy ended(&console.core, &ServerCore::ended);
    QVERIFY(console.start());
    QVERIFY(console.window.isVisible());
    // close() returns false because the window refuses the close event, yet it hides itself all
    // the same. The core must not take this as a request to end.
    QVERIFY(!console.window.close()); // refused
    QVERIFY(console.window.isHidden());
    QVERIFY(!console.core.isEnding());

    // No user file was written, so any name is unknown here. The login is sent to provoke a log
    // line, which shows that the server still reads and handles messages behind the hidden window.
    QTcpSocket client;
    QVERIFY(connectClient(client, console));
    client.write(Wire::frame(QStringLiteral("login|Niemand|pw")));
    // The hidden console's server still routes: the refused login is logged.
    QTRY_VERIFY_WITH_TIMEOUT(console.core.log().lines().size() > 5, 5000);
    // The raw line is checked, not a stripped one, so the text after the kind is a space and not
    // yet the closing bracket.
    QVERIFY(console.core.log().lines().last().startsWith("[Server "));
    QVERIFY(console.core.log().lines().last().contains("Niemand"));
    QVERIFY(logFiles(console.folder.path()).isEmpty());
    QCOMPARE(ended.count(), 0);
}

void tst_ConsoleWindow::trayClicksAndMenuShowWindowAndEnd()
{
    Console console;
    QVERIFY(console.start());
    console.window.close();
    QVERIFY(console.window.isHidden());
    // Trays of the StatusNotifierItem kind report only the single click.
    console.window.trayIcon().handleActivation(QSystemTrayIcon::Trigger);
    QVERIFY(console.window.isVisible());
    console.window.close();
    QVERIFY(console.window.isHidden());
    console.window.trayIcon().handleActivation(QSystemTrayIcon::DoubleClick);
    QVERIFY(console.window.isVisible());

    // The tray's menu: the window, and the end button's action with its question.
    QMenu *menu = console.window.trayIcon().menu();
    QVERIFY(menu);
    // The separator has no caption of its own worth comparing, so it is skipped and the list holds
    // just the entries that can be chosen.
    QStringList captions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("Zwatter 9 Server"), QStringLiteral("Zwatter 9 Server Beenden")}));
    // The scripted No must be in place before the action is triggered, because the question takes
    // its answer from this list. The server then has to go on running.
    console.prompt.answers = {false};
    // The end action is the last entry, as the captions above show. Its question comes later from
    // the event loop, so the test waits for it instead of looking at once.
    menu->actions().last()->trigger(); // from the event loop, as the end button
    QTRY_COMPARE_WITH_TIMEOUT(console.prompt.asked, QStringList{"Server wirklich beenden?"}, 5000);
    QVERIFY(!console.core.isEnding());
}

void tst_ConsoleWindow::enlargedWindowGivesTheLogTheRoom()
{
    Console console;
    // A visible widget gets its resize event at once, while a hidden one gets it when next shown.
    // Without start() the comparisons right after resize() would still see the old geometry.
    QVERIFY(console.start());
    auto *log = console.window.findChild<QWidget *>(QStringLiteral("lstServerEvents"));
    auto *end = console.window.findChild<QWidget *>(QStringLiteral("cmdEnd"));
    QVERIFY(log && end);
    const QRect designLog = log->geometry();
    const QPoint designEnd = end->pos();
    // The design size is 455 by 339, so this adds 300 in width and 100 in height. The log takes up
    // both, while the end button keeps its x and size and moves down by 100.
    console.window.resize(755, 439);
    QCOMPARE(log->width(), designLog.width() + 300);
    QCOMPARE(log->height(), designLog.height() + 100);
    QCOMPARE(end->pos(), designEnd + QPoint(0, 100));
    // The minimum size holds the window at 455 by 339, and the log must return to exactly the
    // geometry it had at the start.
    console.window.resize(100, 100); // never below the design size
    QCOMPARE(console.window.size(), QSize(455, 339));
    QCOMPARE(log->geometry(), designLog);
}

void tst_ConsoleWindow::endAnsweredNoChangesNothing()
{
    Console console;
    QSignalSpy ended(&console.core, &ServerCore::ended);
    QVERIFY(console.start());
    // Kept to show that the question and its No leave no trace in the log.
    const QStringList linesBefore = console.core.log().lines();
    console.prompt.answers = {false};
    // mouseClick delivers the press and release directly, and the question is asked within the
    // click, so the prompt can be checked on the next line without waiting.
    QTest::mouseClick(console.child<QPushButton>("cmdEnd"), Qt::LeftButton);

    QCOMPARE(console.prompt.asked, QStringList{"Server wirklich beenden?"});
    QCOMPARE(console.prompt.icons, QList<UserPrompt::Icon>{UserPrompt::Icon::Stop});
    QVERIFY(console.window.isVisible());
    QVERIFY(!console.core.isEnding());
    QCOMPARE(console.core.log().lines(), linesBefore);
    QVERIFY(logFiles(console.folder.path()).isEmpty());
    QTcpSocket client;
    QVERIFY(connectClient(client, console)); // still listening
    QCOMPARE(ended.count(), 0);
}

void tst_ConsoleWindow::endAnsweredYesWritesLogFile()
{
    Console console;
    QSignalSpy ended(&console.core, &ServerCore::ended);
    QVERIFY(console.start());
    QTcpSocket client;
    // This client connects without logging in. It adds no log line, so the closing lines still
    // start at index 5, and it later shows that the shutdown drops open connections.
    QVERIFY(connectClient(client, console));

    console.prompt.answers = {true};
    // The shutdown has two stages. Within the click the core is marked as ending and the window
    // hides; the ended signal follows from the event loop, after the test starts to wait for it.
    QTest::mouseClick(console.child<QPushButton>("cmdEnd"), Qt::LeftButton);
    QVERIFY(console.core.isEnding());
    QVERIFY(console.window.isHidden());
    QCOMPARE(ended.count(), 0); // the last pause keeps the event loop running first
    QVERIFY(ended.wait(5000));
    // The signal's argument is 0 after a normal end. The tests for a failed file or an occupied
    // port expect 1 in the same place.
    QCOMPARE(ended.first().first().toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 5000);

    const QStringList lines = console.core.log().lines();
    // mid(5) drops the five start-up lines and leaves what the shutdown wrote, in order: chat
    // sockets, voice server, log.
    QCOMPARE(stripTimes(lines.mid(5)),
             (QStringList{"[Information] Winsocks beendet", "[Information] DirectX 8 Voice Server geschlossen",
                          QStringLiteral("[Information] Schließe Server-Log")}));

    const QStringList files = logFiles(console.folder.path());
    QCOMPARE(files.size(), 1);
    // The journal is gone: a normal end leaves exactly the log file.
    QCOMPARE(QDir(console.folder.filePath("ServerLogs")).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(console.core.logFilePath(), console.folder.filePath("ServerLogs/" + files.first()));
    QVERIFY(files.first().startsWith("ServerLog_"));
    QVERIFY(files.first().endsWith(".txt"));
    // "ServerLog_" has 10 characters and ".txt" has 4, so what is left is the stamp between them.
    const QString stamp = files.first().mid(10).chopped(4);
    QVERIFY(!stamp.isEmpty());
    // These characters are not allowed in Windows file names. A time written with colons, such as
    // 10:00:00, would fail here.
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        QVERIFY2(!stamp.contains(c), qPrintable(stamp));

    QFile file(console.core.logFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // Every "\r\n" contains one "\n", so equal counts mean that no line feed stands without its
    // carriage return.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n")); // CR LF after every line, nothing else
    // Splitting "a\r\nb\r\n" at the line feeds gives "a\r", "b\r" and an empty piece. Removing the
    // last piece and chopping one byte from the others leaves "a" and "b".
    QList<QByteArray> fileLines = bytes.split('\n');
    fileLines.removeLast(); // what follows the last line end: nothing
    for (QByteArray &line : fileLines)
        line.chop(1); // the CR
    QCOMPARE(fileLines.size(), lines.size());
    // The condition i + 1 < size leaves out the last line, because its tag differs between file
    // and screen; it is compared separately below.
    for (int i = 0; i + 1 < lines.size(); ++i)
        QCOMPARE(Cp1252::decode(fileLines.at(i)), lines.at(i));
    // The same closing text: a server line in the file, an information line on screen.
    QVERIFY(fileLines.last().contains("] Schlie\xdf"
                                      "e Server-Log"));
    // The byte 0xDF is ß in code page 1252. The literal above is cut after \xdf because the e that
    // follows is a hex digit and would otherwise be read as part of the escape.
    QCOMPARE(ServerFixture::strip(Cp1252::decode(fileLines.last())), QStringLiteral("[Server] Schließe Server-Log"));
    QCOMPARE(ServerFixture::strip(lines.last()), QStringLiteral("[Information] Schließe Server-Log"));

    // A second end request changes nothing any more.
    console.core.endServer();
    QCOMPARE(logFiles(console.folder.path()).size(), 1);
}

void tst_ConsoleWindow::actualizeRefillsSessionTable()
{
    Console console;
    writeUsers(console.folder.path(), {{QStringLiteral("Anna"), false}});
    QVERIFY(console.start());
    QTableView *sessions = console.child<QTableView>("lvUser");
    QCOMPARE(columnTexts(sessions, 4), QStringList{"-1"});

    QTcpSocket client;
    QVERIFY(connectClient(client, console));
    client.write(Wire::frame(QStringLiteral("login|Anna|pw")));
    // Waits on the core's own table, not on the view, to know that the login has been handled. The
    // first client gets slot 0, so Anna's wscID changes from -1 to 0.
    QTRY_COMPARE_WITH_TIMEOUT(console.core.users().user(0).wscID, 0, 5000);
    QCOMPARE(columnTexts(sessions, 4), QStringList{"-1"}); // a snapshot until the button
    QTest::mouseClick(console.child<QPushButton>("cmdActualize"), Qt::LeftButton);
    QCOMPARE(columnTexts(sessions, 0), QStringList{"Anna"});
    QCOMPARE(columnTexts(sessions, 4), QStringList{"0"});
    QVERIFY(columnTexts(sessions, 7).first() != QLatin1String("0 Byte")); // the login answer was counted
}

void tst_ConsoleWindow::addAndRemoveThroughButtons()
{
    Console console;
    writeUsers(console.folder.path(), {{QStringLiteral("Anna"), false}});
    QVERIFY(console.start());
    QTableView *users = console.child<QTableView>("lvAddRem");

    // The dialog's three questions take these answers in order: name, password, admin. The closing
    // message box is recorded in prompt.asked too, which is why the test looks at the last entry.
    console.prompt.answers = {QStringLiteral("Bert"), QStringLiteral("geheim"), true};
    QTest::mouseClick(console.child<QPushButton>("cmdAddUser"), Qt::LeftButton);
    QCOMPARE(console.prompt.asked.last(), QStringLiteral("Benutzer registriert! (Neustart erforderlich)"));
    QCOMPARE(columnTexts(users, 0), (QStringList{"Anna", "Bert"}));
    // Anna's entry was written with a legacy digest, but a user added through the console gets
    // Argon2id.
    QCOMPARE(columnTexts(users, 1).last(), QStringLiteral("Argon2id"));
    QCOMPARE(columnTexts(users, 2), (QStringList{"false", "true"}));
    // Read again from disk, so the check covers the saved file and not just the table. The new
    // user is appended, hence last(). Verifying the digest takes the name as well as the password.
    const auto file = UserFile::read(console.folder.path());
    QVERIFY(file);
    QCOMPARE(file->size(), 2);
    QVERIFY(PasswordDigest::verify(file->last().digest, QStringLiteral("geheim"), QStringLiteral("Bert")));
    // After a successful save no backup file may be left lying beside the user file.
    QVERIFY(!QFile::exists(UserFile::backupFilePath(console.folder.path())));

    // Row 0 is Anna. The list and the user file lose her at once, while the core's running table
    // still finds her at index 0.
    users->selectRow(0);
    QTest::mouseClick(console.child<QPushButton>("cmdRemUser"), Qt::LeftButton);
    QCOMPARE(console.prompt.asked.last(),
             QStringLiteral("Der Benutzer wurde erfolgreich entfernt. (Neustart erforderlich)"));
    QCOMPARE(columnTexts(users, 0), QStringList{"Bert"});
    QCOMPARE(UserFile::read(console.folder.path())->size(), 1);
    QCOMPARE(UserFile::read(console.folder.path())->first().name, QStringLiteral("Bert"));
    // The running table keeps Anna until the next start.
    QCOMPARE(console.core.users().findUserByName("Anna"), 0);
}

void tst_ConsoleWindow::removeWithoutSelectionDoesNothing()
{
    Console console;
    writeUsers(console.folder.path(), {{QStringLiteral("Anna"), false}});
    QVERIFY(console.start());
    QFile userFile(UserFile::userFilePath(console.folder.path()));
    QVERIFY(userFile.open(QIODevice::ReadOnly));
    const QByteArray before = userFile.readAll();
    // Closed here because a QFile that is open cannot be opened again. Reopening it further down
    // also starts reading from the beginning.
    userFile.close();

    // Clears the selection explicitly, so the test does not depend on what the table selects after
    // start-up.
    console.child<QTableView>("lvAddRem")->clearSelection();
    QTest::mouseClick(console.child<QPushButton>("cmdRemUser"), Qt::LeftButton);
    QVERIFY(console.prompt.asked.isEmpty());
    QCOMPARE(columnTexts(console.child<QTableView>("lvAddRem"), 0), QStringList{"Anna"});
    QVERIFY(!QFile::exists(UserFile::backupFilePath(console.folder.path())));
    QVERIFY(userFile.open(QIODevice::ReadOnly));
    // The file is compared byte for byte, so even rewriting the same user in another form would be
    // noticed.
    QCOMPARE(userFile.readAll(), before);
}

void tst_ConsoleWindow::banPageListsCountsDownAndLifts()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The default locale belongs to the whole process. The guard puts it back even when a failing
    // QVERIFY or QCOMPARE returns early, so later tests are not affected.
    const auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(previous); });
    Console console;
    writeUsers(console.folder.path(),
               {{QStringLiteral("Anna"), true}, {QStringLiteral("Bernd"), false}, {QStringLiteral("Carla"), false}});
    console.core.setTimerIntervals(50, 5000, 0, 30000); // the test ticks the ban timer
    // Ten o'clock is meant as local time and then converted to UTC. The "seit" column shows local
    // time, so 10:00:00 is expected in whatever time zone the test runs.
    QDateTime now = QDateTime(QDate(2027, 1, 2), QTime(10, 0, 0), Qt::LocalTime).toUTC();
    // The clock holds a reference to now, so each later assignment to now moves the ban list's
    // time. No real waiting is needed.
    console.core.bans().setClock([&now] { return now; });
    QVERIFY(console.start());
    QTableView *bans = console.child<QTableView>("lvBans");
    QCOMPARE(bans->model()->rowCount(), 0);
    // Joins each row into one string, such as "Bernd | Anna | 10:00:00 | 4:45". The model is read
    // afresh on each call, so the same lambda serves after every step.
    const auto rows = [bans] {
        QStringList texts;
        for (int row = 0; row < bans->model()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < bans->model()->columnCount(); ++column)
                cells << bans->model()->index(row, column).data().toString();
            texts << cells.join(QStringLiteral(" | "));
        }
        return texts;
    };

    // Indexes follow the order given to writeUsers: Anna 0, Bernd 1, Carla 2.
    console.core.bans().ban(UserIndex{1}, QStringLiteral("Anna"));
    now = now.addSecs(5);
    console.core.bans().ban(UserIndex{2}, QStringLiteral("Anna"));
    // A new ban shows 4:50, as Carla's does. Bernd was banned five seconds earlier and stands at
    // 4:45. The list has picked up both bans by itself, without a button.
    QCOMPARE(rows(), (QStringList{"Bernd | Anna | 10:00:00 | 4:45", "Carla | Anna | 10:00:05 | 4:50"}));

    // Every tick of the 10 s timer counts down; the selection stays with its user.
    bans->selectRow(1);
    // Clock and tick are moved together. At 10:00:15 Bernd's ban is 15 seconds old and shows 4:35;
    // Carla's is 10 seconds old and shows 4:40.
    now = now.addSecs(10);
    console.core.banTick();
    QCOMPARE(rows(), (QStringList{"Bernd | Anna | 10:00:00 | 4:35", "Carla | Anna | 10:00:05 | 4:40"}));
    // With nothing selected, value(0) gives an invalid index whose row is -1, so a lost selection
    // fails the comparison instead of crashing.
    QCOMPARE(bans->selectionModel()->selectedRows().value(0).row(), 1);

    // Remembered so that mid(logged) yields only the lines written from here on. The same number
    // later shows that the click without a selection logs nothing more.
    const qsizetype logged = console.core.log().lineCount();
    QTest::mouseClick(console.child<QPushButton>("cmdLiftBan"), Qt::LeftButton);
    QCOMPARE(rows(), QStringList{"Bernd | Anna | 10:00:00 | 4:35"});
    QCOMPARE(stripTimes(console.core.log().lines().mid(logged)),
             QStringList{"[Server] Server hat die Sperre von Carla aufgehoben"});
    // Lifting the ban sets Carla's count to 0. Bernd's has gone down by the single tick so far and
    // is otherwise untouched. The casts give QCOMPARE the same type on both sides.
    QCOMPARE(console.core.users().user(2).banTime, qint16(0));
    QCOMPARE(console.core.users().user(1).banTime, qint16(BanList::Ticks - 1));
    QFile file(BanFile::banFilePath(console.folder.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("Bernd\tAnna\t"));

    // Nothing selected: nothing lifted.
    bans->clearSelection();
    QTest::mouseClick(console.child<QPushButton>("cmdLiftBan"), Qt::LeftButton);
    QCOMPARE(rows(), QStringList{"Bernd | Anna | 10:00:00 | 4:35"});
    QCOMPARE(console.core.log().lineCount(), logged + 1);
}

void tst_ConsoleWindow::fileFailureEndsAtOnce()
{
    Console console;
    QSignalSpy ended(&console.core, &ServerCore::ended);
    // The start has to come first: the obstacle in the place of user.txt is created afterwards, so
    // loading the users succeeds and only the later save fails.
    QVERIFY(console.start());
    // A folder where user.txt should be: writing the file fails for real.
    QVERIFY(QDir(console.folder.path()).mkdir(QStringLiteral("user.txt")));
    console.prompt.answers = {QStringLiteral("Bert"), QStringLiteral("geheim"), false};
    QTest::mouseClick(console.child<QPushButton>("cmdAddUser"), Qt::LeftButton);

    QCOMPARE(console.prompt.asked.last(), UserAdministration::fatalText());
    QCOMPARE(console.prompt.icons.last(), UserPrompt::Icon::Critical);
    // The signal has already been counted when the click returns, unlike a normal end, where it is
    // still missing at this point and the test waits for it.
    QCOMPARE(ended.count(), 1); // at once, without the shutdown and its pause
    QCOMPARE(ended.first().first().toInt(), 1);
    QVERIFY(console.core.isEnding());
    // No log file; the journal keeps the lines for the next start.
    const QString journal = console.folder.filePath("ServerLogs/" + LogJournal::fileName());
    QVERIFY(logFiles(console.folder.path()).isEmpty());
    // The size shows that the journal holds content; checking that it exists would also accept an
    // empty file.
    QVERIFY(QFileInfo(journal).size() > 0);
    console.core.endServer(); // a termination signal afterwards writes nothing either
    QVERIFY(logFiles(console.folder.path()).isEmpty());
    QVERIFY(QFile::exists(journal));
}

void tst_ConsoleWindow::startedServerSaysHowToReachIt()
{
    Console console;
    auto *reachable = console.child<QLabel>("lblReachable");
    QVERIFY(reachable);
    QCOMPARE(reachable->text(), QString()); // nothing to say before the port is open
    QVERIFY(console.start());
    const QString text = reachable->text();
    // The core was given port 0 and the system chose one, so the expected text is built from
    // serverPort() after the start.
    QVERIFY2(text.startsWith(QStringLiteral("Erreichbar auf TCP-Port %1 unter ").arg(console.core.serverPort())),
             qPrintable(text));
    // isVisibleTo() asks whether the label would be visible if the window is, so a label that was
    // filled but left hidden fails here.
    QVERIFY(reachable->isVisibleTo(&console.window));
    // The loopback address works only on the server's own machine and would be of no use to
    // someone connecting from another.
    QVERIFY(!text.contains(QLatin1String("127.0.0.1")));
    QCOMPARE(console.window.noticeText(), QString());
}

void tst_ConsoleWindow::headlessListenFailureEndsWithoutLogFile()
{
    // Takes a free port and keeps it for the whole test, so that the core's attempt to listen on
    // the same port fails. The object must outlive startUp().
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
    Console console(occupant.serverPort());
    // Set before startUp(), because it decides how a failed listen ends: headless the server stops
    // with code 1, otherwise it stays up with a notice.
    console.core.setHeadless(true);
    QSignalSpy ended(&console.core, &ServerCore::ended);
    QSignalSpy started(&console.core, &ServerCore::startedUp);
    console.core.startUp();
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().first().toInt(), 1);
    QCOMPARE(started.count(), 0);
    QVERIFY(console.window.isHidden());
    QVERIFY(!console.window.trayIcon().isVisible());
    QVERIFY(console.prompt.asked.isEmpty());                   // standard error only
    QVERIFY(stripTimes(console.core.log().lines()).isEmpty()); // never started
    console.core.endServer();
    // Stronger than an empty logFiles(): the folder itself must not have been created by a server
    // that never started.
    QVERIFY(!QDir(console.folder.filePath("ServerLogs")).exists());
}

// Three ways to leave the waiting window. They share the checks at the end of the test, so each
// must end the server with the same result.
void tst_ConsoleWindow::unreachableServerWaitsWithItsNotice_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("end button") << "end button";
    QTest::newRow("termination signal") << "termination";
    QTest::newRow("window closed") << "close";
}

void tst_ConsoleWindow::unreachableServerWaitsWithItsNotice()
{
    QFETCH(QString, way);
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));
    const QString port = QString::number(occupant.serverPort());
    Console console(occupant.serverPort());
    QSignalSpy ended(&console.core, &ServerCore::ended);
    QSignalSpy unreachable(&console.core, &ServerCore::unreachable);
    console.core.startUp();
    QVERIFY(unreachable.wait(5000));

    // The window stays, with why and both ways on instead of a box that ends it.
    QCOMPARE(ended.count(), 0);
    QVERIFY(console.prompt.asked.isEmpty());
    QVERIFY(console.window.isVisible());
    QVERIFY(!console.window.trayIcon().isVisible());
    const QString notice = console.window.noticeText();
    // The window shows the text that the core sent with its signal, unchanged; the parts checked
    // below therefore hold for both.
    QCOMPARE(notice, unreachable.first().first().toString());
    QVERIFY2(notice.startsWith("Der Server kann nicht auf TCP-Port " + port
                               + " auf Verbindungen warten: Der Port "
                                 "wird bereits von einem anderen Programm verwendet."),
             qPrintable(notice));
    QVERIFY(notice.contains("sudo systemctl enable --now zwt9server"));
    QVERIFY(notice.contains("sudo ZWT9Server --add-user NAME"));
    QVERIFY(notice.contains("ZWT9Server --port 8181"));
    QCOMPARE(console.window.statusText(), "Nicht erreichbar: TCP-Port " + port);
    QVERIFY(console.core.isUnreachable());

    if (way == "end button") {
        // The answers are used up in order: the first click gets No and must leave the server
        // waiting, the second gets Yes and ends it.
        console.prompt.answers << false << true; // No keeps it, Yes ends it
        auto *end = console.child<QPushButton>("cmdEnd");
        end->click();
        QCOMPARE(ended.count(), 0);
        end->click();
        QCOMPARE(console.prompt.asked, (QStringList{"Server wirklich beenden?", "Server wirklich beenden?"}));
    } else if (way == "termination") {
        console.core.endServer();
    } else {
        // On a started server closing merely hides the window, since the tray can bring it back.
        // Here the tray icon is not shown, so closing ends the server.
        console.window.close();
    }
    // The count is already 1 without any waiting: with nothing started there is no shutdown pause.
    // It also shows that no way reports the end twice.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toInt(), 1);
    QVERIFY(console.window.isHidden());
    QVERIFY(stripTimes(console.core.log().lines()).isEmpty());
    QVERIFY(!QDir(console.folder.filePath("ServerLogs")).exists());
}

// QTEST_MAIN creates the QApplication that widgets need; a main without a GUI could not build the
// window.
QTEST_MAIN(tst_ConsoleWindow)
#include "tst_consolewindow.moc"
