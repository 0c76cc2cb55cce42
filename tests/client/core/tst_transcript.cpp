// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/clienthelpers.h"
#include "client/core/transcript.h"

#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The character format in the middle of the first block whose text is `line`.
QTextCharFormat formatOfLine(QTextDocument &doc, const QString &line)
{
    // Blocks are compared by their whole text and the first match wins, so a test should not use
    // the same line twice with different formats.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text() == line) {
            QTextCursor c(b);
            // charFormat() describes the character before the cursor, hence the + 1. "Guten
            // Morgen" has 12 characters, so the cursor goes to 7 and the format is that of the M
            // at index 6. A one-character line gives 1, which is still inside the line.
            c.setPosition(b.position() + int(line.size() / 2) + 1);
            return c.charFormat();
        }
    }
    // No block matched: the caller gets a format in which no colour or weight is set.
    return QTextCharFormat();
}

// Gives the document's blocks as text without the empty ones at the end, so tests need not care
// whether an append leaves an open block behind. Empty lines in the middle stay. An empty document
// splits into one empty string and ends as an empty list.
QStringList lines(const QTextDocument &doc)
{
    QStringList result = doc.toPlainText().split(u'\n');
    while (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// Stands in for the desktop's default programs: records what it was asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot named "open", because QDesktopServices calls its handler by that name.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The tests drive Transcript through its public calls and then read the QTextDocument behind it,
// as plain lines through lines() or as character formats through formatOfLine(). Each test has its
// own document, and the history tests also their own folder and a fixed date, so no test depends
// on another's text. What they share is the process-wide default locale.
class tst_Transcript : public QObject
{
    Q_OBJECT
private slots:
    // History files take their name from the date as the locale writes it, so the tests need a
    // fixed one. A test that changes it has to put German back.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void chatMessageHeaders_data();
    void chatMessageHeaders();
    void noticeIsGreyBoldItalic();
    void rtfBodyKeepsItsFormatting();
    void everyAppendGoesToTheEndAndSignals();
    void webAddressesBecomeLinks();
    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void openLinkHandsOnlyWebAddressesToTheDesktop();
    void historyRoundTrip();
    void historyOffTouchesNothing();
    void historyNamedWithDotsForSlashDates();
    void smilieCodesReplacedBeforeShowing();
    void missingHistoryIsSilent();
};

// Covers the four combinations of the two flags. With both set, the administrator mark comes
// before the private mark.
void tst_Transcript::chatMessageHeaders_data()
{
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("header");
    QTest::newRow("public") << false << false << "anna sagt:";
    QTest::newRow("public admin") << false << true << "anna (Administrator) sagt:";
    QTest::newRow("private") << true << false << "anna (private Nachricht) sagt:";
    QTest::newRow("private admin") << true << true << "anna (Administrator) (private Nachricht) sagt:";
}

// A chat message becomes two lines, a grey header and a black body. Being private turns both
// italic, while being an administrator changes only the header's words.
void tst_Transcript::chatMessageHeaders()
{
    QFETCH(bool, isPrivate);
    QFETCH(bool, admin);
    QFETCH(QString, header);
    QTextDocument doc;
    Transcript transcript(&doc);
    QSignalSpy shown(&transcript, &Transcript::chatMessageShown);
    transcript.showChatMessage(QStringLiteral("anna"), QStringLiteral("Guten Morgen"), isPrivate, admin);
    QCOMPARE(lines(doc), (QStringList{header, QStringLiteral("Guten Morgen")}));
    const QTextCharFormat h = formatOfLine(doc, header);
    QCOMPARE(h.foreground().color(), QColor(84, 84, 84));
    QCOMPARE(h.fontWeight(), int(QFont::Normal));
    QCOMPARE(h.fontItalic(), isPrivate);
    const QTextCharFormat b = formatOfLine(doc, QStringLiteral("Guten Morgen"));
    QCOMPARE(b.foreground().color(), QColor(Qt::black));
    QCOMPARE(b.fontItalic(), isPrivate);
    // One signal for the whole message, though it adds two lines.
    QCOMPARE(shown.size(), 1);
}

void tst_Transcript::noticeIsGreyBoldItalic()
{
    QTextDocument doc;
    Transcript transcript(&doc);
    // A private message is italic, so the text just before the notice already carries a style that
    // could leak into it.
    transcript.showChatMessage(QStringLiteral("anna"), QStringLiteral("vorher"), true, false);
    transcript.appendNotice(QStringLiteral("admin hat bert gekicked!"));
    const QTextCharFormat f = formatOfLine(doc, QStringLiteral("admin hat bert gekicked!"));
    QCOMPARE(f.foreground().color(), QColor(84, 84, 84));
    QCOMPARE(f.fontWeight(), int(QFont::Bold));
    QVERIFY(f.fontItalic());
    // The next plain line does not inherit the notice's styles.
    transcript.appendTranscriptLine(QStringLiteral("schlicht"), Qt::black, false, false);
    const QTextCharFormat p = formatOfLine(doc, QStringLiteral("schlicht"));
    QCOMPARE(p.fontWeight(), int(QFont::Normal));
    QVERIFY(!p.fontItalic());
}

// A body that is RTF has to be converted, not shown as source text.
void tst_Transcript::rtfBodyKeepsItsFormatting()
{
    QTextDocument doc;
    Transcript transcript(&doc);
    // The colour table starts with an empty entry, so \cf1 picks the one after it, red 255, 0, 0.
    // \b0 ends the bold before the paragraph closes.
    const QString body =
        QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
                       "\\f0\\fs20\\cf1\\b rot und fett\\b0\\par}");
    transcript.showChatMessage(QStringLiteral("bert"), body, false, false);
    // If the body were inserted as plain text, its "rtf1" header word would be visible in the
    // document.
    QVERIFY2(!doc.toPlainText().contains(QStringLiteral("rtf1")), qPrintable(doc.toPlainText()));
    const QTextCharFormat f = formatOfLine(doc, QStringLiteral("rot und fett"));
    QCOMPARE(f.foreground().color(), QColor(255, 0, 0));
    QCOMPARE(f.fontWeight(), int(QFont::Bold));
}

void tst_Transcript::everyAppendGoesToTheEndAndSignals()
{
    QTextDocument doc;
    Transcript transcript(&doc);
    QSignalSpy changed(&transcript, &Transcript::changed);
    // A second cursor on the same document, as a view's selection would be.
    QTextCursor elsewhere(&doc);
    transcript.appendTranscriptLine(QStringLiteral("eins"), Qt::black, false, false);
    elsewhere.setPosition(0); // a cursor at the start must not pull appends there
    transcript.appendTranscriptLine(QStringLiteral("zwei\r\ndrei"), Qt::black, false, false);
    transcript.appendNotice(QStringLiteral("vier"));
    QCOMPARE(lines(doc), (QStringList{"eins", "zwei", "drei", "vier"}));
    // Counts appends, not lines: the second call holds "\r\n" and adds two lines but signals once,
    // so three calls give four lines and three signals.
    QCOMPARE(changed.size(), 3);
}

void tst_Transcript::webAddressesBecomeLinks()
{
    QTextDocument doc;
    Transcript transcript(&doc);
    transcript.appendTranscriptLine(QStringLiteral("siehe www.example.org und file:///etc/passwd"), Qt::black, false,
                                    false);
    QTextCursor c(&doc);
    c.setPosition(int(QStringLiteral("siehe www.exa").size()));
    QVERIFY(c.charFormat().isAnchor());
    QCOMPARE(c.charFormat().anchorHref(), QStringLiteral("http://www.example.org"));
    // The same check inside the file address, which must stay ordinary text.
    c.setPosition(int(QStringLiteral("siehe www.example.org und file:///e").size()));
    QVERIFY(!c.charFormat().isAnchor());
}

// An empty second column means the link is refused. Accepted links are compared with the text of
// the resulting QUrl.
void tst_Transcript::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened");
    QTest::newRow("http") << "http://example.org/a?b=c"
                          << "http://example.org/a?b=c";
    // The scheme is matched without regard to case, and QUrl writes scheme and host in lower case.
    QTest::newRow("https upper case") << "HTTPS://Example.org"
                                      << "https://example.org";
    QTest::newRow("ftp") << "ftp://files.example.org/x"
                         << "ftp://files.example.org/x";
    QTest::newRow("mailto") << "mailto:anna@example.org"
                            << "mailto:anna@example.org";
    QTest::newRow("www") << "www.example.org"
                         << "http://www.example.org";
    QTest::newRow("file") << "file:///usr/bin/xterm"
                          << "";
    QTest::newRow("no scheme path") << "/usr/bin/xterm"
                                    << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("smb") << "smb://host/share/programm.exe"
                         << "";
    // Leading blanks must not keep the scheme from being recognised: the result is refused just
    // like the plain file address.
    QTest::newRow("scheme hidden behind blanks") << "  file:///etc/passwd"
                                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    const QString longTail(3000, u'a');
    QTest::newRow("cut at 1024") << "http://example.org/" + longTail
                                 << "http://example.org/" + longTail.left(1024 - 19);
}

void tst_Transcript::onlyWebAddressesOpen()
{
    QFETCH(QString, href);
    QFETCH(QString, opened);
    // linkToOpen() only decides and opens nothing. A refused link comes back as an empty QUrl,
    // whose text is empty as well.
    const QUrl url = Transcript::linkToOpen(href);
    QCOMPARE(url.toString(), opened);
    QVERIFY(url.toString().size() <= Transcript::MaxLinkLength);
}

void tst_Transcript::openLinkHandsOnlyWebAddressesToTheDesktop()
{
    OpenedUrls desktop;
    // The schemes to be refused get a handler too: if one slipped through, it would be recorded
    // here and would not start a real program.
    const QStringList schemes{"http", "https", "ftp", "mailto", "file", "smb"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    QVERIFY(Transcript::openLink(QStringLiteral("www.example.org")));
    QVERIFY(!Transcript::openLink(QStringLiteral("file:///usr/bin/xterm")));
    QVERIFY(!Transcript::openLink(QStringLiteral("smb://host/x.exe")));
    QVERIFY(Transcript::openLink(QStringLiteral("mailto:anna@example.org")));
    // The handler table belongs to the whole process, so the schemes go back to the system's own
    // handling before later tests run.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Exactly the two accepted links, in the order of the calls, the first with its scheme added.
    QCOMPARE(desktop.urls, (QList<QUrl>{QUrl("http://www.example.org"), QUrl("mailto:anna@example.org")}));
}

void tst_Transcript::historyRoundTrip()
{
    ::umask(022);
    QTemporaryDir folder;
    const QDate day(2026, 12, 21);
    {
        // Writer and reader use separate documents. This one is gone before the file is loaded, so
        // the text below can only come from disk.
        QTextDocument doc;
        Transcript transcript(&doc);
        // Umlauts and the euro sign check that characters outside ASCII, and even outside Latin-1,
        // survive the way through RTF.
        transcript.showChatMessage(QStringLiteral("anna"), QStringLiteral("Grüße €"), false, true);
        transcript.appendNotice(QStringLiteral("admin hat bert gebannt!"));
        QVERIFY(transcript.saveDailyHistory(folder.path(), true, day));
    }
    // The German short date gives the name 21.12.2026. The history folder did not exist before, so
    // saving has to create it.
    const QString file = folder.filePath(QStringLiteral("history/21.12.2026.rtf"));
    QVERIFY(QFile::exists(file));
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().startsWith("{\\rtf"));
    // Private conversations: for the user only, whatever the umask (the usual one is set above).
    QCOMPARE(raw.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    QTextDocument doc;
    Transcript transcript(&doc);
    QVERIFY(transcript.loadDailyHistory(folder.path(), true, day));
    QCOMPARE(lines(doc),
             (QStringList{"anna (Administrator) sagt:", QStringLiteral("Grüße €"), "admin hat bert gebannt!"}));
    // The formatting comes back as well as the text: the notice is still bold after loading.
    QCOMPARE(formatOfLine(doc, QStringLiteral("admin hat bert gebannt!")).fontWeight(), int(QFont::Bold));
    // The next run appends to what the file gave.
    transcript.appendTranscriptLine(QStringLiteral("neu"), Qt::black, false, false);
    QCOMPARE(lines(doc).last(), QStringLiteral("neu"));
}

// With the flag off, neither loading nor saving may touch the file. A file with known bytes is put
// in place first, so reading it or writing over it would both be noticed.
void tst_Transcript::historyOffTouchesNothing()
{
    QTemporaryDir folder;
    const QDate day(2026, 12, 21);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("history")));
    const QString file = folder.filePath(QStringLiteral("history/21.12.2026.rtf"));
    const QByteArray old = "{\\rtf1\\ansi alt\\par}";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QTextDocument doc;
    Transcript transcript(&doc);
    QVERIFY(!transcript.loadDailyHistory(folder.path(), false, day));
    QVERIFY(doc.isEmpty());
    // Gives the document some text, so a save that went ahead would change the file.
    transcript.appendTranscriptLine(QStringLiteral("neu"), Qt::black, false, false);
    QVERIFY(!transcript.saveDailyHistory(folder.path(), false, day));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
}

void tst_Transcript::historyNamedWithDotsForSlashDates()
{
    QTemporaryDir folder;
    // This locale writes dates with slashes, which cannot be part of a file name. The month comes
    // first, so 4 March 2026 becomes 3.4.2026.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTextDocument doc;
    Transcript transcript(&doc);
    transcript.appendTranscriptLine(QStringLiteral("hello"), Qt::black, false, false);
    // The result is kept and checked only after the locale is back to German. A failing QVERIFY
    // returns at once and would otherwise leave the wrong locale to later tests.
    const bool saved = transcript.saveDailyHistory(folder.path(), true, QDate(2026, 3, 4));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(saved);
    QCOMPARE(QDir(folder.filePath(QStringLiteral("history"))).entryList(QDir::Files),
             QStringList{QStringLiteral("3.4.2026.rtf")});
}

// The sender's name contains a smilie code too, so a replacer that was also run over the header
// would change "anna:)".
void tst_Transcript::smilieCodesReplacedBeforeShowing()
{
    QTextDocument doc;
    Transcript transcript(&doc);
    QStringList seen;
    transcript.setSmilieReplacer([&](const QString &body) {
        seen << body;
        // Works on a copy, since replace() changes its string in place and body is const.
        return QString(body).replace(QStringLiteral(":)"), QStringLiteral("[lacht]"));
    });
    transcript.showChatMessage(QStringLiteral("anna:)"), QStringLiteral("Hallo :)"), false, false);
    // Only the body goes through the replacer; the header stays as sent.
    QCOMPARE(seen, QStringList{QStringLiteral("Hallo :)")});
    QCOMPARE(lines(doc), (QStringList{QStringLiteral("anna:) sagt:"), QStringLiteral("Hallo [lacht]")}));
}

void tst_Transcript::missingHistoryIsSilent()
{
    QTemporaryDir folder;
    QTextDocument doc;
    Transcript transcript(&doc);
    // No file for that day: loading returns false and leaves the document empty.
    QVERIFY(!transcript.loadDailyHistory(folder.path(), true, QDate(2026, 1, 1)));
    QVERIFY(doc.isEmpty());
    // A folder that cannot be created: saving fails quietly.
    QFile blocker(folder.filePath(QStringLiteral("history")));
    // A plain file named history takes the place of the folder, so the folder cannot be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!transcript.saveDailyHistory(folder.path(), true, QDate(2026, 1, 1)));
}

// Needs a full application object, not the guiless one: fonts and QDesktopServices depend on
// QGuiApplication.
QTEST_MAIN(tst_Transcript)
#include "tst_transcript.moc"
