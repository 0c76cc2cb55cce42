// SPDX-License-Identifier: GPL-3.0-or-later
// The about box's logic: which credits files it accepts, that the built-in CRC is
// the shipped file's, its 20 ms clock that ends at 1250, and "Hilfe".
#include "client/about/credits.h"
#include "client/about/creditsscroller.h"
#include "client/about/help.h"
#include "tests/support/recordingprompt.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the desktop's opener: records what it was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_Credits : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void missingFileRefused();
    void builtInCrcIsTheShippedFiles();
    void refusalNamesProgramAuthorAndYear();
    void scrollsRow0To1249ThenFinishes();
    void helpOpensTheGuide();
    void helpMissing();
};

void tst_Credits::check_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint32>("expected");
    QTest::addColumn<bool>("accepted");
    // The CRC-32 check value: "123456789" gives CBF43926.
    const qint32 check = qint32(0xCBF43926u);
    QTest::newRow("unchanged") << QByteArray("123456789") << check << true;
    QTest::newRow("one byte changed") << QByteArray("123456788") << check << false;
    QTest::newRow("one byte more") << QByteArray("123456789\n") << check << false;
    QTest::newRow("one byte less") << QByteArray("12345678") << check << false;
    // Nothing to check is no match, not even for the CRC of no bytes (0).
    QTest::newRow("empty") << QByteArray() << qint32(0) << false;
    QTest::newRow("empty, built-in value") << QByteArray() << Credits::ExpectedCrc << false;
}

void tst_Credits::check()
{
    QFETCH(QByteArray, content);
    QFETCH(qint32, expected);
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    const QString path = Credits::creditsPath(folder.path());
    QCOMPARE(path, folder.path() + QStringLiteral("/Credits.rtf"));
    QVERIFY(writeFile(path, content));
    QCOMPARE(Credits::isAcceptable(path, expected), accepted);
}

void tst_Credits::missingFileRefused()
{
    QTemporaryDir folder;
    QVERIFY(!Credits::isAcceptable(Credits::creditsPath(folder.path())));
    // A folder of that name is no file either.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Credits.rtf")));
    QVERIFY(!Credits::isAcceptable(Credits::creditsPath(folder.path())));
}

void tst_Credits::builtInCrcIsTheShippedFiles()
{
    // After changing data/Credits.rtf, its new CRC goes into Credits::ExpectedCrc.
    const QString shipped = Credits::creditsPath(QStringLiteral(ZW_SOURCE_DIR "/data"));
    QVERIFY(QFile::exists(shipped));
    QVERIFY(Credits::isAcceptable(shipped));
    // The copy in the program folder is the same file.
    QVERIFY(Credits::isAcceptable(Credits::creditsPath(QStringLiteral(ZW_PROGRAM_FOLDER))));
}

void tst_Credits::refusalNamesProgramAuthorAndYear()
{
    QCOMPARE(Credits::refusalText(), QStringLiteral("Zwatter 9\n\n© 2005 das Zwatter-Team"));
}

void tst_Credits::scrollsRow0To1249ThenFinishes()
{
    CreditsScroller scroller;
    QCOMPARE(scroller.timer().interval(), 20);
    QVERIFY(scroller.isRunning());
    QSignalSpy rows(&scroller, &CreditsScroller::scrollRequested);
    QSignalSpy finished(&scroller, &CreditsScroller::finished);

    for (int i = 0; i < 1249; ++i)
        scroller.tick();
    QCOMPARE(rows.size(), 1249);
    QCOMPARE(rows.first().first().toInt(), 0);
    QCOMPARE(rows.last().first().toInt(), 1248);
    QCOMPARE(finished.size(), 0);
    QVERIFY(scroller.isRunning());

    scroller.tick(); // scrolls to 1249, then the end
    QCOMPARE(rows.last().first().toInt(), 1249);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!scroller.isRunning());
    QCOMPARE(scroller.counter(), 1250);

    scroller.tick(); // a late tick does nothing more
    QCOMPARE(rows.size(), 1250);
    QCOMPARE(finished.size(), 1);
}

void tst_Credits::helpOpensTheGuide()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(Help::helpPath(folder.path()), "Hilfe\n"));
    UrlRecorder opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    RecordingPrompt prompt;
    QVERIFY(Help::openHelp(folder.path(), prompt));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path() + QStringLiteral("/help.txt"))});
    QVERIFY(prompt.told.isEmpty());
}

void tst_Credits::helpMissing()
{
    QTemporaryDir folder;
    UrlRecorder opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    RecordingPrompt prompt;
    QVERIFY(!Help::openHelp(folder.path(), prompt));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(opener.opened.isEmpty());
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("Konnte 'help.txt' nicht finden!")});
    QCOMPARE(prompt.told.first().icon, MessagePrompt::Icon::Critical);
}

QTEST_MAIN(tst_Credits)
#include "tst_credits.moc"
