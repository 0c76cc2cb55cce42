// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filereceiver.h"
#include "client/transfer/uniquefile.h"
#include "shared/formatsize.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

// The receiving end without a socket: the stream in pieces, what lands on disk, and
// the exclusive choice of the file name.
class tst_FileReceiver : public QObject
{
    Q_OBJECT
private slots:
    void receives_data();
    void receives();
    void badHeaderWritesNothing_data();
    void badHeaderWritesNothing();
    void writesTheSafeNameIntoTheFolder_data();
    void writesTheSafeNameIntoTheFolder();
    void countsPast4GiB();
    void missingFolderFails();

    void numberedNames_data();
    void numberedNames();
    void takesTheNextFreeNumber();
    void neverOpensAnExistingFile();
    void neverWritesThroughALink();
    void unwritableFolderGivesNoFile();
    void sizeMustBeTheAcceptedOne_data();
    void sizeMustBeTheAcceptedOne();
    void tooLittleRoomWritesNothing();

private:
    static QByteArray readAll(const QString &path);
};

// A file that cannot be opened gives the marker "<missing>" instead of an empty array. That way a
// row can tell "no file was made" from "a file of 0 bytes was made".
QByteArray tst_FileReceiver::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_FileReceiver::receives_data()
{
    // Each element of reads is handed over in a feed() call of its own, so the list decides where
    // the stream is cut.
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("written");

    const int complete = int(FileReceiver::Status::Complete);
    const int receiving = int(FileReceiver::Status::Receiving);
    const int waiting = int(FileReceiver::Status::WaitingForHeader);
    QTest::newRow("header and data in one read")
        << QByteArrayList{"<begin size=5;a.txt>hallo"} << complete << QByteArray("hallo");
    // The cuts fall inside the keyword, inside "size=" and inside the name, and the ">" comes
    // alone. At that moment the header is complete without a single data byte.
    QTest::newRow("header split over many reads")
        << QByteArrayList{"<be", "gin s", "ize=5", ";a.t", "xt", ">", "ha", "llo"} << complete << QByteArray("hallo");
    // No data byte will ever follow, so the header itself has to complete the transfer and still
    // leave an empty file on disk, not the marker.
    QTest::newRow("empty file") << QByteArrayList{"<begin size=0;a.txt>"} << complete << QByteArray();
    QTest::newRow("one byte") << QByteArrayList{"<begin size=1;a.txt>", "!"} << complete << QByteArray("!");
    // 3 + 2 of 10 bytes arrive: the status stays Receiving, and after close() the part is kept
    // with its 5 bytes.
    QTest::newRow("short") << QByteArrayList{"<begin size=10;a.txt>hal", "lo"} << receiving << QByteArray("hallo");
    // More than announced: the first five bytes make the file, the rest is dropped.
    QTest::newRow("long in the header read")
        << QByteArrayList{"<begin size=5;a.txt>hallo welt"} << complete << QByteArray("hallo");
    // The first read holds 3 of 5 bytes, the second brings 7 of which only "lo" counts. The third
    // comes after Complete and must change neither the status nor the file.
    QTest::newRow("long in a later read")
        << QByteArrayList{"<begin size=5;a.txt>hal", "lo welt", "!!"} << complete << QByteArray("hallo");
    // Without the ">" the name may still go on, so no file may be created yet.
    QTest::newRow("header not complete") << QByteArrayList{"<begin size=5;a.t"} << waiting << QByteArray("<missing>");
}

void tst_FileReceiver::receives()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(int, status);
    QFETCH(QByteArray, written);

    QTemporaryDir folder;
    FileReceiver receiver(folder.path());
    for (const QByteArray &read : reads)
        receiver.feed(read);
    QCOMPARE(int(receiver.status()), status);
    // Closed before the file is read, so the comparison sees what ended up on disk even when the
    // transfer is still unfinished.
    receiver.close();
    QCOMPARE(readAll(folder.filePath("a.txt")), written);
    if (status != int(FileReceiver::Status::WaitingForHeader)) {
        QCOMPARE(receiver.filePath(), folder.filePath("a.txt"));
        // Only data that belongs to the file is counted. In "long in the header read" 30 bytes are
        // fed, 20 of header and 10 after it, and the count is 5.
        QCOMPARE(receiver.bytesReceived(), qint64(written.size()));
    } else {
        // As long as no name is known, the path is the folder itself.
        QCOMPARE(receiver.filePath(), folder.path());
    }
}

void tst_FileReceiver::badHeaderWritesNothing_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("missing ;") << QByteArray("<begin size=5>hallo");
    // A number parser that stops at the first letter would read 5 here and accept the header.
    QTest::newRow("junk size") << QByteArray("<begin size=5x;a.txt>hallo");
    // There is no "<" at the start, so the failure must come at once rather than after waiting for
    // a ">" that may never arrive.
    QTest::newRow("not a header") << QByteArray("hallo");
}

void tst_FileReceiver::badHeaderWritesNothing()
{
    QFETCH(QByteArray, stream);
    QTemporaryDir folder;
    FileReceiver receiver(folder.path());
    QCOMPARE(receiver.feed(stream), FileReceiver::Status::Failed);
    // Failure is final: later bytes are refused too and cannot start a new header.
    QCOMPARE(receiver.feed("more"), FileReceiver::Status::Failed);
    // Hidden and System widen the listing to dot files and broken links, so a leftover of that
    // kind would be noticed as well.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCOMPARE(receiver.filePath(), folder.path());
}

void tst_FileReceiver::writesTheSafeNameIntoTheFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("written");

    // The backslash counts as a separator on every platform, also where the file system would
    // allow it inside a name.
    QTest::newRow("folder up") << QByteArray("..\\x.txt") << QStringList() << QStringLiteral("x.txt");
    QTest::newRow("sub folder") << QByteArray("sub\\x.txt") << QStringList() << QStringLiteral("x.txt");
    QTest::newRow("absolute") << QByteArray("/tmp/x.txt") << QStringList() << QStringLiteral("x.txt");
    QTest::newRow("empty name") << QByteArray() << QStringList() << QStringLiteral("Datei");
    // ".." leaves no usable name, so the fallback "Datei" is taken, and the fallback goes through
    // the same numbering as any other name.
    QTest::newRow("dot dot, Datei taken") << QByteArray("..") << QStringList{"Datei"} << QStringLiteral("Datei(1)");
    // The escape ends at the dot, so the name is "a", the byte 1 and ".txt". The whole name is
    // replaced; the byte is not just cut out of it.
    QTest::newRow("control character") << QByteArray("a\x01.txt") << QStringList() << QStringLiteral("Datei");
    QTest::newRow("a.txt and a(1).txt taken")
        << QByteArray("a.txt") << QStringList{"a.txt", "a(1).txt"} << QStringLiteral("a(2).txt");
}

void tst_FileReceiver::writesTheSafeNameIntoTheFolder()
{
    QFETCH(QByteArray, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, written);

    QTemporaryDir parent;
    // The target is a sub folder, so that a name climbing up with ".." would land in parent, where
    // the listing at the end sees it. The absolute name is caught by comparing filePath().
    QVERIFY(QDir(parent.path()).mkdir("in"));
    const QString folder = parent.filePath("in");
    for (const QString &taken : existing) {
        QFile file(QDir(folder).filePath(taken));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "alt" is as long as the "neu" that arrives, so an overwritten file would keep its size;
        // only the content can give it away.
        file.write("alt");
    }
    FileReceiver receiver(folder);
    QCOMPARE(receiver.feed("<begin size=3;" + name + ">neu"), FileReceiver::Status::Complete);
    QCOMPARE(receiver.filePath(), QDir(folder).filePath(written));
    // Read without a close() in between: once Complete is reported, the data must already be
    // readable by others.
    QCOMPARE(readAll(receiver.filePath()), QByteArray("neu"));
    for (const QString &taken : existing)
        QCOMPARE(readAll(QDir(folder).filePath(taken)), QByteArray("alt"));
    // Nothing outside the chosen folder.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"in"});
}

void tst_FileReceiver::countsPast4GiB()
{
    QTemporaryDir folder;
    FileReceiver receiver(folder.path());
    // 4294967301 is 2^32 + 5. Cut to 32 bits it would be 5, and the transfer would count as
    // complete after two more bytes.
    QCOMPARE(receiver.feed("<begin size=4294967301;big.bin>abc"), FileReceiver::Status::Receiving);
    QCOMPARE(receiver.expectedSize(), Q_INT64_C(4294967301));
    QCOMPARE(receiver.bytesReceived(), qint64(3));
}

void tst_FileReceiver::missingFolderFails()
{
    QTemporaryDir folder;
    FileReceiver receiver(folder.filePath("fehlt"));
    QCOMPARE(receiver.feed("<begin size=1;a.txt>x"), FileReceiver::Status::Failed);
    // The receiver must not create the chosen folder on its own.
    QVERIFY(!QFileInfo::exists(folder.filePath("fehlt")));
}

void tst_FileReceiver::numberedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("numbered");

    QTest::newRow("zero is the path") << QStringLiteral("/d/report.pdf") << 0 << QStringLiteral("/d/report.pdf");
    QTest::newRow("before the extension") << QStringLiteral("/d/report.pdf") << 1 << QStringLiteral("/d/report(1).pdf");
    // Only the last dot separates the extension, so the number goes between ".tar" and ".gz".
    QTest::newRow("before the last dot") << QStringLiteral("/d/a.tar.gz") << 2 << QStringLiteral("/d/a.tar(2).gz");
    QTest::newRow("no extension") << QStringLiteral("/d/Datei") << 3 << QStringLiteral("/d/Datei(3)");
    // The dot is looked for in the last path component only; a search over the whole path would
    // give "/d(1).x/Datei".
    QTest::newRow("dot only in the folder") << QStringLiteral("/d.x/Datei") << 1 << QStringLiteral("/d.x/Datei(1)");
    // The only dot is the first character: the part before it is empty and the number comes first.
    QTest::newRow("hidden file") << QStringLiteral("/d/.profile") << 1 << QStringLiteral("/d/(1).profile");
}

void tst_FileReceiver::numberedNames()
{
    QFETCH(QString, path);
    QFETCH(int, k);
    QFETCH(QString, numbered);
    QCOMPARE(numberedFileName(path, k), numbered);
}

void tst_FileReceiver::takesTheNextFreeNumber()
{
    QTemporaryDir folder;
    for (const char *name : {"a.txt", "a(1).txt"}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile file;
    // a.txt and a(1).txt are refused, a(2).txt is the first that can be created. The path comes
    // back as the result, and the file object passed in is left open for writing.
    QCOMPARE(createUniqueFile(file, folder.filePath("a.txt")), folder.filePath("a(2).txt"));
    QVERIFY(file.isOpen());
    QVERIFY(file.isWritable());

    // A second object, since the first one is still open on a(2).txt. A name that is free is used
    // without a number.
    QFile free;
    QCOMPARE(createUniqueFile(free, folder.filePath("b.txt")), folder.filePath("b.txt"));
}

void tst_FileReceiver::neverOpensAnExistingFile()
{
    // The name is taken between anybody's check and the creation: the creation
    // itself refuses it and moves on, the other file keeps its content.
    QTemporaryDir folder;
    {
        // The inner block closes this file at its end, so "fremd" is on disk before the creation
        // is tried.
        QFile other(folder.filePath("a.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("fremd");
    }
    QFile file;
    QCOMPARE(createUniqueFile(file, folder.filePath("a.txt")), folder.filePath("a(1).txt"));
    file.write("neu");
    file.close();
    QCOMPARE(readAll(folder.filePath("a.txt")), QByteArray("fremd"));
}

void tst_FileReceiver::neverWritesThroughALink()
{
    QTemporaryDir folder;
    const QString target = folder.filePath("ziel");
    // a.txt is a link to "ziel", which does not exist. A check that follows links would call the
    // name free, and a plain open for writing would then create "ziel" through the link.
    QVERIFY(QFile::link(target, folder.filePath("a.txt"))); // dangling
    QFile file;
    QCOMPARE(createUniqueFile(file, folder.filePath("a.txt")), folder.filePath("a(1).txt"));
    QVERIFY(!QFileInfo::exists(target));
}

void tst_FileReceiver::unwritableFolderGivesNoFile()
{
    QTemporaryDir folder;
    QFile file;
    // In a missing folder each number fails for the same reason. The search has to give up with an
    // empty path instead of counting on without end.
    QCOMPARE(createUniqueFile(file, folder.filePath("fehlt/a.txt")), QString());
    QVERIFY(!file.isOpen());
}

// The offer said "5 Byte": a header announcing 1.5 GB writes nothing at all.
void tst_FileReceiver::sizeMustBeTheAcceptedOne_data()
{
    // What was accepted is the text the user saw, not a number of bytes, so the announced size has
    // to be compared in that form.
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("kept");
    QTest::newRow("as offered") << "5 Byte" << QByteArray("<begin size=5;a.txt>hallo") << true;
    QTest::newRow("1.5 GB instead of 5 Byte") << "5 Byte" << QByteArray("<begin size=1610612736;a.txt>hallo") << false;
    // All 6 announced bytes are there, so only the comparison with the offer can reject this
    // stream.
    QTest::newRow("one byte more") << "5 Byte" << QByteArray("<begin size=6;a.txt>hallo!") << false;
    // Sizes the offer rounds alike are the same offer.
    QTest::newRow("same text, rounded") << formatSize(1536000) << QByteArray("<begin size=1536001;b.bin>x") << true;
}

void tst_FileReceiver::sizeMustBeTheAcceptedOne()
{
    QFETCH(QString, accepted);
    QFETCH(QByteArray, stream);
    QFETCH(bool, kept);
    QTemporaryDir folder;
    FileReceiver receiver(folder.path());
    receiver.setAcceptedSizeText(accepted);
    const FileReceiver::Status status = receiver.feed(stream);
    // Compared with Failed only, as the kept rows end differently: 5 of 5 bytes is Complete, 1 of
    // 1536001 is still Receiving.
    QCOMPARE(status == FileReceiver::Status::Failed, !kept);
    if (kept) {
        QCOMPARE(receiver.failureText(), QString());
        return;
    }
    QCOMPARE(receiver.feed("mehr"), FileReceiver::Status::Failed);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY2(receiver.failureText().contains(QStringLiteral("nicht so groß wie angeboten")),
             qPrintable(receiver.failureText()));
    QVERIFY(receiver.failureText().contains(accepted));
}

void tst_FileReceiver::tooLittleRoomWritesNothing()
{
    QTemporaryDir folder;
    const QStorageInfo storage(folder.path());
    QVERIFY(storage.isValid() && storage.bytesAvailable() > 0);
    // 1 GiB above the free space, so that a little room freed by other programs meanwhile does not
    // make the file fit.
    const qint64 size = storage.bytesAvailable() + qint64(1024) * 1024 * 1024;
    FileReceiver receiver(folder.path());
    // The accepted text matches the announced size on purpose: the offer check passes and the
    // missing room is left as the reason to fail, which the text checked at the end confirms.
    receiver.setAcceptedSizeText(formatSize(size));
    QCOMPARE(receiver.feed(QByteArray("<begin size=") + QByteArray::number(size) + ";gross.bin>abc"),
             FileReceiver::Status::Failed);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY2(receiver.failureText().contains(QStringLiteral("nicht genug Platz")), qPrintable(receiver.failureText()));
}

QTEST_GUILESS_MAIN(tst_FileReceiver)
#include "tst_filereceiver.moc"
