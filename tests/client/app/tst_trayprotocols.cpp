// SPDX-License-Identifier: GPL-3.0-or-later
// The real client and server in the notification area, on a private X display with
// a window manager and a private session bus: with a StatusNotifierWatcher there
// (trays of the StatusNotifierItem kind) and without one (IceWM's own XEmbed tray).
// A click brings a minimised window back; the menu names the window and the end.
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/statusnotifierwatcher.h"
#include "tests/support/windowmanager.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// Whether the X window is mapped and viewable now.
bool isViewable(const QString &window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    if (!info.waitForFinished(10000))
        return false;
    return QString::fromLocal8Bit(info.readAllStandardOutput()).contains(QLatin1String("Map State: IsViewable"));
}

bool waitViewable(const QString &window, bool viewable)
{
    return QTest::qWaitFor([&] { return isViewable(window) == viewable; }, 15000);
}

QStringList labels(const QList<StatusNotifierWatcher::MenuEntry> &entries)
{
    QStringList texts;
    for (const auto &entry : entries)
        texts << entry.label;
    return texts;
}

int entryId(const QList<StatusNotifierWatcher::MenuEntry> &entries, const QString &label)
{
    for (const auto &entry : entries)
        if (entry.label == label)
            return entry.id;
    return -1;
}

} // namespace

class tst_TrayProtocols : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clientOnStatusNotifierTray();
    void serverOnStatusNotifierTray();
    void clientOnXEmbedTray();

private:
    RealClientOptions clientOptions() const;
    static std::optional<QString> waitForItem(qint64 pid);

    QTemporaryDir m_serverFolder;
    QTemporaryDir m_runtime;
    quint16 m_port = 0;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    TestWindowManager m_windowManager;
};

void tst_TrayProtocols::initTestCase()
{
    QVERIFY2(hasXdotool(), "xdotool is needed (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus (run-x11-dbus.sh)");
    QVERIFY(m_windowManager.start());
    m_port = freePort();
    QVERIFY(ServerFixture::writeUsers(
        m_serverFolder.path(),
        {{QStringLiteral("anna"), QStringLiteral("Apfel7")}, {QStringLiteral("bernd"), QStringLiteral("Birne8")}},
        true));
    m_server.start(m_port); // headless; its own tray plays no part here
    QVERIFY(m_server.process().waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([this] { return canConnect(m_port); }, 15000));
}

RealClientOptions tst_TrayProtocols::clientOptions() const
{
    RealClientOptions options;
    options.chatPort = m_port;
    options.serverFolder = m_serverFolder.path();
    options.captureErrors = false;
    // The test's own bus, where the watcher (or no watcher) is.
    options.environment = {
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")}};
    return options;
}

std::optional<QString> tst_TrayProtocols::waitForItem(qint64 pid)
{
    std::optional<QString> item;
    QTest::qWaitFor([&] { return bool(item = StatusNotifierWatcher::itemOf(pid)); }, 20000);
    return item;
}

void tst_TrayProtocols::clientOnStatusNotifierTray()
{
    WatcherProcess watcher; // leaves the bus with the test
    QVERIFY(watcher.start());
    RealClient anna(QStringLiteral("anna"), QStringLiteral("Apfel7"));
    QVERIFY(anna.start(clientOptions()));
    const std::optional<QString> item = waitForItem(anna.process().processId());
    QVERIFY2(item, "the client registered no item with the watcher");

    // Minimised, the window hides beside its icon; the tray's click brings it back.
    QVERIFY(xdotool({QStringLiteral("windowminimize"), anna.window()}));
    QVERIFY(waitViewable(anna.window(), false));
    QVERIFY(StatusNotifierWatcher::activate(*item));
    QVERIFY(waitViewable(anna.window(), true));

    // The menu as the tray reads it: the window and the end, as the menus say them.
    const auto entries = StatusNotifierWatcher::menu(*item);
    QVERIFY(entries);
    QCOMPARE(labels(*entries), (QStringList{QStringLiteral("Zwatter"), QStringLiteral("Messenger Beenden")}));
    QVERIFY(xdotool({QStringLiteral("windowminimize"), anna.window()}));
    QVERIFY(waitViewable(anna.window(), false));
    QVERIFY(StatusNotifierWatcher::clickMenuEntry(*item, entryId(*entries, QStringLiteral("Zwatter"))));
    QVERIFY(waitViewable(anna.window(), true));

    // "Messenger Beenden" ends the program in order: history written, exit code 0.
    QVERIFY(StatusNotifierWatcher::clickMenuEntry(*item, entryId(*entries, QStringLiteral("Messenger Beenden"))));
    QVERIFY(anna.process().waitForFinished(20000));
    QCOMPARE(anna.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(anna.process().exitCode(), 0);
    QVERIFY(!anna.history().isEmpty());
}

void tst_TrayProtocols::serverOnStatusNotifierTray()
{
    WatcherProcess watcher; // leaves the bus with the test
    QVERIFY(watcher.start());
    QTemporaryDir folder;
    QTemporaryDir runtime;
    ServerProcess server(folder.path(), runtime.path(), ServerProcess::Screen::Inherited);
    server.start(freePort());
    QVERIFY(server.waitForOutput(QStringLiteral("DirectX8 Voice Server geladen"), 20000));
    const qint64 pid = server.process().processId();
    const std::optional<QString> item = waitForItem(pid);
    QVERIFY2(item, "the server registered no item with the watcher");
    const auto console = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                  QStringLiteral("^Zwatter 9 Server$")});
    QVERIFY(console && !console->isEmpty());
    const QString window = console->section(u'\n', 0, 0);

    // Closed through the window manager (IceWM's Alt+F4), the console hides beside
    // its icon; the tray's click brings it back.
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}));
    QVERIFY(waitViewable(window, false));
    QCOMPARE(server.process().state(), QProcess::Running);
    QVERIFY(StatusNotifierWatcher::activate(*item));
    QVERIFY(waitViewable(window, true));

    const auto entries = StatusNotifierWatcher::menu(*item);
    QVERIFY(entries);
    QCOMPARE(labels(*entries),
             (QStringList{QStringLiteral("Zwatter 9 Server"), QStringLiteral("Zwatter 9 Server Beenden")}));
    // The end entry asks as the end button does; "Ja" (the default) ends the server.
    QVERIFY(
        StatusNotifierWatcher::clickMenuEntry(*item, entryId(*entries, QStringLiteral("Zwatter 9 Server Beenden"))));
    // The question box: a window of the server other than the console; Return
    // presses its default button.
    const bool answered = QTest::qWaitFor(
        [&] {
            const auto found =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(pid), QStringLiteral("--name"), QStringLiteral("Zwatter")},
                        5000, true);
            for (const QString &id : found ? found->split(u'\n', Qt::SkipEmptyParts) : QStringList()) {
                if (id != window
                    && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}, 5000, true))
                    xdotool({QStringLiteral("key"), QStringLiteral("Return")}, 5000, true);
            }
            return server.waitForFinished(500);
        },
        20000);
    QVERIFY(answered);
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(logFiles(folder.path()).size(), 1); // the orderly end wrote its log
}

void tst_TrayProtocols::clientOnXEmbedTray()
{
    // No watcher: the icon goes into IceWM's tray as an embedded X window.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.kde.StatusNotifierWatcher")));
    RealClient bernd(QStringLiteral("bernd"), QStringLiteral("Birne8"));
    QVERIFY(bernd.start(clientOptions()));
    // Qt's embedded tray icon: a small visible window of the program beside its main window.
    std::optional<QString> icon;
    QVERIFY(QTest::qWaitFor(
        [&] {
            icon = xdotool(
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), bernd.pid()}, 5000,
                true);
            if (!icon)
                return false;
            for (const QString &id : icon->split(u'\n', Qt::SkipEmptyParts)) {
                const auto geometry = windowGeometry(id);
                if (id != bernd.window() && geometry && geometry->width() <= 64 && geometry->height() <= 64
                    && isViewable(id)) {
                    icon = id;
                    return true;
                }
            }
            return false;
        },
        20000));

    for (const char *clicks : {"2", "1"}) { // a double click, then a single one
        QVERIFY(xdotool({QStringLiteral("windowminimize"), bernd.window()}));
        QVERIFY(waitViewable(bernd.window(), false));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *icon, QStringLiteral("5"),
                         QStringLiteral("5"), QStringLiteral("click"), QStringLiteral("--repeat"),
                         QLatin1String(clicks), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        QVERIFY2(waitViewable(bernd.window(), true), clicks);
    }
    QVERIFY(bernd.end());
}

QTEST_MAIN(tst_TrayProtocols)
#include "tst_trayprotocols.moc"
