// SPDX-License-Identifier: GPL-3.0-or-later
// The input box, roster and nudges against the real server core on 127.0.0.1: what
// one client composes reaches the other client's transcript, typing line and window.
#include "client/controls/listboxex.h"
#include "client/core/dispatcher.h"
#include "client/core/ui/inputbox.h"
#include "client/core/ui/buddylistpresenter.h"
#include "client/core/transcript.h"
#include "tests/support/recordingprompt.h"
#include "tests/support/serverfixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace {

// Types any text, umlauts included, as key events that carry the characters.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Key_unknown leaves the character itself to carry the meaning, so no key code is needed
        // for letters such as ü. Only the blank gets its real key.
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent() delivers at once, so the widget has dealt with each press before its release
        // is built.
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// One chat client: a raw connection to the server, the input box, the buddy list
// with roster, typing line and nudges, and a transcript fed by the dispatcher.
struct Client
{
    // The initialisers follow the order of the members: document is ready before transcript takes
    // its address, and buddies before people does. Many lambdas here capture this, so a Client
    // must never be copied or moved; the tests hold it by unique_ptr.
    Client(ServerFixture &server, const QString &name)
        : server(server), name(name), transcript(&document), dispatcher(&transcript, [this] { return this->name; }),
          people(&buddies, nullptr)
    {
        // The password has to match the one the server fixture was given, for example "pw-anna"
        // for anna. init() checks the result before using it.
        connection = server.login(name, QStringLiteral("pw-") + name);
        input.setOwnNameSource([this] { return this->name; });
        input.setSelectedNameSource([this] { return people.selectedName(); });
        people.setOwnNameSource([this] { return this->name; });
        people.setNoticeHook([this](const QString &text) { transcript.appendNotice(text); });
        people.setShakeHook([this] { ++shakes; });
        // Input box and buddy list write to the same queue, so sent keeps the true order of
        // messages across both.
        QObject::connect(&input, &InputBox::sendData, &input, [this](const QString &m) { sent << m; });
        QObject::connect(&people, &BuddyListPresenter::sendData, &people, [this](const QString &m) { sent << m; });
        QObject::connect(&people, &BuddyListPresenter::typingLineChanged, &people,
                         [this](const QString &text) { statusBar = text; });
        // From here on the dispatcher stands between server and presenter: a server message
        // becomes a signal, and the signal updates roster, typing line or nudge.
        QObject::connect(&dispatcher, &Dispatcher::rosterUpdateReceived, &people, &BuddyListPresenter::updateRoster);
        QObject::connect(&dispatcher, &Dispatcher::typingStatusReceived, &people,
                         &BuddyListPresenter::updateTypingStatus);
        QObject::connect(&dispatcher, &Dispatcher::nudgeReceived, &people, &BuddyListPresenter::nudgeReceived);
        QObject::connect(&dispatcher, &Dispatcher::nudgeSent, &people, &BuddyListPresenter::nudgeSent);
    }

    // What the widgets queued goes to the server, which routes it.
    bool flush()
    {
        // The queue is copied and emptied first, so a message queued during delivery waits for the
        // next flush() and does not disturb the loop. If a delivery fails, the messages after it
        // are dropped.
        const QStringList out = sent;
        sent.clear();
        for (const QString &message : out) {
            if (!server.deliver(*connection, message))
                return false;
        }
        return true;
    }

    // Everything the server has sent so far goes through the dispatcher.
    void receive()
    {
        for (const QString &message : connection->take())
            dispatcher.dispatchServerMessage(message);
    }

    // Only a reference, so the fixture has to outlive the client.
    ServerFixture &server;
    QString name;
    std::unique_ptr<TestClient> connection;
    QTextDocument document;
    Transcript transcript;
    Dispatcher dispatcher;
    InputBox input;
    ListBoxEX buddies;
    BuddyListPresenter people;
    // Messages waiting for the next flush(). Tests look at it before exchange() empties it.
    QStringList sent;
    // The last typing line the presenter sent out, in place of a real status bar.
    QString statusBar;
    int shakes = 0;
};

}

// Two clients, anna as administrator and bernd as ordinary user, talk through one server. A test
// acts on the widgets, checks what is queued in sent, calls exchange() to carry it over, and then
// looks at transcript, status line or shakes on both sides. Nothing reaches the server or the
// other client before that call.
class tst_ComposeServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formattedMessageReachesBothTranscripts();
    void typingLineFollowsTheOtherUser();
    void completedCommandReachesTheServer();
    void privateMessageReachesTheRecipient();
    void nudgeShakesBothWindows();

private:
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<Client> m_anna;
    std::unique_ptr<Client> m_bernd;
    bool sync() { return m_server->sync({m_anna->connection.get(), m_bernd->connection.get()}); }
    // One full round trip. Both clients' messages are delivered before either one reads, so
    // whatever the two did in the same round is already routed when the dispatchers run.
    void exchange()
    {
        QVERIFY(m_anna->flush());
        QVERIFY(m_bernd->flush());
        QVERIFY(sync());
        m_anna->receive();
        m_bernd->receive();
    }
};

// Runs before each test, so every test starts with a fresh server, fresh logins and empty
// transcripts.
void tst_ComposeServer::init()
{
    // The last value of each user makes anna an administrator and bernd not, which the headers and
    // the makeadmin command depend on.
    m_server =
        std::make_unique<ServerFixture>(QList<TestUser>{{"anna", "pw-anna", true}, {"bernd", "pw-bernd", false}});
    QVERIFY(m_server->start());
    m_anna = std::make_unique<Client>(*m_server, QStringLiteral("anna"));
    QVERIFY(m_anna->connection);
    m_bernd = std::make_unique<Client>(*m_server, QStringLiteral("bernd"));
    QVERIFY(m_bernd->connection);
    // The roster as the server reports it after a login.
    for (Client *client : {m_anna.get(), m_bernd.get()}) {
        // Added in this order, anna is row 1 and bernd row 2, and the tests select them by these
        // numbers.
        client->people.updateRoster(QStringLiteral("anna"), true);
        client->people.updateRoster(QStringLiteral("bernd"), true);
        client->input.show();
    }
    // Takes in what the logins have caused so far, so it does not mix with a test's own first
    // exchange().
    QVERIFY(sync());
    m_anna->receive();
    m_bernd->receive();
}

// The clients go first, since each holds a reference to the server.
void tst_ComposeServer::cleanup()
{
    m_anna.reset();
    m_bernd.reset();
    m_server.reset();
}

void tst_ComposeServer::formattedMessageReachesBothTranscripts()
{
    InputBox &box = m_anna->input;
    // Stands in for the colour dialog and answers straight away, so the test never waits for a
    // user. The font chooser below does the same.
    box.setColourChooser([](QWidget *, const QColor &, auto done) { done(QColor(200, 0, 0)); });
    box.setFontChooser([](QWidget *, const QFont &, auto done) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(14);
        font.setBold(true);
        done(font);
    });
    box.chooseColour();
    box.chooseFont();
    // The bar separates the fields of a message, so it is lost from the body. The blanks on both
    // sides of it stay, which is why two are expected below.
    typeText(&box, QStringLiteral("Grüße | an alle"));
    // The first key already reports typing, before anything is sent.
    QCOMPARE(m_anna->sent.value(0), QStringLiteral("typing|true"));
    QTest::keyClick(&box, Qt::Key_Return);
    exchange();

    // The sender is checked as well: her own message also reaches her transcript by way of the
    // server.
    for (Client *client : {m_anna.get(), m_bernd.get()}) {
        const QString text = client->document.toPlainText();
        QVERIFY2(text.contains(QStringLiteral("anna (Administrator) sagt:")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Grüße  an alle")), qPrintable(text));
        // The body keeps the sender's colour, font and weight.
        const QTextCursor found = client->document.find(QStringLiteral("Grüße"));
        QVERIFY(!found.isNull());
        // find() selects the match and leaves the cursor at its end, so this is the format of the
        // last letter of "Grüße".
        const QTextCharFormat format = found.charFormat();
        QCOMPARE(format.foreground().color(), QColor(200, 0, 0));
        QCOMPARE(format.font().family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(format.font().bold());
    }
}

void tst_ComposeServer::typingLineFollowsTheOtherUser()
{
    // Shortens the wait before anna counts as having stopped, so the test need not sit through the
    // normal interval.
    m_anna->input.composer().setTypeInterval(50);
    QTest::keyClicks(&m_anna->input, QStringLiteral("hal"));
    exchange();
    QCOMPARE(m_bernd->statusBar, QStringLiteral("anna macht eine Eingabe"));
    QCOMPARE(m_anna->statusBar, QStringLiteral("anna macht eine Eingabe")); // relayed to the typer too

    QTest::keyClicks(&m_bernd->input, QStringLiteral("x"));
    exchange();
    // The line holds both names in the order they began, and the plural verb with them.
    QCOMPARE(m_bernd->statusBar, QStringLiteral("anna,bernd machen eine Eingabe"));

    // Anna stops: after the timer her "typing|false" goes out.
    QTRY_VERIFY_WITH_TIMEOUT(m_anna->sent.contains(QStringLiteral("typing|false")), 5000);
    exchange();
    QCOMPARE(m_bernd->statusBar, QStringLiteral("bernd macht eine Eingabe"));

    // Bernd sends: "typing|false" just before the message.
    QTest::keyClick(&m_bernd->input, Qt::Key_Return);
    // Value 0 is the first message since the last exchange(), so this shows that the end of typing
    // goes ahead of the text itself.
    QCOMPARE(m_bernd->sent.value(0), QStringLiteral("typing|false"));
    exchange();
    // With nobody left typing the line is empty, not a sentence without a name.
    QCOMPARE(m_anna->statusBar, QString());
    QVERIFY(m_anna->document.toPlainText().contains(QStringLiteral("bernd sagt:")));
}

void tst_ComposeServer::completedCommandReachesTheServer()
{
    // Anna is an administrator; bernd is selected in her buddy list.
    m_anna->buddies.setSelectedItem(2);
    QCOMPARE(m_anna->people.selectedName(), QStringLiteral("bernd"));
    // The C++ literal stands for two backslashes followed by "mak", the beginning of a command.
    QTest::keyClicks(&m_anna->input, QStringLiteral("\\\\mak"));
    QVERIFY(m_anna->input.suggestions().active());
    QTest::keyClick(&m_anna->input, Qt::Key_Return);
    // One Return both completes and sends: "mak" becomes makeadmin, and the selected row supplies
    // bernd. The end of typing goes out before the command.
    QCOMPARE(m_anna->sent, (QStringList{"typing|true", "typing|false", "makeadmin|bernd"}));
    exchange();
    QVERIFY(m_server->routedMessages().contains(QStringLiteral("makeadmin|bernd")));
    // Looks into the server's own user list, so the command is shown to have taken effect and not
    // merely to have arrived.
    UserRegistry &users = m_server->core().users();
    QVERIFY(users.user(users.findUserByName(QStringLiteral("bernd"))).admin);
}

void tst_ComposeServer::privateMessageReachesTheRecipient()
{
    m_anna->buddies.setSelectedItem(2);
    // Looks like a kick command aimed at the selected user. Sent privately, it must travel as
    // ordinary text.
    QTest::keyClicks(&m_anna->input, QStringLiteral("\\\\kick nur fuer dich"));
    m_anna->input.sendPrivately();
    // A private send leaves the typing burst running: no "typing|false" before it.
    QCOMPARE(m_anna->sent.size(), 2);
    QCOMPARE(m_anna->sent.at(0), QStringLiteral("typing|true"));
    // The recipient comes from the selected row, and the body is RTF, not the bare text typed.
    QVERIFY(m_anna->sent.at(1).startsWith(QStringLiteral("privatemessage|bernd|{\\rtf")));
    QVERIFY(m_anna->input.composer().typeTimerActive());
    // A private send empties the input box as well.
    QCOMPARE(m_anna->input.toPlainText(), QString());
    exchange();
    const QString bernd = m_bernd->document.toPlainText();
    QVERIFY2(bernd.contains(QStringLiteral("anna (Administrator) (private Nachricht) sagt:")), qPrintable(bernd));
    QVERIFY(bernd.contains(QStringLiteral("\\kick nur fuer dich")));
    // The server's copy comes back to the sender.
    QVERIFY(m_anna->document.toPlainText().contains(QStringLiteral("\\kick nur fuer dich")));
    // Nobody was kicked: bernd is still online.
    UserRegistry &users = m_server->core().users();
    QVERIFY(users.user(users.findUserByName(QStringLiteral("bernd"))).wscID != -1);
}

void tst_ComposeServer::nudgeShakesBothWindows()
{
    m_anna->buddies.setSelectedItem(2);
    m_anna->people.sendNudge();
    // Sending only queues the message. Notice and shake on anna's side follow when the server's
    // answer comes back through her dispatcher.
    QCOMPARE(m_anna->sent, QStringList{"nudge|bernd"});
    exchange();
    QCOMPARE(m_bernd->shakes, 1);
    // Exactly one shake: the sender's window must not shake once on sending and again on the
    // answer.
    QCOMPARE(m_anna->shakes, 1);
    QVERIFY(m_bernd->document.toPlainText().contains(
        QStringLiteral("anna (Administrator) hat Ihnen einen 'Nudge' gesendet")));
    QVERIFY(m_anna->document.toPlainText().contains(QStringLiteral("Sie haben einen 'Nudge' an bernd gesendet")));

    // To oneself: a message box, nothing on the wire.
    m_anna->buddies.setSelectedItem(1);
    RecordingPrompt prompt;
    m_anna->people.setPrompt(&prompt);
    m_anna->people.sendNudge();
    // exchange() had emptied the queue, so anything found here would come from the refused nudge.
    QVERIFY(m_anna->sent.isEmpty());
    QCOMPARE(prompt.told.size(), 1);
}

// Real input boxes and lists are used, so a full widget application is needed.
QTEST_MAIN(tst_ComposeServer)
#include "tst_composeserver.moc"
