// SPDX-License-Identifier: GPL-3.0-or-later
// The real client on Wayland: natively on a headless weston (QT_QPA_PLATFORM=wayland)
// it starts, shows its login dialog under the desktop file's app id and ends cleanly
// on a termination signal; with both an X and a Wayland display and no platform
// chosen it runs on X11. What the client says to the compositor is read from
// libwayland's own protocol trace (WAYLAND_DEBUG).
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class tst_Wayland : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsNativelyAndEndsCleanly();
    void prefersX11WhenBothAreThere();

private:
    /// A copy of the program in its own folder, with settings of its own.
    bool startClient(QProcess &client, const QProcessEnvironment &environment);

    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_socket = QStringLiteral("zwtest-wayland");
    TestProgramFolder m_folder;
    QTemporaryDir m_config;
};

void tst_Wayland::initTestCase()
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    QVERIFY2(!weston.isEmpty(), "weston is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + m_socket,
                            QStringLiteral("--idle-time=0"), QStringLiteral("--no-config")});
    QVERIFY(m_weston.waitForStarted(10000));
    const QString socket = QDir(m_runtime.path()).filePath(m_socket);
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(socket) || m_weston.state() == QProcess::NotRunning; }, 20000)
                 && QFile::exists(socket),
             m_weston.readAll().constData());
    QVERIFY(m_folder.isValid() && m_config.isValid());
    QVERIFY(QFile::copy(QStringLiteral(ZW_PROGRAM_FOLDER "/Zwatter"), m_folder.filePath(QStringLiteral("Zwatter"))));
    QVERIFY(m_folder.copyData());
}

void tst_Wayland::cleanupTestCase()
{
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(10000))
            m_weston.kill();
        m_weston.waitForFinished(2000);
    }
}

bool tst_Wayland::startClient(QProcess &client, const QProcessEnvironment &environment)
{
    client.setProcessEnvironment(environment);
    client.start(m_folder.filePath(QStringLiteral("Zwatter")), {});
    return client.waitForStarted(10000);
}

void tst_Wayland::startsNativelyAndEndsCleanly()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // The headless compositor has no seat, and Qt 6.4's Wayland input method reads
    // the missing seat's text input when it draws a caret (a crash no desktop with a
    // keyboard sees): no input method here.
    environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("zwtest-none"));
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.remove(QStringLiteral("DISPLAY"));
    QProcess client;
    QVERIFY(startClient(client, environment));

    // The login dialog's caption goes to the compositor, under the program's app id.
    QByteArray trace;
    const bool shown = QTest::qWaitFor(
        [&] {
            trace += client.readAllStandardError();
            return trace.contains("set_title(\"ZWT9 Verbinden...\")") || client.state() == QProcess::NotRunning;
        },
        30000);
    QVERIFY2(shown && trace.contains("set_title(\"ZWT9 Verbinden...\")"), trace.right(3000).constData());
    QVERIFY(trace.contains("set_app_id(\"org.zwatter.Zwatter\")"));
    QVERIFY(!trace.contains("Could not load the Qt platform plugin"));
    QVERIFY(endProcess(client));
}

void tst_Wayland::prefersX11WhenBothAreThere()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the test's X display (run-x11.sh)");
    QVERIFY(hasXdotool());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the choice is the program's
    QProcess client;
    client.setProcessChannelMode(QProcess::SeparateChannels);
    QVERIFY(startClient(client, environment));
    // The login dialog appears on the X display ...
    const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(client.processId()), QStringLiteral("--name"),
                                QStringLiteral("^ZWT9 Verbinden\\.\\.\\.$")});
    QVERIFY(found && !found->isEmpty());
    // ... and not a word went to the compositor.
    QVERIFY(endProcess(client));
    QVERIFY(!client.readAllStandardError().contains("wl_display"));
}

QTEST_MAIN(tst_Wayland)
#include "tst_wayland.moc"
