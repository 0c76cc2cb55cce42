// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filechannel.h"
#include "client/transfer/resumestream.h"
#include "client/transfer/ui/transferwindow.h"
#include "server/eventlog.h"
#include "server/filerelay.h"

#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Both transfer windows over channels that find no direct path and meet at a real
// server relay on loopback; once with a whole file, once continuing a partial one.
// With ZW_E2E_SCREENSHOT_DIR set (under Xvfb) the screen is saved mid-transfer.
class tst_RelayWindows : public QObject
{
    Q_OBJECT
private slots:
    void windowsSayThroughTheServer_data();
    void windowsSayThroughTheServer();
};

void tst_RelayWindows::windowsSayThroughTheServer_data()
{
    // "held" is the number of bytes the receiver already has on disk; 0 stands for a transfer of
    // the whole file.
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QString>("route");
    QTest::newRow("relayed") << qint64(0) << QStringLiteral("über den Server");
    QTest::newRow("relayed and resumed") << qint64(24 * 1024 * 1024)
                                         << QStringLiteral("über den Server, fortgesetzt bei 24 MB");
}

void tst_RelayWindows::windowsSayThroughTheServer()
{
    QFETCH(qint64, held);
    QFETCH(QString, route);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("film.bin"));
    // 64 times 1024 times 1024 is 67108864, the number that the header in the last check spells
    // out. The two have to be changed together.
    const qint64 size = qint64(64) * 1024 * 1024;
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. fillRange() writes 32-bit words, and the
    // size divides by 4, so no uninitialized byte is left at the end.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    {
        // The block closes the file, so that its buffered bytes are on disk before the sender
        // opens it.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
    }
    const QString inbox = dir.filePath(QStringLiteral("eingang"));
    QVERIFY(QDir().mkpath(inbox));
    const QString target = QDir(inbox).filePath(QStringLiteral("film.bin"));
    if (held > 0) {
        QFile partial(target);
        QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write(bytes.left(held)) == held);
    }

    EventLog log;
    FileRelay relay(log);
    // Port 0 lets the system choose a free one. setup() reads it back with serverPort(), so the
    // relay must be listening before the setups are made.
    QVERIFY(relay.listen(0, QHostAddress::LocalHost));
    const auto tickets = relay.permit(QStringLiteral("anna"), QStringLiteral("bernd"), QStringLiteral("film.bin"),
                                      QStringLiteral("64 MB"), false, false);
    QVERIFY(tickets);
    // Each side names a partner nobody answers for: no direct path exists.
    const auto setup = [&](bool isSender, const QString &token) {
        FileChannel::Setup s{isSender, isSender ? QStringLiteral("bernd") : QStringLiteral("anna"),
                             QStringLiteral("127.0.0.9"), isSender ? source : inbox, 0};
        s.localAddress = QHostAddress(isSender ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.3"));
        s.relay = RelayTicket{s.partner, token, relay.serverPort(), false};
        s.relayHost = QStringLiteral("127.0.0.1");
        return s;
    };
    FileChannel::Setup sending = setup(true, tickets->senderToken);
    FileChannel::Setup receiving = setup(false, tickets->receiverToken);
    if (held > 0) {
        // The hash is taken from the partial file before the receiver touches it. Computed later,
        // it could cover other bytes than the request claims.
        const auto hash = ResumeStream::sha256(target, held);
        QVERIFY(hash);
        // The sender learns of the continuation through the request, the receiver through path and
        // length. Both must name the same "held", or the data would not join at the end of the
        // partial file.
        sending.resume = ResumeRequest{QStringLiteral("bernd"), held, size, QString::fromLatin1(hash->toHex())};
        receiving.resumePath = target;
        receiving.resumeHeld = held;
    }
    // The windows keep pointers to the channels. Declared after them, they are destroyed first.
    FileChannel sender(sending);
    FileChannel receiver(receiving);
    TransferWindow senderWindow(&sender);
    TransferWindow receiverWindow(&receiver);
    senderWindow.move(40, 40);
    receiverWindow.move(520, 40);
    senderWindow.show();
    receiverWindow.show();
    QSignalSpy sent(&sender, &FileChannel::finished);
    QSignalSpy received(&receiver, &FileChannel::finished);
    // The direct attempts, as the two-second checks make them, then the relay.
    for (FileChannel *channel : {&sender, &receiver})
        channel->tickStart();
    // The test makes the ticks itself instead of waiting two seconds for each. Before every
    // attempt neither side may be connected, so a relay used too early or a direct path found by
    // accident fails here.
    for (int i = 0; i < FileChannel::RelayAfterAttempts; ++i) {
        QVERIFY(!sender.isConnected() && !receiver.isConnected());
        sender.tickSuccess();
        receiver.tickSuccess();
    }
    QTRY_VERIFY(sender.isRelayed() && receiver.isRelayed());
    for (TransferWindow *window : {&senderWindow, &receiverWindow}) {
        QLabel *lblRoute = window->findChild<QLabel *>(QStringLiteral("lblRoute"));
        QTRY_COMPARE(lblRoute->text(), route);
        QVERIFY(lblRoute->isVisible());
    }
    const QString screenshots = qEnvironmentVariable("ZW_E2E_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        // Waits for progress beyond the held bytes, so a resumed transfer is pictured while data
        // really arrives and not at its starting value.
        QTRY_VERIFY(receiver.bytesDone() > held);
        // Only for whoever looks at the picture: the windows repaint on their own time.
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(screenshots).filePath(QStringLiteral("relay-%1.png").arg(held > 0 ? "resumed" : "whole")));
    }
    // The 5 seconds that QTRY_COMPARE allows by default may be too short for 64 MB through both
    // channels and the relay.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 60000);
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(received.first().at(1).toBool(), true);
    QCOMPARE(sent.first().at(1).toBool(), true);
    // The same path is expected in both rows. A continuation must append to the existing film.bin
    // and not start a new file beside it.
    QCOMPARE(receiver.filePath(), target);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == bytes);
    // Counts the bytes on the wire, which proves that the held part was not sent again. Whole:
    // 67108864 plus 30 of header are 67108894. Resumed at 25165824: 41943040 of data, 30 of header
    // and 20 of prefix are 41943090.
    QCOMPARE(relay.bytesRelayed(), size - held + QByteArray("<begin size=67108864;film.bin>").size()
                                       + (held > 0 ? ResumeStream::prefix(held).size() : 0));
}

QTEST_MAIN(tst_RelayWindows)
#include "tst_relaywindows.moc"
