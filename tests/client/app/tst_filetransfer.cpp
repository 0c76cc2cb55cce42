// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/programfolder.h"
#include "tests/support/realclient.h"
#include "tests/support/serverfixture.h"
#include "tests/support/serverprocess.h"
#include "tests/support/testclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

/// Between the receiver and the sender's data port: hands the stream on at a
/// bounded rate, so a transfer lasts long enough to be looked at, cancelled and
/// interrupted. It waits for the sender to listen before it hands anything on.
class SlowRelay : public QObject
{
public:
    SlowRelay(quint16 upstreamPort, qint64 bytesPerSecond) : m_upstreamPort(upstreamPort), m_rate(bytesPerSecond)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &SlowRelay::onDownstream);
        m_tick.setInterval(10);
        connect(&m_tick, &QTimer::timeout, this, &SlowRelay::pass);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void onDownstream()
    {
        drop();
        m_down = m_server.nextPendingConnection();
        connect(m_down, &QTcpSocket::disconnected, this, &SlowRelay::drop);
        m_attempts = 0;
        connectUpstream();
    }
    void connectUpstream()
    {
        if (!m_down)
            return;
        m_up = new QTcpSocket(this);
        m_up->setReadBufferSize(64 * 1024);
        connect(m_up, &QTcpSocket::connected, this, [this] { m_tick.start(); });
        connect(m_up, &QTcpSocket::errorOccurred, this, [this, up = m_up] {
            if (up != m_up)
                return;
            if (up->state() != QAbstractSocket::ConnectedState && m_tick.isActive() == false && ++m_attempts < 100) {
                up->deleteLater();
                m_up = nullptr;
                QTimer::singleShot(50, this, &SlowRelay::connectUpstream); // the sender is not listening yet
            } else {
                m_closing = true;
            }
        });
        m_up->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
    void pass()
    {
        if (!m_up || !m_down)
            return;
        const QByteArray piece = m_up->read(m_rate / 100);
        if (!piece.isEmpty())
            m_down->write(piece);
        if ((m_closing || m_up->state() != QAbstractSocket::ConnectedState) && m_up->bytesAvailable() == 0)
            drop();
    }
    void drop()
    {
        m_tick.stop();
        m_closing = false;
        if (m_down) {
            // What was handed on still goes out before the close.
            m_down->disconnect(this);
            connect(m_down, &QTcpSocket::disconnected, m_down, &QObject::deleteLater);
            m_down->disconnectFromHost();
            m_down = nullptr;
        }
        if (m_up) {
            m_up->disconnect(this);
            m_up->abort();
            m_up->deleteLater();
            m_up = nullptr;
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_down = nullptr;
    QTcpSocket *m_up = nullptr;
    QTimer m_tick;
    quint16 m_upstreamPort;
    qint64 m_rate;
    int m_attempts = 0;
    bool m_closing = false;
};

}

/// A file from one real Zwatter to another through the real ZWT9Server on a private
/// X display: offered with the send-file button and the file dialog, and by a file
/// dropped on the buddy list; accepted with "Annehmen"; then a transfer cancelled
/// by the receiver, and the same file again, which goes on from where the cancel
/// left it until its sender dies. The clients write each closing
/// message to their standard error too, which is where this test reads them.
class tst_FileTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void transfers();
    void cleanup();

private:
    bool startClient(RealClient &client, quint16 filePort, const QString &inbox = QString());
    bool waitForError(RealClient &client, const QString &line, int timeoutMs = 20000);
    bool closeMessageBox(RealClient &client);
    bool clickInMain(const RealClient &client, int x, int y);
    void screenshot(const QString &name);
    bool acceptOffer();
    static QByteArray sha256(const QString &path);

    quint16 m_port = 0;
    int m_menuBar = -1;
    TestProgramFolder m_serverFolder;
    QTemporaryDir m_runtime;
    QTemporaryDir m_files;
    ServerProcess m_server{m_serverFolder.path(), m_runtime.path()};
    RealClient m_anna{QStringLiteral("anna"), QStringLiteral("Apfel7")};
    RealClient m_bernd{QStringLiteral("bernd"), QStringLiteral("Birne8")};
    TestClient m_observer;
    std::unique_ptr<SlowRelay> m_relay;
};

void tst_FileTransfer::initTestCase()
{
    if (!hasXdotool())
        QFAIL("xdotool is needed to drive the real windows (scripts/install-deps.sh installs it)");
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    m_port = freePort();
    QVERIFY(ServerFixture::writeUsers(m_serverFolder.path(),
                                      {{m_anna.name(), m_anna.password()},
                                       {m_bernd.name(), m_bernd.password()},
                                       {QStringLiteral("carl"), QStringLiteral("pw")}},
                                      true));
    m_server.start(m_port);
    QVERIFY(m_server.process().waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([this] { return m_observer.connectTo(m_port); }, 15000));
    m_observer.send(QStringLiteral("login|carl|pw"));
    QVERIFY(m_observer.waitFor(QStringLiteral("login|accept"), 20000));
}

bool tst_FileTransfer::waitForError(RealClient &client, const QString &line, int timeoutMs)
{
    const bool seen = QTest::qWaitFor([&] { return client.errors().contains(line); }, timeoutMs);
    if (!seen)
        qWarning().noquote() << client.name() << "wrote:" << client.errors();
    return seen;
}

bool tst_FileTransfer::closeMessageBox(RealClient &client)
{
    const QString box = client.findWindow(QStringLiteral("^Zwatter$"));
    return !box.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box})
           && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

bool tst_FileTransfer::clickInMain(const RealClient &client, int x, int y)
{
    return xdotoolClick(client.window(), x, m_menuBar + y);
}

void tst_FileTransfer::screenshot(const QString &name)
{
    // Only for whoever looks at the pictures: the processes repaint on their own time.
    const QString folder = qEnvironmentVariable("ZW_E2E_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
}

QByteArray tst_FileTransfer::sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

bool tst_FileTransfer::startClient(RealClient &client, quint16 filePort, const QString &inbox)
{
    RealClientOptions options;
    options.chatPort = m_port;
    options.serverFolder = m_serverFolder.path();
    options.withData = false;
    // The slow relay lives in this process.
    options.pollWindows = true;
    if (!inbox.isEmpty())
        options.settings = {{QStringLiteral("Options/FilePath"), inbox}};
    options.environment = {{QStringLiteral("ZWATTER_FILE_PORT"), QString::number(filePort)}};
    return client.start(options)
           && m_observer.waitFor(QStringLiteral("userlst|") + client.name() + QStringLiteral("|true"), 20000);
}

bool tst_FileTransfer::acceptOffer()
{
    // The focus starts on "Ablehnen"; Tab goes to "Annehmen", Space presses it.
    const QString dialog = m_bernd.findWindow(QStringLiteral("^Dateitransfer annehmen$"));
    return !dialog.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog})
           && xdotool({QStringLiteral("key"), QStringLiteral("Tab")})
           && xdotool({QStringLiteral("key"), QStringLiteral("space")});
}

void tst_FileTransfer::transfers()
{
    // anna's data port is her own; bernd reaches it through the slow relay (and
    // cannot listen himself on the relay's port, so anna listens).
    const quint16 annasFilePort = freePort();
    m_relay = std::make_unique<SlowRelay>(annasFilePort, 4 * 1024 * 1024);
    QVERIFY(QDir(m_files.path()).mkdir(QStringLiteral("eingang")));
    const QString inbox = m_files.filePath(QStringLiteral("eingang"));
    QVERIFY2(startClient(m_anna, annasFilePort), "anna did not log in");
    QVERIFY2(startClient(m_bernd, m_relay->port(), inbox), "bernd did not log in");
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_anna.window(), QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_bernd.window(), QStringLiteral("650"), QStringLiteral("0")}));
    const auto geometry = windowGeometry(m_anna.window());
    QVERIFY(geometry);
    const int windowX = geometry->x(), windowY = geometry->y();
    m_menuBar = geometry->height() - 407; // the inner area is the design's 407 pixels high
    QVERIFY2(m_menuBar > 0 && m_menuBar < 60, QByteArray::number(geometry->height()));

    // 20 MB of random bytes.
    const QString source = m_files.filePath(QStringLiteral("zufall.bin"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(20 * 1000 * 1000, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    }
    const QString sentText = QStringLiteral("Die Datei ") + source;

    // 1. The send-file button: bernd selected (the last name in anna's list), the
    //    button pressed, the file typed into the file dialog.
    QVERIFY(clickInMain(m_anna, 535, 250));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
    QVERIFY(clickInMain(m_anna, 466 + 52 + 12, 329 + 12));
    const QString fileDialog = m_anna.findWindow(QStringLiteral("^(Open|Öffnen)$"));
    QVERIFY2(!fileDialog.isEmpty(), "no file dialog");
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), fileDialog}));
    QVERIFY(xdotool({QStringLiteral("type"), source}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(!m_bernd.findWindow(QStringLiteral("^Dateitransfer annehmen$")).isEmpty(), "no accept dialog");
    QTest::qWait(qEnvironmentVariableIsEmpty("ZW_E2E_SCREENSHOT_DIR") ? 0 : 2200); // the countdown, for the picture
    screenshot(QStringLiteral("1-accept-dialog.png"));
    QVERIFY(acceptOffer());
    const QString sending = m_anna.findWindow(QStringLiteral("^Sende Datei an bernd$"));
    const QString receiving = m_bernd.findWindow(QStringLiteral("^Empfange Datei von anna$"));
    QVERIFY(!sending.isEmpty() && !receiving.isEmpty());
    // Below the main windows, for whoever looks at the screen.
    QVERIFY(xdotool({QStringLiteral("windowmove"), sending, QStringLiteral("0"), QStringLiteral("460")}));
    QVERIFY(xdotool({QStringLiteral("windowmove"), receiving, QStringLiteral("650"), QStringLiteral("460")}));
    QTest::qWait(qEnvironmentVariableIsEmpty("ZW_E2E_SCREENSHOT_DIR") ? 0 : 1500); // speed shown after a second
    screenshot(QStringLiteral("2-mid-transfer.png"));
    QVERIFY(waitForError(m_anna, sentText + QStringLiteral(" wurde vollständig gesendet!")));
    const QString received = QDir(inbox).filePath(QStringLiteral("zufall.bin"));
    QVERIFY(waitForError(m_bernd,
                         QStringLiteral("Die Datei ") + received + QStringLiteral(" wurde vollständig empfangen!")));
    screenshot(QStringLiteral("3-closing-messages.png"));
    QCOMPARE(sha256(received), sha256(source));
    QVERIFY(closeMessageBox(m_anna));
    QVERIFY(closeMessageBox(m_bernd));

    // 2. The same file dropped on the buddy list, below the rows: the last entry,
    //    bernd, becomes the selected one. It arrives under the next free name.
    auto drop = [&] {
        QProcess tool;
        tool.start(QStringLiteral(ZW_XDNDDROP), {m_anna.window(), QString::number(windowX + 535),
                                                 QString::number(windowY + m_menuBar + 250), source});
        return tool.waitForFinished(20000) && tool.exitCode() == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.findWindow(QStringLiteral("^Sende Datei an bernd$"), 100).isEmpty(), 10000);
    QVERIFY2(drop(), "the drop was not taken");
    QVERIFY(acceptOffer());
    const QString second = QDir(inbox).filePath(QStringLiteral("zufall(1).bin"));
    QVERIFY(waitForError(m_anna, sentText + QStringLiteral(" wurde vollständig gesendet!"), 20000));
    QVERIFY(
        waitForError(m_bernd, QStringLiteral("Die Datei ") + second + QStringLiteral(" wurde vollständig empfangen!")));
    QCOMPARE(sha256(second), sha256(source));
    QVERIFY(closeMessageBox(m_anna));
    QVERIFY(closeMessageBox(m_bernd));

    // 3. bernd cancels: "NICHT vollständig" on both sides.
    m_anna.clearErrors();
    m_bernd.clearErrors();
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.findWindow(QStringLiteral("^Sende Datei an bernd$"), 100).isEmpty(), 10000);
    QVERIFY2(drop(), "the drop was not taken");
    QVERIFY(acceptOffer());
    const QString transferWindow = m_bernd.findWindow(QStringLiteral("^Empfange Datei von anna$"));
    QVERIFY(!transferWindow.isEmpty());
    const QString third = QDir(inbox).filePath(QStringLiteral("zufall(2).bin"));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(third).size() > 0; }, 10000)); // under way
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), transferWindow}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")})); // "Abbrechen" has the focus
    QVERIFY(waitForError(m_anna, sentText + QStringLiteral(" wurde NICHT vollständig gesendet!")));
    QVERIFY(waitForError(m_bernd,
                         QStringLiteral("Die Datei ") + third + QStringLiteral(" wurde NICHT vollständig empfangen!")));
    QVERIFY(QFileInfo(third).size() < QFileInfo(source).size());
    QVERIFY(closeMessageBox(m_anna));
    QVERIFY(closeMessageBox(m_bernd));

    // 4. The same file once more: bernd holds the start of it, so the transfer goes
    //    on in zufall(2).bin where the cancel left it, and no new file appears. Then
    //    anna's program dies mid-transfer: bernd knows within two seconds.
    const qint64 cutAt = QFileInfo(third).size();
    QTRY_VERIFY_WITH_TIMEOUT(m_anna.findWindow(QStringLiteral("^Sende Datei an bernd$"), 100).isEmpty(), 10000);
    QVERIFY2(drop(), "the drop was not taken");
    QVERIFY(acceptOffer());
    QVERIFY(!m_bernd.findWindow(QStringLiteral("^Empfange Datei von anna$")).isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(third).size() > cutAt; }, 10000));
    QVERIFY(!QFileInfo::exists(QDir(inbox).filePath(QStringLiteral("zufall(3).bin"))));
    QElapsedTimer sinceKill;
    m_anna.process().kill();
    sinceKill.start();
    QVERIFY(waitForError(
        m_bernd, QStringLiteral("Die Datei ") + third + QStringLiteral(" wurde NICHT vollständig empfangen!"), 5000));
    QVERIFY2(sinceKill.elapsed() <= 2000, QByteArray::number(sinceKill.elapsed()));
}

void tst_FileTransfer::cleanup()
{
    for (RealClient *client : {&m_anna, &m_bernd})
        client->end();
    m_server.signal(SIGTERM);
    m_server.waitForFinished(20000);
}

QTEST_MAIN(tst_FileTransfer)
#include "tst_filetransfer.moc"
