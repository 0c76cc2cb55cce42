// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/dispatcher.h"
#include "client/core/transcript.h"

#include <QTextDocument>
#include <QtTest>

// Every row of the dispatcher table, checked against this test's own expectations:
// what each message must lead to, written as a log line per handler call.
class tst_Dispatcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void routes_data();
    void routes();

private:
    // Joins the logged handler calls and the transcript text into the one string that a row's
    // effect is compared with.
    QString effects() const;

    // Declared in order of dependence: the transcript holds a pointer to the document, and the
    // dispatcher one to the transcript. Members are destroyed in reverse order, so no pointer
    // outlives its target.
    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<Dispatcher> m_dispatcher;
    QStringList m_log;
};

// Builds a new document, transcript and dispatcher for each data row, so an effect can't leak into
// the next. Each dispatcher signal gets a handler that writes one line to m_log.
void tst_Dispatcher::init()
{
    m_log.clear();
    m_document = std::make_unique<QTextDocument>();
    m_transcript = std::make_unique<Transcript>(m_document.get());
    // The callback supplies the user's own name; the privatemessageb row expects it as "ich" in
    // the transcript.
    m_dispatcher = std::make_unique<Dispatcher>(m_transcript.get(), [] { return QStringLiteral("ich"); });
    // The handlers below run after init() has returned, so they capture these helper lambdas by
    // copy; captured by reference they would dangle.
    auto log = [this](const QString &line) { m_log << line; };
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    Dispatcher *d = m_dispatcher.get();
    // Turns the enum back into the word used in the message. A reply outside the three known words
    // becomes "other", as with "vielleicht" in the table.
    auto reply = [](FileReply r) {
        switch (r) {
        case FileReply::Accepted:
            return QStringLiteral("true");
        case FileReply::Refused:
            return QStringLiteral("false");
        case FileReply::AlreadyReceiving:
            return QStringLiteral("alreadyreceiving");
        case FileReply::Other:
            break;
        }
        return QStringLiteral("other");
    };
    // Whatever is not Accepted is logged as denied. The row "login|ok" expects no line, so for it
    // the signal must not be sent at all.
    connect(d, &Dispatcher::loginAnswerReceived, this,
            [=](LoginAnswer a) { log(a == LoginAnswer::Accepted ? "login accepted" : "login denied"); });
    connect(d, &Dispatcher::rosterUpdateReceived, this,
            [=](const QString &n, bool on) { log("roster " + n + " " + flag(on)); });
    connect(d, &Dispatcher::typingStatusReceived, this,
            [=](const QString &n, bool t) { log("typing " + n + " " + flag(t)); });
    connect(d, &Dispatcher::nudgeReceived, this,
            [=](const QString &n, bool a) { log("nudge from " + n + " " + flag(a)); });
    // The signal carries the name alone. "nudgeb|bert|false" therefore gives "nudge to bert", and
    // its row counts one field read although two are sent.
    connect(d, &Dispatcher::nudgeSent, this, [=](const QString &n) { log("nudge to " + n); });
    connect(d, &Dispatcher::fileOfferReceived, this, [=](const FileOffer &o) {
        log("file offer " + QStringList{o.sender, o.fileName, o.sizeText, o.address, flag(o.isAdmin)}.join(','));
    });
    connect(d, &Dispatcher::fileOfferSent, this, [=](const FileOfferEcho &e) {
        log("file offer sent " + QStringList{e.recipient, e.fileName, e.sizeText}.join(','));
    });
    connect(d, &Dispatcher::fileAnswerReceived, this, [=](const FileAnswer &a) {
        log("file answer " + QStringList{a.user, reply(a.reply), a.address, flag(a.isAdmin)}.join(','));
    });
    connect(d, &Dispatcher::fileAnswerConfirmed, this, [=](const FileAnswerEcho &e) {
        log("file answer sent " + QStringList{e.sender, reply(e.reply)}.join(','));
    });
    connect(d, &Dispatcher::voiceNoticeReceived, this,
            [=](const QString &n, bool e, bool a) { log("voice " + n + " " + flag(e) + " " + flag(a)); });
    // The token is added when there is one, so a token the dispatcher rejects shows up as a plain
    // "voice answer true".
    connect(d, &Dispatcher::voiceAnswerReceived, this, [=](bool g, const QString &token) {
        log("voice answer " + flag(g) + (token.isEmpty() ? QString() : " " + token));
    });
}

void tst_Dispatcher::cleanup()
{
    // Torn down from the user to the used. Without this the next init() would replace the document
    // first, while the old transcript still pointed to it.
    m_dispatcher.reset();
    m_transcript.reset();
    m_document.reset();
}

QString tst_Dispatcher::effects() const
{
    // Handler lines come first and the transcript last, whatever order they happened in. A message
    // with two effects gives two parts joined by "; " and fails a row that expects one.
    QStringList all = m_log;
    const QString text = m_document->toPlainText().trimmed();
    // An untouched transcript adds nothing, so an ignored message gives an empty string, which is
    // what rows with an empty effect expect. Line and paragraph breaks become "/": "anna sagt:"
    // above "Hallo" reads "anna sagt:/Hallo".
    if (!text.isEmpty())
        all << "transcript: " + QString(text).replace(QChar::ParagraphSeparator, u'/').replace(u'\n', u'/');
    return all.join(QStringLiteral("; "));
}

void tst_Dispatcher::routes_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("effect");
    // name, message, effect, fields the handler reads after the word (-1: the row
    // is a special case and gets no generated variants)
    struct Row
    {
        const char *name;
        const char *message;
        const char *effect;
        // Counts the fields after the word that the handler needs, which can be fewer than the
        // message carries. "typing|anna|true|false" has three but 2 here, as the last one is not
        // read. The number decides what the shortened variant expects.
        int fieldsRead;
    };
    // Flags are matched exactly: "True" or "TRUE" counts as false. The ban rows give the remaining
    // seconds as minutes and seconds: 290 is 4 * 60 + 50 and reads 4:50, while 67 reads 1:07 with
    // the seconds padded to two digits. Rows whose variants would not follow the general rule,
    // such as "bans", where the word alone has an effect, carry -1.
    const Row rows[] = {
        {"login accept", "login|accept", "login accepted", 1},
        {"login deny", "login|deny", "login denied", 1},
        {"login other", "login|ok", "", -1},
        {"message", "message|anna|Hallo|false", "transcript: anna sagt:/Hallo", 3},
        {"message admin", "message|anna|Hallo|true", "transcript: anna (Administrator) sagt:/Hallo", 3},
        {"message capital True", "message|anna|Hallo|True", "transcript: anna sagt:/Hallo", 3},
        {"userlst", "userlst|bert|true", "roster bert true", 2},
        {"userlst offline", "userlst|bert|false", "roster bert false", 2},
        {"userlst capital True is offline", "userlst|bert|True", "roster bert false", -1},
        {"privatemessage", "privatemessage|anna|Psst|false", "transcript: anna (private Nachricht) sagt:/Psst", 3},
        {"privatemessageb", "privatemessageb|bert|Psst|true",
         "transcript: ich (Administrator) (private Nachricht) sagt:/Psst", 3},
        {"nudge", "nudge|anna|true", "nudge from anna true", 2},
        {"nudgeb", "nudgeb|bert|false", "nudge to bert", 1},
        {"file", "file|anna|a.txt|5 Byte|10.0.0.2|false", "file offer anna,a.txt,5 Byte,10.0.0.2,false", 5},
        {"fileb", "fileb|bert|a.txt|5 Byte|false", "file offer sent bert,a.txt,5 Byte", 3},
        {"acceptfile", "acceptfile|bert|true|10.0.0.3|false", "file answer bert,true,10.0.0.3,false", 4},
        {"acceptfile busy, admin", "acceptfile|bert|alreadyreceiving|10.0.0.3|true",
         "file answer bert,alreadyreceiving,10.0.0.3,true", -1},
        {"acceptfile other answer", "acceptfile|bert|vielleicht|10.0.0.3|false",
         "file answer bert,other,10.0.0.3,false", -1},
        {"file from an administrator", "file|anna|a.txt|5 Byte|10.0.0.2|true",
         "file offer anna,a.txt,5 Byte,10.0.0.2,true", -1},
        {"acceptfileb", "acceptfileb|anna|false|false", "file answer sent anna,false", 2},
        {"typing", "typing|anna|true|false", "typing anna true", 2},
        {"typing stop", "typing|anna|false|false", "typing anna false", 2},
        {"typing in capitals is not typing", "typing|anna|TRUE|false", "typing anna false", -1},
        {"voice", "voice|anna|enabled|true", "voice anna true true", 3},
        {"voice left", "voice|anna|disabled|false", "voice anna false false", 3},
        {"askvoice", "askvoice|true", "voice answer true", 1},
        {"askvoice refused", "askvoice|false", "voice answer false", 1},
        {"askvoice with its grant token", "askvoice|true|0123456789abcdef0123456789abcdef",
         "voice answer true 0123456789abcdef0123456789abcdef", -1},
        {"askvoice, token in capitals", "askvoice|true|0123456789ABCDEF0123456789ABCDEF", "voice answer true", -1},
        {"askvoice, token too short", "askvoice|true|0123456789abcdef", "voice answer true", -1},
        {"askvoice refused, token ignored", "askvoice|false|0123456789abcdef0123456789abcdef", "voice answer false",
         -1},
        {"kick", "kick|admin|bert", "transcript: admin hat bert gekicked!", 2},
        {"ban", "ban|admin|bert", "transcript: admin hat bert gebannt!", 2},
        {"makeadmin", "makeadmin|admin|bert", "transcript: admin hat bert Administrator-Privilegien zugesprochen!", 2},
        {"giveupadmin", "giveupadmin|admin", "transcript: admin hat seine Administrator-Privilegien aufgegeben!", 1},
        {"loginadmin", "loginadmin|admin", "transcript: admin hat seine Administrator-Privilegien wiedererlangt!", 1},
        {"kickvoice", "kickvoice|admin|bert", "transcript: admin hat bert aus dem VoiceChat gekicked!", 2},
        {"unban", "unban|admin|bert", "transcript: admin hat die Sperre von bert aufgehoben.", 2},
        // "bans" alone says there are none: the word alone is a row of its own.
        {"bans, one ban", "bans|bert|admin|290", "transcript: bert: gesperrt von admin, noch 4:50", -1},
        {"bans, seconds padded", "bans|bert|admin|67", "transcript: bert: gesperrt von admin, noch 1:07", -1},
        {"bans, extra fields", "bans|bert|admin|7|mehr", "transcript: bert: gesperrt von admin, noch 0:07", -1},
        {"bans, none", "bans", "transcript: Keine Sperren.", -1},
        {"bans, seconds missing", "bans|bert|admin", "", -1},
        {"bans, name alone", "bans|bert", "", -1},
        {"bans, seconds no number", "bans|bert|admin|bald", "", -1},
        {"unknown word", "hallo|welt", "", -1},
        {"word in other case", "Login|accept", "", -1},
        {"word with blank", "message |anna|Hallo|false", "", -1},
        {"leading bar", "|message|anna|Hallo|false", "", -1},
        {"empty", "", "", -1},
    };
    // Each row is tested as written. A row with a field count of 0 or more also gets three
    // variants: extra fields, one field short and the word alone. For "askvoice|true" the extra
    // field "mehr" lands where the token would be and must be dropped as no valid token.
    for (const Row &row : rows) {
        const QString message = QString::fromUtf8(row.message);
        const QString effect = QString::fromUtf8(row.effect);
        // The name goes in as an argument because addRow takes a printf format. The variants add a
        // suffix to it, which keeps the names in the test output apart.
        QTest::addRow("%s", row.name) << message << effect;
        if (row.fieldsRead < 0)
            continue;
        // Extra fields are ignored.
        QTest::addRow("%s, extra fields", row.name) << message + QStringLiteral("|mehr|noch mehr") << effect;
        // One field short: ignored when the handler reads the missing field; a
        // trailing field nobody reads may be missing.
        const int fieldsSent = int(message.count(u'|'));
        // Cuts from the last bar on, so the last field goes together with its separator.
        const QString shorter = message.left(message.lastIndexOf(u'|'));
        // With "fileb|bert|a.txt|5 Byte|false" four fields are sent and three read: 4 - 1 is not
        // below 3, so the effect stays. With "login|accept" 1 - 1 is below 1, so nothing may
        // happen.
        QTest::addRow("%s, one field short", row.name)
            << shorter << (fieldsSent - 1 < row.fieldsRead ? QString() : effect);
        // A message cut to its bare word never reaches a handler.
        QTest::addRow("%s, word alone", row.name) << message.left(message.indexOf(u'|')) << QString();
    }
}

void tst_Dispatcher::routes()
{
    QFETCH(QString, message);
    QFETCH(QString, effect);
    // The effects are read right after this call without waiting, so a handler must have run by
    // the time it returns. An effect delivered later through the event loop would be missed.
    m_dispatcher->dispatchServerMessage(message);
    QCOMPARE(effects(), effect);
}

// Creates the application object before the tests run, which the text document in init() relies
// on.
QTEST_MAIN(tst_Dispatcher)
#include "tst_dispatcher.moc"
