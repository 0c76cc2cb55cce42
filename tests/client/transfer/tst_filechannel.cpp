// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filechannel.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The cases list a Setup's first fields; the relay and resume fields keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// The data channel on real loopback sockets: two channels with each other, the
// receiver against a scripted sender, the role swap, the partner check, the give-up
// after 20 attempts, and cancelling on either side. Each side that must be told
// apart by its address gets its own loopback address (127.0.0.2, 127.0.0.3).
class tst_FileChannel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after every test function, and for every row of a
    // data table, so each run starts with an empty folder of its own.
    void init();
    void cleanup();

    void transfersBetweenTwoChannels();
    void streamOtherThanTheAcceptedSizeWritesNothing();
    void receiverAgainstScriptedSender_data();
    void receiverAgainstScriptedSender();
    void dataBufferedBeforeTheCloseCount();
    void swapsRolesWhenOneSideCannotListen();
    void refusesAStrangerAndKeepsListening();
    void unreadableFileEndsTheSender();
    void givesUpAfter20Attempts();
    void cancelEndsBothSides_data();
    void cancelEndsBothSides();

private:
    static quint16 freePort();
    // With random set, size has to be a multiple of 4, because the bytes are filled in as 32-bit
    // numbers. The tests use 3000000, 100000 and 5000.
    QString makeFile(const QString &name, qint64 size, bool random);
    static QByteArray contents(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder "eingang" inside m_dir, handed to the receivers as their path. It is deleted
    // together with m_dir.
    QString m_inbox;
};

namespace {
// Both channels of a test get the same port number. With an address each, either one can listen on
// that port without colliding with the other on this machine.
const QHostAddress SenderAddress(QStringLiteral("127.0.0.2"));
const QHostAddress ReceiverAddress(QStringLiteral("127.0.0.3"));

// What a channel's finished signal reported. The flag ended is needed next to complete, because
// complete is false both before the end and after a failed transfer.
struct Ending
{
    QString message;
    bool complete = false;
    bool ended = false;
};

// Copies the arguments of finished into ending, where the tests poll them with QTRY_VERIFY. It is
// called before the channel is started, so an early end is not missed.
void watch(FileChannel &channel, Ending &ending)
{
    QObject::connect(&channel, &FileChannel::finished, &channel, [&ending](const QString &message, bool complete) {
        ending.message = message;
        ending.complete = complete;
        ending.ended = true;
    });
}
}

void tst_FileChannel::init()
{
    // The expected texts write numbers the German way, such as "2,86 MB". Fixing the default
    // locale keeps them independent of the machine's own setting.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test runs without its inbox.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("eingang")));
    m_inbox = m_dir->filePath(QStringLiteral("eingang"));
}

void tst_FileChannel::cleanup()
{
    // Deletes the folder with everything in it. The channels are locals of the test function and
    // already destroyed at this point, so none of them still works in the folder.
    m_dir.reset();
    QLocale::setDefault(QLocale::c());
}

quint16 tst_FileChannel::freePort()
{
    // The system picks a free port; the channels then listen on it themselves.
    QTcpServer probe;
    // Port 0 asks for any free port. The probe closes when the function returns, which releases
    // the port for the channels; until one of them listens, nothing reserves it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString tst_FileChannel::makeFile(const QString &name, qint64 size, bool random)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // An empty path tells the caller that the file could not be created.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Random bytes make a lost, repeated or swapped block visible when source and target are
    // compared. The tests that look only at sizes and messages do without them.
    if (random) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        file.write(bytes);
    } else {
        // Growing an empty file this way fills it with zero bytes without building the content in
        // memory, which matters for the 256 MiB file of the cancel test.
        file.resize(size);
    }
    return path;
}

// Returns a marker instead of an empty array when the file cannot be opened, so that "no file" and
// "an empty file" stay different results in the comparisons.
QByteArray tst_FileChannel::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The offer said "5 Byte"; what comes is far more: nothing lands in the folder, and
// the window is told why.
void tst_FileChannel::streamOtherThanTheAcceptedSizeWritesNothing()
{
    const QString path = makeFile(QStringLiteral("gross.bin"), 3000000, false);
    const quint16 port = freePort();
    FileChannel::Setup sending{true, QStringLiteral("bob"), ReceiverAddress.toString(), path, port, SenderAddress};
    FileChannel::Setup receiving{false, QStringLiteral("anna"), SenderAddress.toString(), m_inbox,
                                 port,  ReceiverAddress};
    // Has to be set before the receiver is constructed from the Setup. Against these "5 Byte" the
    // sender announces a file of 3000000 bytes.
    receiving.acceptedSizeText = QStringLiteral("5 Byte");
    FileChannel sender(sending);
    FileChannel receiver(receiving);
    Ending sent, received;
    watch(sender, sent);
    watch(receiver, received);
    sender.start();
    receiver.start();
    QTRY_VERIFY_WITH_TIMEOUT(received.ended, 15000);
    QVERIFY(!received.complete);
    QVERIFY2(received.message.contains(QStringLiteral("nicht so groß wie angeboten")), qPrintable(received.message));
    // Hidden and system entries are listed too, so a leftover dot file or a partial file under
    // another name would fail the test as well.
    QCOMPARE(QDir(m_inbox).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    // The sender has to end as well, and as incomplete, although nothing is wrong with its own
    // file.
    QTRY_VERIFY_WITH_TIMEOUT(sent.ended, 15000);
    QVERIFY(!sent.complete);
}

void tst_FileChannel::transfersBetweenTwoChannels()
{
    const QString path = makeFile(QStringLiteral("bericht.pdf"), 3000000, true);
    const quint16 port = freePort();
    FileChannel sender({true, QStringLiteral("bob"), ReceiverAddress.toString(), path, port, SenderAddress});
    FileChannel receiver({false, QStringLiteral("anna"), SenderAddress.toString(), m_inbox, port, ReceiverAddress});
    QCOMPARE(sender.caption(), QStringLiteral("Sende Datei an bob"));
    QCOMPARE(receiver.caption(), QStringLiteral("Empfange Datei von anna"));
    // Until a connection is up, place, size and speed are unknown and shown as question marks,
    // even on the sender, which already has its path.
    QCOMPARE(sender.location(), QStringLiteral("???"));
    QCOMPARE(sender.sizeText(), QStringLiteral("??? MB"));
    QCOMPARE(sender.speedText(), QStringLiteral("??? kb/s"));
    QCOMPARE(receiver.doneText(), QStringLiteral("??? MB"));
    Ending sent, received;
    watch(sender, sent);
    watch(receiver, received);
    QSignalSpy up(&sender, &FileChannel::connected);
    sender.start();
    receiver.start();

    QTRY_VERIFY_WITH_TIMEOUT(sent.ended && received.ended, 15000);
    QVERIFY(sender.listenRole()); // the first direction worked
    // The receiver is given only the folder. The file name in the target comes from the header
    // that the sender transmits.
    const QString target = QDir(m_inbox).filePath(QStringLiteral("bericht.pdf"));
    QCOMPARE(sent.message, QStringLiteral("Die Datei ") + path + QStringLiteral(" wurde vollständig gesendet!"));
    QCOMPARE(received.message, QStringLiteral("Die Datei ") + target + QStringLiteral(" wurde vollständig empfangen!"));
    QVERIFY(sent.complete && received.complete);
    QVERIFY(contents(target) == contents(path));
    for (FileChannel *channel : {&sender, &receiver}) {
        // 3000000 / 1048576 = 2.861, so a "MB" is 1024 * 1024 bytes here, shown with two decimals
        // and a comma.
        QCOMPARE(channel->sizeText(), QStringLiteral("2,86 MB"));
        QCOMPARE(channel->doneText(), QStringLiteral("2,86 MB"));
        QCOMPARE(channel->progress(), 100);
    }
    QCOMPARE(sender.location(), path);
    QCOMPARE(receiver.location(), target);
    // The average in KB per second since the connection came up: here one second.
    receiver.tickSpeed();
    // The thousands are not grouped, although the German locale would allow "2.929,69".
    QCOMPARE(receiver.speedText(), QStringLiteral("2929,69 kb/s")); // 3000000 / 1024 = 2929.6875
}

void tst_FileChannel::receiverAgainstScriptedSender_data()
{
    QTest::addColumn<QByteArrayList>("script"); // one write per entry; the sender closes after the last
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("written"); // "<missing>": no file

    // The two data pieces have 5 bytes each and together reach the announced 10, so the end of a
    // piece must not be taken for the end of the file.
    QTest::newRow("complete") << QByteArrayList{"<begin size=10;a.txt>", "hallo", " welt"} << true
                              << QByteArray("hallo welt");
    // Whatever follows the ">" in the same read already belongs to the file and must not be thrown
    // away with the header.
    QTest::newRow("header and data in one write")
        << QByteArrayList{"<begin size=5;a.txt>hallo"} << true << QByteArray("hallo");
    // With size 0 nothing is left to wait for after the header. The transfer counts as complete
    // and leaves an empty file, which differs from the "<missing>" of the failed rows.
    QTest::newRow("empty file") << QByteArrayList{"<begin size=0;a.txt>"} << true << QByteArray();
    // Not all of it: the part stays on disk under its own name.
    QTest::newRow("short") << QByteArrayList{"<begin size=100;a.txt>", "hal", "lo"} << false << QByteArray("hallo");
    // Of the 3 + 11 bytes sent after the header only the first 5 are written. The surplus is
    // dropped, and the transfer still counts as complete.
    QTest::newRow("long") << QByteArrayList{"<begin size=5;a.txt>hal", "lo und mehr"} << true << QByteArray("hallo");
    QTest::newRow("closed before the header ends") << QByteArrayList{"<begin si"} << false << QByteArray("<missing>");
    QTest::newRow("closed at once") << QByteArrayList{} << false << QByteArray("<missing>");
    // Without the ";" there is no file name, so the five bytes behind the header have nowhere to
    // go and no file is created.
    QTest::newRow("missing ;") << QByteArrayList{"<begin size=5>hallo"} << false << QByteArray("<missing>");
    // The size has to be plain decimal digits. The hexadecimal spelling is refused as a whole
    // instead of being read as 5 or as 0.
    QTest::newRow("junk size") << QByteArrayList{"<begin size=0x5;a.txt>hallo"} << false << QByteArray("<missing>");
}

void tst_FileChannel::receiverAgainstScriptedSender()
{
    QFETCH(QByteArrayList, script);
    QFETCH(bool, complete);
    QFETCH(QByteArray, written);

    // The scripted sender listens; the receiver connects first.
    QTcpServer scripted;
    QVERIFY(scripted.listen(QHostAddress::LocalHost, 0));
    connect(&scripted, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = scripted.nextPendingConnection();
        for (const QByteArray &piece : script) {
            socket->write(piece);
            // Hands each piece to the system at once instead of collecting them. TCP may still
            // join pieces on the way, so the expected results must hold for any split.
            socket->flush();
        }
        // Closes only after the pending bytes are written, so the whole script is delivered before
        // the receiver sees the end.
        socket->disconnectFromHost();
    });
    FileChannel receiver({false, QStringLiteral("anna"), QStringLiteral("127.0.0.1"), m_inbox, scripted.serverPort()});
    Ending ending;
    watch(receiver, ending);
    receiver.start();
    QTRY_VERIFY_WITH_TIMEOUT(ending.ended, 5000);

    const QString target = QDir(m_inbox).filePath(QStringLiteral("a.txt"));
    QCOMPARE(ending.complete, complete);
    QCOMPARE(contents(target), written);
    // When no file was created, the message names the inbox folder, because there is no target
    // file to name.
    const QString shown = written == "<missing>" ? m_inbox : target;
    QCOMPARE(ending.message, QStringLiteral("Die Datei ") + shown
                                 + (complete ? QStringLiteral(" wurde vollständig empfangen!")
                                             : QStringLiteral(" wurde NICHT vollständig empfangen!")));
}

void tst_FileChannel::dataBufferedBeforeTheCloseCount()
{
    // The partner sent everything and closed before this side looked: what is
    // buffered is read before the close counts, so the file is complete.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Created without a parent and not deleted here, because it is handed to the receiver with
    // takeConnection().
    auto *socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> far(server.nextPendingConnection());
    const QByteArray data(200000, 'x');
    far->write("<begin size=200000;a.txt>" + data);
    far->disconnectFromHost();
    // Waits for the state under test: the connection is already closed, but all 200025 bytes, 25
    // of header and 200000 of data, still lie unread in the socket.
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 5000);
    QTRY_COMPARE(socket->bytesAvailable(), qint64(25 + data.size()));

    // The port is a mere filler. start() is not called, so this channel gets its only connection
    // from takeConnection() below.
    FileChannel receiver({false, QStringLiteral("anna"), QStringLiteral("127.0.0.1"), m_inbox, 1});
    Ending ending;
    watch(receiver, ending);
    receiver.takeConnection(socket);
    // Called by hand, so the check for a closed connection runs before the event loop gets another
    // turn. It must not end the transfer as incomplete while bytes are still buffered.
    receiver.tickConnectionCheck();
    QTRY_VERIFY(ending.ended);
    QVERIFY(ending.complete);
    QCOMPARE(contents(QDir(m_inbox).filePath(QStringLiteral("a.txt"))), data);
}

void tst_FileChannel::swapsRolesWhenOneSideCannotListen()
{
    // The sender's port is taken on its address, so it cannot listen; the
    // receiver cannot reach it, and after two seconds they swap.
    QTcpSocket blocker;
    // The blocker is bound but does not listen. It keeps the port from the sender, and the
    // receiver's attempts to connect to it are refused.
    QVERIFY(blocker.bind(SenderAddress, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = blocker.localPort();
    const QString path = makeFile(QStringLiteral("b.bin"), 100000, true);
    FileChannel sender({true, QStringLiteral("bob"), ReceiverAddress.toString(), path, port, SenderAddress});
    FileChannel receiver({false, QStringLiteral("anna"), SenderAddress.toString(), m_inbox, port, ReceiverAddress});
    Ending sent, received;
    watch(sender, sent);
    watch(receiver, received);
    // Both flags start with the opposite of what is expected, so the checks also fail if a
    // connected signal does not arrive. The role is read inside the signal, at the moment the
    // connection comes up.
    bool senderListened = true;
    bool receiverListened = false;
    connect(&sender, &FileChannel::connected, this, [&] { senderListened = sender.listenRole(); });
    connect(&receiver, &FileChannel::connected, this, [&] { receiverListened = receiver.listenRole(); });
    sender.start();
    receiver.start();

    QTRY_VERIFY_WITH_TIMEOUT(sent.ended && received.ended, 15000);
    QVERIFY(sent.complete && received.complete);
    QVERIFY(!senderListened);
    QVERIFY(receiverListened);
    QVERIFY(sender.connectAttempts() >= 1);
    // The swap changes who listens and who connects, not the direction of the data: the file still
    // goes from sender to receiver.
    QCOMPARE(contents(QDir(m_inbox).filePath(QStringLiteral("b.bin"))), contents(path));
}

void tst_FileChannel::refusesAStrangerAndKeepsListening()
{
    // The partner is named, not numbered: "localhost" is resolved before the
    // addresses are compared.
    const QString path = makeFile(QStringLiteral("c.bin"), 5000, true);
    const quint16 port = freePort();
    FileChannel sender({true, QStringLiteral("bob"), QStringLiteral("localhost"), path, port, SenderAddress});
    Ending sent;
    watch(sender, sent);
    sender.start();

    QTcpSocket stranger;
    bool strangerGotIn = false;
    connect(&stranger, &QTcpSocket::connected, this, [&] { strangerGotIn = true; });
    // QTRY_VERIFY evaluates its expression again and again while it runs the event loop, so each
    // evaluation may start a new attempt. The flag stays true even when the sender closes the
    // connection right away, which a look at the socket's state could miss.
    auto knock = [&] {
        // Again until the sender listens, each time from the stranger's address.
        if (!strangerGotIn && stranger.state() == QAbstractSocket::UnconnectedState) {
            stranger.bind(QHostAddress(QStringLiteral("127.0.0.9")), 0);
            stranger.connectToHost(SenderAddress, port);
        }
        return strangerGotIn;
    };
    QTRY_VERIFY_WITH_TIMEOUT(knock(), 5000);
    // Taken by the system, then refused by the sender: closed, and nothing sent.
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(stranger.readAll(), QByteArray());
    // Turning the stranger away must not use up the transfer. The sender goes on waiting for its
    // partner.
    QVERIFY(!sent.ended);

    QTcpSocket partner;
    QByteArray got;
    connect(&partner, &QTcpSocket::readyRead, this, [&] { got += partner.readAll(); });
    QVERIFY(partner.bind(QHostAddress::LocalHost, 0));
    partner.connectToHost(SenderAddress, port);
    const QByteArray header("<begin size=5000;c.bin>");
    // Waits for at least the full length; the comparison of the whole buffer afterwards also fails
    // on surplus bytes.
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= header.size() + 5000, 5000);
    QCOMPARE(got, header + contents(path));
    // The partner neither answers nor closes the connection, so the sender has to end by itself
    // once its bytes are out.
    QTRY_VERIFY(sent.ended);
    QVERIFY(sent.complete);
}

void tst_FileChannel::unreadableFileEndsTheSender()
{
    const quint16 port = freePort();
    // The file is deliberately not created, so opening it fails only when the partner has
    // connected.
    const QString path = m_dir->filePath(QStringLiteral("weg.bin"));
    FileChannel sender({true, QStringLiteral("bob"), QStringLiteral("127.0.0.1"), path, port, SenderAddress});
    Ending sent;
    watch(sender, sent);
    // Runs the start step directly instead of through start(), so the sender already listens when
    // the partner connects a few lines below.
    sender.tickStart();
    QTcpSocket partner;
    QVERIFY(partner.bind(QHostAddress::LocalHost, 0));
    partner.connectToHost(SenderAddress, port);
    QVERIFY(partner.waitForConnected(5000));
    QTRY_VERIFY(sent.ended);
    QVERIFY(!sent.complete);
    QCOMPARE(sent.message, QStringLiteral("Die Datei ") + path + QStringLiteral(" wurde NICHT vollständig gesendet!"));
    QTRY_COMPARE(partner.state(), QAbstractSocket::UnconnectedState);
    // Nothing may be sent, not even a header, when the file cannot be opened.
    QCOMPARE(partner.readAll(), QByteArray());
}

void tst_FileChannel::givesUpAfter20Attempts()
{
    // Nobody at the other end; the roles swap at every tick until the 20th.
    const quint16 port = freePort();
    FileChannel receiver({false, QStringLiteral("anna"), QStringLiteral("127.0.0.4"), m_inbox, port, ReceiverAddress});
    Ending ending;
    watch(receiver, ending);
    receiver.tickStart();
    QVERIFY(!receiver.listenRole());
    // Covers ticks 1 to 19. The receiver begins as the connecting side, so it listens after each
    // odd tick (1, 3, ... 19) and connects again after each even one.
    for (int tick = 1; tick < FileChannel::MaxConnectAttempts; ++tick) {
        receiver.tickSuccess();
        QCOMPARE(receiver.listenRole(), tick % 2 == 1);
    }
    QVERIFY(!ending.ended);
    receiver.tickSuccess();
    // Written as a number, so a changed MaxConnectAttempts fails here instead of silently moving
    // the limit.
    QCOMPARE(receiver.connectAttempts(), 20);
    QTRY_VERIFY(ending.ended);
    QVERIFY(!ending.complete);
    QCOMPARE(ending.message,
             QStringLiteral("Die Datei ") + m_inbox + QStringLiteral(" wurde NICHT vollständig empfangen!"));
}

void tst_FileChannel::cancelEndsBothSides_data()
{
    QTest::addColumn<bool>("receiverCancels");
    QTest::newRow("receiver cancels") << true;
    QTest::newRow("sender cancels") << false;
}

void tst_FileChannel::cancelEndsBothSides()
{
    QFETCH(bool, receiverCancels);
    // 256 MiB of zeros, so that the transfer is still running when the first bytes have arrived
    // and one side cancels.
    const QString path = makeFile(QStringLiteral("gross.bin"), 256 * 1024 * 1024, false);
    const quint16 port = freePort();
    FileChannel sender({true, QStringLiteral("bob"), ReceiverAddress.toString(), path, port, SenderAddress});
    FileChannel receiver({false, QStringLiteral("anna"), SenderAddress.toString(), m_inbox, port, ReceiverAddress});
    Ending sent, received;
    watch(sender, sent);
    watch(receiver, received);
    FileChannel &canceller = receiverCancels ? receiver : sender;
    // The receiver's progress triggers the cancel in both rows, because only bytesDone() on that
    // side shows that data has arrived. The isEnded() check keeps further label changes from
    // calling unload() a second time.
    connect(&receiver, &FileChannel::labelsChanged, &canceller, [&] {
        if (receiver.bytesDone() > 0 && !canceller.isEnded())
            canceller.unload();
    });
    sender.start();
    receiver.start();

    QTRY_VERIFY_WITH_TIMEOUT(sent.ended && received.ended, 15000);
    const QString target = QDir(m_inbox).filePath(QStringLiteral("gross.bin"));
    QCOMPARE(sent.message, QStringLiteral("Die Datei ") + path + QStringLiteral(" wurde NICHT vollständig gesendet!"));
    QCOMPARE(received.message,
             QStringLiteral("Die Datei ") + target + QStringLiteral(" wurde NICHT vollständig empfangen!"));
    // What arrived stays, under its own name.
    QVERIFY(QFileInfo(target).size() > 0);
    // The upper limit shows that the cancel struck in the middle. A complete file would have
    // 268435456 bytes.
    QVERIFY(QFileInfo(target).size() < 256 * 1024 * 1024);
}

// Provides an event loop without a display, which the sockets and timers need. The .moc file is
// included below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(tst_FileChannel)
#include "tst_filechannel.moc"
