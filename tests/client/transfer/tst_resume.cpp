// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/fileoffers.h"
#include "client/transfer/filereceiver.h"
#include "client/transfer/resumebook.h"
#include "client/transfer/resumestream.h"
#include "client/transfer/streamheader.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// The pieces of a resumed transfer without sockets: the stream's prefix, the notes
// of partial files, and the receiver appending to one.
class tst_Resume : public QObject
{
    Q_OBJECT
private slots:
    void prefix_data();
    void prefix();
    // Runs the same rows as prefix(), so a head that arrives in pieces is held to the verdicts of
    // the head read at once.
    void prefixByteByByte_data() { prefix_data(); }
    void prefixByteByByte();
    void book_data();
    void book();
    void receiverAppends_data();
    void receiverAppends();
    void acceptAsksOnlyACapableSender_data();
    void acceptAsksOnlyACapableSender();
};

using Status = ResumeStream::Peek::Status;

void tst_Resume::prefix_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("at");
    // The prefix is "<resume at=" (11 bytes), the digits 1234 (4) and ">" (1), so peek.length has
    // to be 16 and must not reach into the "<begin" header behind it.
    QTest::newRow("resume") << QByteArray("<resume at=1234><begin size=5;a>") << int(Status::Resume) << qint64(1234);
    QTest::newRow("a whole file") << QByteArray("<begin size=5;a>abcde") << int(Status::Plain) << qint64(0);
    // "<res" is still a possible start of "<resume at=", so the answer has to wait. "<begin" in
    // the row above parts from it at the second byte.
    QTest::newRow("too short to tell") << QByteArray("<res") << int(Status::NeedMore) << qint64(0);
    QTest::newRow("no digits") << QByteArray("<resume at=>") << int(Status::Invalid) << qint64(0);
    // A stream from the first byte carries no prefix at all (see receiverAppends), so an offset of
    // 0 is malformed and not a second way to say "whole file".
    QTest::newRow("zero") << QByteArray("<resume at=0>") << int(Status::Invalid) << qint64(0);
    QTest::newRow("a sign") << QByteArray("<resume at=-5>") << int(Status::Invalid) << qint64(0);
    // 40 digits exceed the 19 of the largest qint64, and no ">" ever comes. The verdict must be
    // Invalid, since NeedMore would leave a reader waiting for an end that does not arrive.
    QTest::newRow("endless") << QByteArray("<resume at=") + QByteArray(40, '9') << int(Status::Invalid) << qint64(0);
}

void tst_Resume::prefix()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    QFETCH(qint64, at);
    const ResumeStream::Peek peek = ResumeStream::peek(head);
    QCOMPARE(int(peek.status), status);
    // The other rows carry 0 in "at" as a filler. Comparing the bytes that peek() measured with
    // what prefix() builds ties the reading and the writing side to one format.
    if (peek.status == Status::Resume) {
        QCOMPARE(peek.at, at);
        QCOMPARE(head.left(peek.length), ResumeStream::prefix(at));
    }
}

void tst_Resume::prefixByteByByte()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    // Every shorter start either waits or already knows the same answer.
    for (qsizetype n = 1; n < head.size(); ++n) {
        const Status s = ResumeStream::peek(head.left(n)).status;
        QVERIFY2(s == Status::NeedMore || int(s) == status, head.left(n).constData());
    }
}

void tst_Resume::book_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<int>("ageHours");
    QTest::addColumn<bool>("otherFolder");
    QTest::addColumn<bool>("found");
    QTest::newRow("same sender, name and size") << "anna"
                                                << "1000 Byte" << 1 << false << true;
    QTest::newRow("another sender") << "carla"
                                    << "1000 Byte" << 1 << false << false;
    QTest::newRow("another size") << "anna"
                                  << "1001 Byte" << 1 << false << false;
    // One hour past the limit of 24, while the other rows are one hour old, so age alone decides
    // this one.
    QTest::newRow("older than 24 h") << "anna"
                                     << "1000 Byte" << 25 << false << false;
    QTest::newRow("saved elsewhere this time") << "anna"
                                               << "1000 Byte" << 1 << true << false;
}

void tst_Resume::book()
{
    QFETCH(QString, sender);
    QFETCH(QString, sizeText);
    QFETCH(int, ageHours);
    QFETCH(bool, otherFolder);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bild.png"));
    QFile file(path);
    // The partial file really exists with 400 of the 1000 bytes noted below, so a lookup that
    // fails in a row does so because of that row's one difference and not because the file is
    // missing.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(400, 'x')) == 400);
    file.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ResumeBook book;
    // The note is backdated and find() gets the same "now", so the age is exact: 25 hours give now
    // minus 90000 seconds, without waiting or depending on the clock between the two calls.
    book.remember(QStringLiteral("anna"), QStringLiteral("bild.png"), 1000, path, now.addSecs(-3600 * ageHours));
    // The folder counts as part of the match. A partial file in one folder must not be continued
    // when the user saves into another.
    const QString folder = otherFolder ? dir.filePath(QStringLiteral("anders")) : dir.path();
    const auto entry = book.find(sender, QStringLiteral("bild.png"), sizeText, folder, now);
    QCOMPARE(entry.has_value(), found);
    if (found) {
        QCOMPARE(entry->path, path);
        // A complete file is no longer a place to continue.
        book.forget(path);
        // Repeats the query that has just succeeded, so an empty result can only come from
        // forget(), which finds the note by its path.
        QVERIFY(!book.find(sender, QStringLiteral("bild.png"), sizeText, folder, now));
    }
}

void tst_Resume::receiverAppends_data()
{
    QTest::addColumn<qint64>("askedFor");
    QTest::addColumn<qint64>("streamAt");
    QTest::addColumn<bool>("complete");
    QTest::newRow("continued where asked") << qint64(300) << qint64(300) << true;
    QTest::newRow("the sender starts from 0") << qint64(300) << qint64(0) << true;
    // With 300 bytes on disk, data that starts at 200 would repeat 100 bytes if appended. The
    // receiver must not report such a transfer as complete.
    QTest::newRow("another length than asked") << qint64(300) << qint64(200) << false;
}

void tst_Resume::receiverAppends()
{
    QFETCH(qint64, askedFor);
    QFETCH(qint64, streamAt);
    QFETCH(bool, complete);
    QTemporaryDir dir;
    QByteArray whole(1000, Qt::Uninitialized);
    // 7 is odd, so the pattern repeats only after 256 bytes. Data joined at an offset wrong by 100
    // therefore differs and fails the hash comparison below.
    for (int i = 0; i < whole.size(); ++i)
        whole[i] = char(i * 7);
    const QString partial = dir.filePath(QStringLiteral("daten.bin"));
    QFile file(partial);
    // The part the break left on disk.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(whole.left(askedFor)) == askedFor);
    file.close();
    FileReceiver receiver(dir.path());
    receiver.expectResume(partial, askedFor);
    // The header states the size of the whole file even when the data begins later: for 300 it
    // says 1000 and 700 bytes follow. The receiver has to count the held bytes to reach
    // completion.
    QByteArray stream = StreamHeader::build(whole.size(), QStringLiteral("daten.bin")) + whole.mid(streamAt);
    if (streamAt > 0)
        stream.prepend(ResumeStream::prefix(streamAt));
    // One byte per call cuts both the prefix and the header at every possible place, so the
    // receiver must keep its state between calls.
    for (char byte : stream)
        receiver.feed(QByteArrayView(&byte, 1));
    QCOMPARE(receiver.status() == FileReceiver::Status::Complete, complete);
    if (!complete)
        return;
    // A sender that starts from 0 does not overwrite the partial file. Its name is taken, so the
    // new file becomes "daten(1).bin" and the 300 bytes stay where they were.
    const QString written = streamAt > 0 ? partial : dir.filePath(QStringLiteral("daten(1).bin"));
    QCOMPARE(receiver.filePath(), written);
    QCOMPARE(receiver.resumedAt(), streamAt);
    QFile result(written);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(result.readAll(), QCryptographicHash::Sha256),
             QCryptographicHash::hash(whole, QCryptographicHash::Sha256));
    // Hashes the first 300 bytes of a file that now has 1000, so the length argument has to limit
    // what is read.
    QCOMPARE(ResumeStream::sha256(written, 300), QCryptographicHash::hash(whole.left(300), QCryptographicHash::Sha256));
}

void tst_Resume::acceptAsksOnlyACapableSender_data()
{
    QTest::addColumn<QString>("featuresFrom"); // who "peerfeatures" names; empty: none came
    QTest::addColumn<bool>("asks");
    QTest::newRow("a capable sender") << "anna" << true;
    QTest::newRow("an old sender") << QString() << false;
    QTest::newRow("features of somebody else") << "carla" << false;
}

void tst_Resume::acceptAsksOnlyACapableSender()
{
    QFETCH(QString, featuresFrom);
    QFETCH(bool, asks);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bild.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(400, 'x')) == 400);
    file.close();
    ResumeBook book;
    // No time is passed here, yet the first row expects the note to be found, so a note without
    // one must count as fresh.
    book.remember(QStringLiteral("anna"), QStringLiteral("bild.png"), 1000, path);
    FileOffers offers(nullptr);
    offers.setResumeBook(&book);
    QStringList sent;
    connect(&offers, &FileOffers::sendData, this, [&](const QString &m) { sent << m; });
    // The features must be known before the offer is accepted, because that is when it is decided
    // whether to ask for a continuation.
    if (!featuresFrom.isEmpty())
        offers.handlePeerFeatures(PeerFeatures{featuresFrom, true, true});
    offers.handleFileOffer(FileOffer{QStringLiteral("anna"), QStringLiteral("bild.png"), QStringLiteral("1000 Byte"),
                                     QStringLiteral("10.0.0.7"), false});
    offers.acceptOffer(dir.path());
    QStringList expected{QStringLiteral("acceptfile|anna|true")};
    if (asks) {
        const QByteArray hash = QCryptographicHash::hash(QByteArray(400, 'x'), QCryptographicHash::Sha256).toHex();
        // The request has to go out before the acceptance. It names the 400 bytes held, the full
        // size of 1000 and the hash of the held part, by which the other side can tell whether
        // both have the same beginning.
        expected.prepend(QStringLiteral("resume|anna|400|1000|") + QString::fromLatin1(hash));
    }
    QCOMPARE(sent, expected);
    // Without a request the state must stay empty and 0. Otherwise the receiver would expect a
    // continuation that the sender was not asked for.
    QCOMPARE(offers.state().resumePath, asks ? path : QString());
    QCOMPARE(offers.state().resumeHeld, asks ? 400 : 0);
    QCOMPARE(FileOffers::featuresMessage(), QStringLiteral("features|relay|resume"));
}

QTEST_GUILESS_MAIN(tst_Resume)
#include "tst_resume.moc"
