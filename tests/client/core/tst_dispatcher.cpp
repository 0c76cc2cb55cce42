#include "client/core/chatsession.h"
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
    QString effects() const;

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<Dispatcher> m_dispatcher;
    QStringList m_log;
};

void tst_Dispatcher::init()
{
    m_log.clear();
    m_document = std::make_unique<QTextDocument>();
    m_session = std::make_unique<ChatSession>();
    m_session->prepareConnect(QStringLiteral("ich"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    m_transcript = std::make_unique<Transcript>(m_document.get());
    m_dispatcher = std::make_unique<Dispatcher>(m_session.get(), m_transcript.get());
    auto log = [this](const QString &line) { m_log << line; };
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    Dispatcher *d = m_dispatcher.get();
    connect(m_session.get(), &ChatSession::wentOnline, this, [=] { log("online"); });
    connect(m_session.get(), &ChatSession::loginRequired, this, [=] { log("login dialog"); });
    connect(d, &Dispatcher::rosterUpdateReceived, this, [=](const QString &n, bool on) { log("roster " + n + " " + flag(on)); });
    connect(d, &Dispatcher::typingStatusReceived, this, [=](const QString &n, bool t) { log("typing " + n + " " + flag(t)); });
    connect(d, &Dispatcher::nudgeReceived, this, [=](const QString &n, bool a) { log("nudge from " + n + " " + flag(a)); });
    connect(d, &Dispatcher::nudgeSent, this, [=](const QString &n) { log("nudge to " + n); });
    connect(d, &Dispatcher::fileOfferReceived, this, [=](const QStringList &f) { log("file offer " + f.join(',')); });
    connect(d, &Dispatcher::fileOfferSent, this, [=](const QStringList &f) { log("file offer sent " + f.join(',')); });
    connect(d, &Dispatcher::fileAnswerReceived, this, [=](const QStringList &f) { log("file answer " + f.join(',')); });
    connect(d, &Dispatcher::fileAnswerConfirmed, this, [=](const QStringList &f) { log("file answer sent " + f.join(',')); });
    connect(d, &Dispatcher::voiceNoticeReceived, this, [=](const QString &n, bool e, bool a) {
        log("voice " + n + " " + flag(e) + " " + flag(a));
    });
    connect(d, &Dispatcher::voiceAnswerReceived, this, [=](bool g) { log("voice answer " + flag(g)); });
}

void tst_Dispatcher::cleanup()
{
    m_dispatcher.reset();
    m_transcript.reset();
    m_session.reset();
    m_document.reset();
}

QString tst_Dispatcher::effects() const
{
    QStringList all = m_log;
    const QString text = m_document->toPlainText().trimmed();
    if (!text.isEmpty())
        all << "transcript: " + QString(text).replace(QChar::ParagraphSeparator, u'/').replace(u'\n', u'/');
    return all.join(QStringLiteral("; "));
}

void tst_Dispatcher::routes_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("effect");
    const char *const rows[][3] = {
        {"login accept", "login|accept", "online"},
        {"login deny", "login|deny", "login dialog"},
        {"login other", "login|ok", ""},
        {"message", "message|anna|Hallo|false", "transcript: anna sagt:/Hallo"},
        {"message admin", "message|anna|Hallo|true", "transcript: anna (Administrator) sagt:/Hallo"},
        {"message capital True", "message|anna|Hallo|True", "transcript: anna sagt:/Hallo"},
        {"message extra fields", "message|anna|Hallo|false|x|y", "transcript: anna sagt:/Hallo"},
        {"message missing flag", "message|anna|Hallo", ""},
        {"userlst", "userlst|bert|true", "roster bert true"},
        {"userlst offline", "userlst|bert|false", "roster bert false"},
        {"userlst missing", "userlst|bert", ""},
        {"privatemessage", "privatemessage|anna|Psst|false", "transcript: anna (private Nachricht) sagt:/Psst"},
        {"privatemessageb", "privatemessageb|bert|Psst|true",
         "transcript: ich (Administrator) (private Nachricht) sagt:/Psst"},
        {"nudge", "nudge|anna|true", "nudge from anna true"},
        {"nudge missing", "nudge|anna", ""},
        {"nudgeb", "nudgeb|bert|false", "nudge to bert"},
        {"file", "file|anna|a.txt|5 Byte|10.0.0.2|false", "file offer anna,a.txt,5 Byte,10.0.0.2,false"},
        {"file missing", "file|anna|a.txt|5 Byte|10.0.0.2", ""},
        {"fileb", "fileb|bert|a.txt|5 Byte|false", "file offer sent bert,a.txt,5 Byte"},
        {"acceptfile", "acceptfile|bert|true|10.0.0.3|false", "file answer bert,true,10.0.0.3,false"},
        {"acceptfileb", "acceptfileb|anna|false|false", "file answer sent anna,false"},
        {"typing", "typing|anna|true|false", "typing anna true"},
        {"typing stop", "typing|anna|false|false", "typing anna false"},
        {"voice", "voice|anna|enabled|true", "voice anna true true"},
        {"voice left", "voice|anna|disabled|false", "voice anna false false"},
        {"askvoice", "askvoice|true", "voice answer true"},
        {"askvoice refused", "askvoice|false", "voice answer false"},
        {"kick", "kick|admin|bert", "transcript: admin hat bert gekicked!"},
        {"kick without target", "kick|admin", ""},
        {"ban", "ban|admin|bert", "transcript: admin hat bert gebannt!"},
        {"makeadmin", "makeadmin|admin|bert", "transcript: admin hat bert Administrator-Privilegien zugesprochen!"},
        {"giveupadmin", "giveupadmin|admin", "transcript: admin hat seine Administrator-Privilegien aufgegeben!"},
        {"loginadmin", "loginadmin|admin", "transcript: admin hat seine Administrator-Privilegien wiedererlangt!"},
        {"kickvoice", "kickvoice|admin|bert", "transcript: admin hat bert aus dem VoiceChat gekicked!"},
        {"unknown word", "hallo|welt", ""},
        {"word in other case", "Login|accept", ""},
        {"leading bar", "|message|anna|Hallo|false", ""},
        {"empty", "", ""},
    };
    for (const auto &row : rows)
        QTest::addRow("%s", row[0]) << QString::fromUtf8(row[1]) << QString::fromUtf8(row[2]);
}

void tst_Dispatcher::routes()
{
    QFETCH(QString, message);
    QFETCH(QString, effect);
    m_dispatcher->dispatchServerMessage(message);
    QCOMPARE(effects(), effect);
}

QTEST_MAIN(tst_Dispatcher)
#include "tst_dispatcher.moc"
