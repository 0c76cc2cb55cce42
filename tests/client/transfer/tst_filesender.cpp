// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filesender.h"
#include "client/transfer/streamheader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The sending end on a real loopback connection: the bytes on the wire, how much it
// lets wait unsent, how often it reports, and how fast a cancel takes effect.
class tst_FileSender : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendsHeaderThenTheFile_data();
    void sendsHeaderThenTheFile();
    void keepsLittleUnsentAndReportsRarely();
    void cancelStopsWithinOnePiece();
    void announcesSizesPast4GiB();
    void unreadableFileFails();

private:
    QString makeFile(const QString &name, qint64 size, bool random);
    QByteArray readUntil(qint64 count, int timeoutMs = 20000);

    // Shared by the tests of this class, so "gross.bin" is made twice. Opening it for writing
    // empties the old one first.
    QTemporaryDir m_dir;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_out; // the sender writes here
    QTcpSocket *m_in = nullptr;        // the far end reads here
};

void tst_FileSender::init()
{
    // Port 0 lets the system pick a free port, which serverPort() then reports to the connecting
    // side.
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    m_out = std::make_unique<QTcpSocket>();
    m_out->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    QVERIFY(m_out->waitForConnected(5000));
    QVERIFY(m_server.waitForNewConnection(5000));
    m_in = m_server.nextPendingConnection();
}

void tst_FileSender::cleanup()
{
    m_out.reset();
    // The server owns this socket and would keep it until its own end. m_server lives through all
    // tests, so the socket is deleted here.
    delete m_in;
    m_in = nullptr;
    // A server that is still listening refuses another listen(), which the next init() calls.
    m_server.close();
}

QString tst_FileSender::makeFile(const QString &name, qint64 size, bool random)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    if (random) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Filled in 32-bit words: 1001 bytes take 250 of them and the last byte stays as it was.
        // The test does not rely on known content, it reads the file back.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        file.write(bytes);
    } else {
        file.resize(size); // sparse: quick to make, read as zeros
    }
    return path;
}

QByteArray tst_FileSender::readUntil(qint64 count, int timeoutMs)
{
    // A real event loop, so the sender runs at full speed meanwhile.
    QByteArray got = m_in->readAll();
    if (got.size() >= count)
        return got;
    QTestEventLoop loop;
    QMetaObject::Connection reading = connect(m_in, &QIODevice::readyRead, &loop, [&] {
        got += m_in->readAll();
        if (got.size() >= count)
            loop.exitLoop();
    });
    loop.enterLoopMSecs(timeoutMs);
    // The lambda refers to got and loop, both local, so the connection must not outlive this call.
    // After a timeout got holds less than count, and the caller's comparison reports it; it can
    // also hold more than count.
    disconnect(reading);
    return got;
}

void tst_FileSender::sendsHeaderThenTheFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("1 byte") << qint64(1);
    QTest::newRow("1000 bytes") << qint64(1000);
    QTest::newRow("1001 bytes") << qint64(1001);
    // The smallest size that needs a second piece, which then carries one byte.
    QTest::newRow("a piece and a byte") << FileSender::PieceSize + 1;
    QTest::newRow("3 MiB") << qint64(3 * 1024 * 1024);
}

void tst_FileSender::sendsHeaderThenTheFile()
{
    QFETCH(qint64, size);
    const QString path = makeFile(QStringLiteral("daten.bin"), size, true);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = "<begin size=" + QByteArray::number(size) + ";daten.bin>" + file.readAll();

    FileSender sender(m_out.get(), path);
    // Set up before start(), so that a finish during start() would be counted too.
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(sender.start());
    QCOMPARE(readUntil(expected.size()), expected);
    // The far end can hold the last byte before the sender has heard that it was written, so
    // finished may come a little later.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(sender.isDone());
    QCOMPARE(sender.bytesSent(), size);
    // Nothing follows the file.
    QVERIFY(!m_in->waitForReadyRead(100));
}

void tst_FileSender::keepsLittleUnsentAndReportsRarely()
{
    const qint64 size = 64 * 1024 * 1024;
    const QString path = makeFile(QStringLiteral("gross.bin"), size, false);
    FileSender sender(m_out.get(), path);
    // Watched after each hand-over (this connection comes after the sender's own).
    qint64 mostUnsent = 0;
    // Slots run in the order they were connected. Running after the sender's own, this one sees
    // the buffer refilled rather than just drained.
    connect(m_out.get(), &QIODevice::bytesWritten, this,
            [&] { mostUnsent = std::max(mostUnsent, m_out->bytesToWrite()); });
    int reports = 0;
    connect(&sender, &FileSender::progress, this, [&] { ++reports; });
    QSignalSpy finished(&sender, &FileSender::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sender.start());
    // What start() itself hands over comes before the first bytesWritten, so it is measured here.
    mostUnsent = std::max(mostUnsent, m_out->bytesToWrite());

    // Right after the start the sender has filled what it may and waits for room.
    QVERIFY2(sender.bytesSent() <= FileSender::MaxUnsent + FileSender::PieceSize,
             QByteArray::number(sender.bytesSent()));
    // The reader counts raw stream bytes, header included, while size is the file alone.
    const qint64 total = StreamHeader::build(size, QStringLiteral("gross.bin")).size() + size;
    const qint64 received = readUntil(total, 60000).size();
    QCOMPARE(received, total);
    QTRY_COMPARE(finished.size(), 1);
    // One piece more than MaxUnsent is allowed: the sender may still add a whole piece while it is
    // just below the limit.
    QVERIFY2(mostUnsent <= FileSender::MaxUnsent + FileSender::PieceSize, QByteArray::number(mostUnsent));
    // At most ten a second, and the last one at the end.
    const qint64 allowed = clock.elapsed() / FileSender::ProgressIntervalMs + 2;
    QVERIFY2(reports <= allowed, QByteArray::number(reports) + " > " + QByteArray::number(allowed));
    // Without this a sender that never reports would pass as well.
    QVERIFY(reports >= 1);
}

void tst_FileSender::cancelStopsWithinOnePiece()
{
    // Far more than the few megabytes read before the cancel, so the transfer is still running at
    // that point.
    const qint64 size = 256 * 1024 * 1024;
    const QString path = makeFile(QStringLiteral("gross.bin"), size, false);
    FileSender sender(m_out.get(), path);
    QSignalSpy finished(&sender, &FileSender::finished);
    QVERIFY(sender.start());
    // Let some megabytes through, then cancel.
    qint64 received = readUntil(4 * 1024 * 1024).size();
    QVERIFY(received >= 4 * 1024 * 1024);
    sender.cancel();
    // No event loop runs between the cancel and this line, so the number is exactly what had been
    // handed over.
    const qint64 sentAtCancel = sender.bytesSent();
    // Everything handed over before the cancel still arrives, nothing after it.
    const qint64 header = StreamHeader::build(size, QStringLiteral("gross.bin")).size();
    // With a 32 byte header, 5000000 bytes handed over and 4300000 received, 700032 are still to
    // come. If nothing is left, readUntil() returns at once.
    received += readUntil(header + sentAtCancel - received, 10000).size();
    QCOMPARE(received, header + sentAtCancel);
    QVERIFY(!m_in->waitForReadyRead(200));
    QCOMPARE(sender.bytesSent(), sentAtCancel);
    QVERIFY(sentAtCancel < size);
    // A cancelled transfer does not count as finished, so no signal may come.
    QCOMPARE(finished.size(), 0);
}

void tst_FileSender::announcesSizesPast4GiB()
{
    // The 64-bit first factor makes the whole product 64-bit; as plain int it would overflow.
    const qint64 size = Q_INT64_C(5) * 1024 * 1024 * 1024;
    const QString path = makeFile(QStringLiteral("riesig.iso"), size, false);
    if (QFileInfo(path).size() != size)
        QSKIP("the temporary folder cannot hold a sparse 5 GiB file");
    FileSender sender(m_out.get(), path);
    QVERIFY(sender.start());
    QCOMPARE(sender.size(), size);
    const QByteArray header("<begin size=5368709120;riesig.iso>");
    // File bytes follow the header directly and may arrive with it, so only the front is compared.
    QCOMPARE(readUntil(header.size()).left(header.size()), header);
    sender.cancel();
}

void tst_FileSender::unreadableFileFails()
{
    FileSender sender(m_out.get(), m_dir.filePath(QStringLiteral("fehlt.bin")));
    QVERIFY(!sender.start());
    // Not even a header may go out, or the far end would wait for data that never comes.
    QVERIFY(!m_in->waitForReadyRead(100));
}

QTEST_GUILESS_MAIN(tst_FileSender)
#include "tst_filesender.moc"
