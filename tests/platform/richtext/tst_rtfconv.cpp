// SPDX-License-Identifier: GPL-3.0-or-later
// The rtfconv tool as users run it: one RTF file in, text, HTML, JSON or RTF out.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Both macros must be string literals set by the build, since they are joined with the rest of the
// path at compile time.
const QString Tool = QStringLiteral(ZW_PROGRAM_FOLDER "/rtfconv");
const QString Sample = QStringLiteral(ZW_SOURCE_DIR "/tests/platform/richtext/samples/richedit-composer.rtf");

// What one run of the tool left behind. The exit code stays -1 unless the process ended normally,
// so a failed start, a timeout or a crash matches none of the codes the tests expect.
struct Run
{
    int exitCode = -1;
    QByteArray out, err;
};

Run rtfconv(const QStringList &arguments)
{
    QProcess process;
    process.start(Tool, arguments);
    Run run;
    // False after 30 seconds or when the tool could not be started. The QProcess destructor then
    // kills a process that is still running.
    if (!process.waitForFinished(30000))
        return run;
    // After a crash exitCode() has no meaning, so it is not passed on.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}

class tst_RtfConv : public QObject
{
    Q_OBJECT
private slots:
    void text();
    void json();
    void rtfAndHtml();
    void errors_data();
    void errors();
};

void tst_RtfConv::text()
{
    const Run run = rtfconv({QStringLiteral("--to"), QStringLiteral("text"), Sample});
    QCOMPARE(run.exitCode, 0);
    // Output is UTF-8, and the last paragraph ends with a line end too.
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("Hallo Leute, wie geht’s? Grüße € €\nZweite Zeile mit durch\n"));
}

void tst_RtfConv::json()
{
    const Run run = rtfconv({QStringLiteral("--to"), QStringLiteral("json"), Sample});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray paragraphs = json.value(QStringLiteral("paragraphs")).toArray();
    QCOMPARE(paragraphs.size(), 2);
    // Missing keys and indexes give empty values in Qt's JSON classes, so an unexpected structure
    // fails in the comparisons below.
    const QJsonObject first = paragraphs.at(0).toObject().value(QStringLiteral("runs")).toArray().at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("Hallo Leute,"));
    QCOMPARE(first.value(QStringLiteral("font")).toString(), QStringLiteral("Verdana"));
    // Sizes are in points; RTF counts half points, so \fs17 is 8.5.
    QCOMPARE(first.value(QStringLiteral("size")).toDouble(), 8.5);
    QCOMPARE(first.value(QStringLiteral("colour")).toString(), QStringLiteral("#ff0000"));
    QVERIFY(first.value(QStringLiteral("bold")).toBool());
}

void tst_RtfConv::rtfAndHtml()
{
    const Run rtf = rtfconv({QStringLiteral("--to"), QStringLiteral("rtf"), Sample});
    QCOMPARE(rtf.exitCode, 0);
    QVERIFY(rtf.out.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Verdana;}"));
    // The first blank after \b0 ends the control word and the second is text. Characters outside
    // ASCII are written as Windows-1252 escapes, such as \'92 for the apostrophe and \'80 for the
    // euro sign.
    QVERIFY2(
        rtf.out.contains("\\cf1\\b\\f0\\fs17 Hallo Leute,\\cf0\\b0  wie geht\\'92s? Gr\\'fc\\'dfe \\'80 \\'80\\par"),
        rtf.out.constData());
    const Run html = rtfconv({QStringLiteral("--to"), QStringLiteral("html"), Sample});
    QCOMPARE(html.exitCode, 0);
    QVERIFY(html.out.contains("<html"));
    QVERIFY2(html.out.contains("font-weight:700; color:#ff0000;\">Hallo Leute,</span>"), html.out.constData());
}

void tst_RtfConv::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    // Exit code 2 stands for a wrong call and 1 for a file that can't be read. The message needs
    // to be just a part of the error output.
    QTest::newRow("no arguments") << QStringList{} << 2 << QByteArray("Aufruf: rtfconv --to text|html|json|rtf DATEI");
    QTest::newRow("no --to") << QStringList{QStringLiteral("text"), Sample} << 2 << QByteArray("Aufruf:");
    QTest::newRow("unknown format") << QStringList{QStringLiteral("--to"), QStringLiteral("pdf"), Sample} << 2
                                    << QByteArray("unbekanntes Ausgabeformat pdf");
    QTest::newRow("missing file") << QStringList{QStringLiteral("--to"), QStringLiteral("text"),
                                                 QStringLiteral("/nicht/da.rtf")}
                                  << 1 << QByteArray("/nicht/da.rtf kann nicht gelesen werden.");
}

void tst_RtfConv::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    const Run run = rtfconv(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // Errors go to standard error alone, so a caller who redirects the output gets no message
    // mixed into it.
    QVERIFY(run.out.isEmpty());
}

// No GUI application is needed in this process, since the conversion runs in the child process.
QTEST_GUILESS_MAIN(tst_RtfConv)
#include "tst_rtfconv.moc"
