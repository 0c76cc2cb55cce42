// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/loginform.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The login dialog's rules without the dialog: what "Verbinden" submits, the web page
// lookup, and what is remembered where.
class tst_LoginForm : public QObject
{
    Q_OBJECT
private slots:
    void submitsTheTypedLogin_data();
    void submitsTheTypedLogin();
    void hostNamesAreLookedUp_data();
    void hostNamesAreLookedUp();
    void pageAnswerAfterCancelSubmitsNothing();
    void typedPasswordWinsOverTheLateStoredOne();
    void remembersNameServerAndFlag();
    void passwordOnlyAfterAcceptedLogin();
    void uncheckedBoxRemovesThePassword();
    void failedStoreIsSaidOnceAndNotAskedAgain_data();
    void failedStoreIsSaidOnceAndNotAskedAgain();

private:
    // Removed together with the test object. The tests use different ini names in it, so what one
    // remembers does not reach another.
    QTemporaryDir m_folder;
};

// Port 0 stands for an address typed without a port.
void tst_LoginForm::submitsTheTypedLogin_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("host"); // empty: nothing submitted, the address is invalid
    QTest::addColumn<int>("port");
    QTest::newRow("address, encrypted") << "10.0.0.5" << true << "10.0.0.5" << 0;
    QTest::newRow("address, plain") << "127.0.0.1" << false << "127.0.0.1" << 0;
    QTest::newRow("address with port") << "127.0.0.1:8181" << true << "127.0.0.1" << 8181;
    QTest::newRow("blanks trimmed") << "  10.0.0.5 " << true << "10.0.0.5" << 0;
    // The colons belong to the address and must not be taken for the start of a port.
    QTest::newRow("IPv6") << "::1" << true << "::1" << 0;
    // The brackets mark where the address ends: "[::1]:8181" splits into "::1" and 8181, and the
    // brackets are dropped.
    QTest::newRow("IPv6 in brackets with port") << "[::1]:8181" << true << "::1" << 8181;
    // "localhost" is settled without a lookup like an address, and it is submitted in lower case.
    QTest::newRow("localhost") << "LOCALHOST:8181" << true << "localhost" << 8181;
    // 256 does not fit into one part of an IPv4 address. The text is reported as invalid at once
    // instead of being looked up as a host name.
    QTest::newRow("junk") << "10.0.0.256" << true << "" << 0;
    QTest::newRow("empty") << "" << true << "" << 0;
}

// Submits one typed address and expects exactly one of the two signals before submit() returns,
// which is why no event loop runs here.
void tst_LoginForm::submitsTheTypedLogin()
{
    QFETCH(QString, server);
    QFETCH(bool, encrypted);
    QFETCH(QString, host);
    QFETCH(int, port);
    LoginForm form;
    QSignalSpy spy(&form, &LoginForm::submitted);
    QSignalSpy problems(&form, &LoginForm::problemFound);
    form.setName(QStringLiteral(" Anna "));
    // The bar separates the fields of the login message on the wire, yet the form has to hand the
    // password over unchanged.
    form.setPassword(QStringLiteral("geh|eim"));
    form.setServer(server);
    form.setEncrypted(encrypted);
    form.submit();
    // Addresses need no lookup: settled at once.
    QCOMPARE(spy.size(), host.isEmpty() ? 0 : 1);
    QCOMPARE(problems.size(), host.isEmpty() ? 1 : 0);
    QVERIFY(!form.isFetching());
    // Without a submission the spy is empty, so reading its first entry below would be out of
    // range.
    if (host.isEmpty()) {
        QCOMPARE(problems.at(0).at(0).toString(), QStringLiteral("Die Serveradresse ist ungültig."));
        return;
    }
    const auto request = spy.at(0).at(0).value<LoginRequest>();
    QCOMPARE(request.name, QStringLiteral(" Anna ")); // as typed
    QCOMPARE(request.password, QStringLiteral("geh|eim"));
    QCOMPARE(request.serverAddress, host);
    QCOMPARE(int(request.port), port);
    QCOMPARE(request.encrypted, encrypted);
}

void tst_LoginForm::hostNamesAreLookedUp_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host"); // empty: not found
    QTest::addColumn<QString>("problem");
    // A name that this machine itself should be able to resolve, so the successful row needs no
    // fixed outside host.
    const QString own = QHostInfo::localHostName();
    // Typed in upper case and expected in lower case: the host name is lowered, and the port is
    // split off before the lookup.
    QTest::newRow("the machine's own name") << own.toUpper() + QStringLiteral(":8181") << own.toLower() << "";
    // The top-level name "invalid" is reserved and never resolves. The leading blank must be gone
    // from the message too.
    QTest::newRow("unknown name") << " nas.fritz.invalid"
                                  << ""
                                  << "Der Server nas.fritz.invalid wurde nicht gefunden.";
    // The message shows the name with its umlaut, not the ASCII form used for DNS queries.
    QTest::newRow("unknown international name")
        << QStringLiteral("bücher.invalid") << "" << QStringLiteral("Der Server bücher.invalid wurde nicht gefunden.");
}

// Like the test above, but for names, where the outcome arrives later through the event loop.
void tst_LoginForm::hostNamesAreLookedUp()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(QString, problem);
    LoginForm form;
    QSignalSpy spy(&form, &LoginForm::submitted);
    QSignalSpy problems(&form, &LoginForm::problemFound);
    form.setServer(server);
    form.submit();
    // Looked up without blocking: nothing settled within the call.
    QVERIFY(form.isFetching());
    QCOMPARE(spy.size() + problems.size(), 0);
    // Waits for whichever signal comes first. The long limit allows for a slow name server on the
    // unknown names.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size() + problems.size(), 1, 15000);
    QVERIFY(!form.isFetching());
    if (host.isEmpty()) {
        QCOMPARE(problems.at(0).at(0).toString(), problem);
        return;
    }
    const auto request = spy.at(0).at(0).value<LoginRequest>();
    QCOMPARE(request.serverAddress, host);
    QCOMPARE(int(request.port), 8181);
}

// A page address in the server field makes the form fetch that page and take its body as the
// server address. Two such lookups overlap here, and the test decides in which order they are
// answered.
void tst_LoginForm::pageAnswerAfterCancelSubmitsNothing()
{
    // A web server that answers only when told to, each page with its own address.
    QTcpServer web;
    // Port 0 lets the system pick a free port, which the page address below then reads back.
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    // The sockets belong to the server and may be deleted early; a QPointer then turns null
    // instead of dangling.
    QList<QPointer<QTcpSocket>> clients;
    connect(&web, &QTcpServer::newConnection, this, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (QTcpSocket *client = web.nextPendingConnection())
            clients << client;
    });
    // Sends a complete small HTTP answer. disconnectFromHost() closes only after the written bytes
    // have gone out, so the body is not cut off.
    auto answer = [](QTcpSocket *client, const QByteArray &address) {
        client->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(address.size())
                      + "\r\nConnection: close\r\n\r\n" + address);
        client->disconnectFromHost();
    };
    const QString page = QStringLiteral("http://127.0.0.1:%1/address.txt").arg(web.serverPort());
    LoginForm form;
    QSignalSpy spy(&form, &LoginForm::submitted);
    form.setServer(page);
    form.submit();
    QVERIFY(form.isFetching());
    form.submit(); // a second "Verbinden" while fetching starts nothing
    QTRY_COMPARE(clients.size(), 1);
    form.cancelLookup();
    QVERIFY(!form.isFetching());

    // A new lookup; the cancelled one is answered first and must not submit.
    form.submit();
    // The list follows the order of arrival: entry 0 is the cancelled lookup, entry 1 the new one.
    QTRY_COMPARE(clients.size(), 2);
    answer(clients.at(0), "10.0.0.5");
    // Waits until the old connection is closed or deleted, so the stale answer is out before the
    // valid one is sent.
    QTRY_VERIFY(!clients.at(0) || clients.at(0)->state() == QAbstractSocket::UnconnectedState);
    answer(clients.at(1), "10.0.0.6");
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<LoginRequest>().serverAddress, QStringLiteral("10.0.0.6"));
    QVERIFY(!form.isFetching());
}

// Models a password store that answers late: the read callback is kept and called by hand, once
// after the user has typed and once on an untouched form.
void tst_LoginForm::typedPasswordWinsOverTheLateStoredOne()
{
    std::function<void(std::optional<QString>)> answer;
    LoginForm::PasswordStore late;
    // Only keeps the callback. A second read replaces it, so "answer" belongs to the form that
    // asked last.
    late.read = [&answer](const QString &, std::function<void(std::optional<QString>)> done) {
        answer = std::move(done);
    };
    LoginForm form;
    form.setPasswordStore(late);
    QSettings settings(m_folder.filePath(QStringLiteral("a.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("UserData/Name"), QStringLiteral("Naan"));
    form.loadRemembered(settings);
    // Shows that loading asked the store; calling an empty std::function below would throw.
    QVERIFY(answer);
    form.setPassword(QStringLiteral("getippt"));
    // Created after setPassword(), so it counts just what the late answer causes.
    QSignalSpy changed(&form, &LoginForm::fieldsChanged);
    answer(QStringLiteral("alt"));
    QCOMPARE(form.password(), QStringLiteral("getippt"));
    QCOMPARE(changed.size(), 0);

    LoginForm untouched;
    untouched.setPasswordStore(late);
    untouched.loadRemembered(settings);
    // loadRemembered() emits fieldsChanged() itself, so the spy starts after it and sees the late
    // password alone.
    QSignalSpy shown(&untouched, &LoginForm::fieldsChanged);
    answer(QStringLiteral("alt"));
    QCOMPARE(untouched.password(), QStringLiteral("alt"));
    QCOMPARE(shown.size(), 1);
}

// Follows the fields through the ini file: one form stores them and is destroyed, then a second
// one reads them back.
void tst_LoginForm::remembersNameServerAndFlag()
{
    QSettings settings(m_folder.filePath(QStringLiteral("b.ini")), QSettings::IniFormat);
    QString written;
    {
        LoginForm form;
        LoginForm::PasswordStore passwords;
        // Records a password if one is written. The block ends the form's life before the check
        // below, so a write from its destructor would show as well.
        passwords.write = [&written](const QString &, const QString &password, std::function<void(bool)>) {
            written = password;
        };
        form.setPasswordStore(passwords);
        form.setName(QStringLiteral("Anna-Lena"));
        form.setPassword(QStringLiteral("geheim"));
        form.setServer(QStringLiteral("LOCALHOST"));
        form.setEncrypted(false);
        form.storeRemembered(settings);
    }
    // Name and server are stored in a changed spelling: "Anna-Lena" goes in as "Naan-Yran" and
    // comes back below as typed.
    QCOMPARE(settings.value(QStringLiteral("UserData/Name")).toString(), QStringLiteral("Naan-Yran"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Serv")).toString(), QStringLiteral("YBPNYUBFG"));
    QCOMPARE(settings.value(QStringLiteral("UserData/Encrypted")).toBool(), false);
    // The form was never told to save passwords, so this also checks that the box starts ticked.
    QCOMPARE(settings.value(QStringLiteral("UserData/SavePassword")).toBool(), true);
    QVERIFY(!settings.contains(QStringLiteral("UserData/Pass")));
    QCOMPARE(written, QString()); // closing the form writes no password
    LoginForm again;
    QSignalSpy shown(&again, &LoginForm::fieldsChanged);
    again.loadRemembered(settings);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(again.name(), QStringLiteral("Anna-Lena"));
    // The server field returns as it was typed; lowering it to "localhost" happens on submitting
    // only.
    QCOMPARE(again.server(), QStringLiteral("LOCALHOST"));
    QVERIFY(!again.encrypted());
    QCOMPARE(again.password(), QString()); // no password store: nothing read
    // Shown again after a login, the form forgets the password typed before.
    again.setPassword(QStringLiteral("getippt"));
    again.loadRemembered(settings);
    QCOMPARE(again.password(), QString());
}

namespace {

// A password store in memory that records what it is asked; `reading` or
// `writing` false answers as a missing or refusing secret service does.
struct MemoryStore
{
    QMap<QString, QString> kept;
    bool reading = true;
    bool writing = true;
    // Counts the requests, including refused writes and removals of entries that do not exist.
    int reads = 0, writes = 0, removes = 0;

    // The callbacks hold a pointer to this object, so it must outlive the forms using them. The
    // tests declare it before the forms for that reason.
    LoginForm::PasswordStore store()
    {
        LoginForm::PasswordStore s;
        s.read = [this](const QString &key, std::function<void(std::optional<QString>)> done) {
            ++reads;
            // An unknown key answers with an empty string, which means "nothing stored".
            // std::nullopt is kept for a store that failed, and the form treats the two
            // differently.
            done(reading ? std::optional<QString>(kept.value(key)) : std::nullopt);
        };
        // Answers within the call. A refused write leaves the map as it was and reports false.
        s.write = [this](const QString &key, const QString &password, std::function<void(bool)> done) {
            ++writes;
            if (writing)
                kept[key] = password;
            done(writing);
        };
        s.remove = [this](const QString &key) {
            ++removes;
            kept.remove(key);
        };
        return s;
    }
};

} // namespace

// Walks through a refused login, two accepted ones and an empty password, with one form and one
// store. No server is involved: the test calls passwordAccepted() in its place.
void tst_LoginForm::passwordOnlyAfterAcceptedLogin()
{
    MemoryStore memory;
    LoginForm form;
    form.setPasswordStore(memory.store());
    QSignalSpy notStored(&form, &LoginForm::passwordNotStored);
    form.setName(QStringLiteral("Anna"));
    form.setServer(QStringLiteral("10.0.0.5"));
    form.setPassword(QStringLiteral("falsch"));
    form.submit();
    // The server refused: no passwordAccepted(); a second try is then accepted.
    QCOMPARE(memory.writes, 0);
    form.setPassword(QStringLiteral("richtig"));
    form.submit();
    form.setPassword(QStringLiteral("getippt danach")); // after "Verbinden": not the one that logged in
    form.passwordAccepted();
    QCOMPARE(memory.kept, (QMap<QString, QString>{{QStringLiteral("Pass/Anna@10.0.0.5"), QStringLiteral("richtig")}}));

    // Another user on another server has an entry of their own.
    form.setName(QStringLiteral("Bernd"));
    // The key takes the normalised server, so "LocalHost:8181" ends up as "localhost:8181" with
    // its port.
    form.setServer(QStringLiteral("LocalHost:8181"));
    form.setPassword(QStringLiteral("b2"));
    form.submit();
    form.passwordAccepted();
    QCOMPARE(memory.kept.value(QStringLiteral("Pass/Bernd@localhost:8181")), QStringLiteral("b2"));
    QCOMPARE(memory.kept.value(QStringLiteral("Pass/Anna@10.0.0.5")), QStringLiteral("richtig"));

    // An empty field never deletes: nothing is written or removed.
    form.setName(QStringLiteral("Anna"));
    form.setServer(QStringLiteral("10.0.0.5"));
    form.setPassword(QString());
    form.submit();
    form.passwordAccepted();
    QSettings settings(m_folder.filePath(QStringLiteral("c.ini")), QSettings::IniFormat);
    form.storeRemembered(settings);
    // One write each for Anna and Bernd; the refused try and the empty password added none.
    QCOMPARE(memory.writes, 2);
    QCOMPARE(memory.removes, 0);
    QCOMPARE(memory.kept.value(QStringLiteral("Pass/Anna@10.0.0.5")), QStringLiteral("richtig"));
    // And it comes back for that user and server.
    LoginForm again;
    // Name and server come from the ini file, and together they give the key for reading the
    // password.
    again.setPasswordStore(memory.store());
    again.loadRemembered(settings);
    QCOMPARE(again.password(), QStringLiteral("richtig"));
    QCOMPARE(notStored.size(), 0);
}

void tst_LoginForm::uncheckedBoxRemovesThePassword()
{
    MemoryStore memory;
    // Filled directly, so the write counter still stands at zero for the check below.
    memory.kept[QStringLiteral("Pass/Anna@10.0.0.5")] = QStringLiteral("richtig");
    memory.kept[QStringLiteral("Pass/Bernd@10.0.0.5")] = QStringLiteral("b2");
    QSettings settings(m_folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    LoginForm form;
    form.setPasswordStore(memory.store());
    form.setName(QStringLiteral("Anna"));
    form.setServer(QStringLiteral("10.0.0.5"));
    // Puts name and server into the ini file first; without them the following load could not form
    // Anna's key.
    form.storeRemembered(settings);
    form.loadRemembered(settings);
    QVERIFY(form.savePassword());
    QCOMPARE(form.password(), QStringLiteral("richtig"));
    form.setSavePassword(false);
    form.submit();
    form.passwordAccepted(); // not remembered with the box off
    QCOMPARE(memory.writes, 0);
    form.storeRemembered(settings);
    // Anna's entry is gone, while Bernd's on the same server stays: removal concerns the form's
    // own key.
    QCOMPARE(memory.kept, (QMap<QString, QString>{{QStringLiteral("Pass/Bernd@10.0.0.5"), QStringLiteral("b2")}}));
    QCOMPARE(settings.value(QStringLiteral("UserData/SavePassword")).toBool(), false);
    // Off is remembered, and an unticked form does not even read the store.
    LoginForm again;
    again.setPasswordStore(memory.store());
    // The first form has already read the store, so the count is compared with this value instead
    // of zero.
    const int reads = memory.reads;
    again.loadRemembered(settings);
    QVERIFY(!again.savePassword());
    QCOMPARE(memory.reads, reads);
}

void tst_LoginForm::failedStoreIsSaidOnceAndNotAskedAgain_data()
{
    QTest::addColumn<bool>("failsOnRead");
    QTest::newRow("write refused (prompt cancelled)") << false;
    QTest::newRow("no service already on reading") << true;
}

// Repeats the login three times with a store that fails on reading or on writing, and expects a
// single message in total.
void tst_LoginForm::failedStoreIsSaidOnceAndNotAskedAgain()
{
    QFETCH(bool, failsOnRead);
    MemoryStore memory;
    memory.reading = !failsOnRead;
    memory.writing = false;
    QSettings settings(m_folder.filePath(QStringLiteral("e.ini")), QSettings::IniFormat);
    // Both data rows use the same file, so the values left by the first must go.
    settings.clear();
    settings.setValue(QStringLiteral("UserData/Name"), QStringLiteral("Naan"));
    settings.setValue(QStringLiteral("UserData/Serv"), QStringLiteral("10.0.0.5"));
    LoginForm form;
    form.setPasswordStore(memory.store());
    QSignalSpy notStored(&form, &LoginForm::passwordNotStored);
    form.loadRemembered(settings);
    QCOMPARE(memory.reads, 1);
    for (int login = 0; login < 3; ++login) {
        // In the refused-write row the store still counts as usable on the first pass, so this
        // reads a second time. After the refusal the later passes skip it.
        form.loadRemembered(settings);
        form.setPassword(QStringLiteral("geheim"));
        form.submit();
        form.passwordAccepted();
    }
    QCOMPARE(notStored.size(), 1);
    QCOMPARE(notStored.at(0).at(0).toString(), QStringLiteral("Passwort wird nicht gespeichert (kein Schlüsselbund)"));
    QVERIFY(form.isStoreUnavailable());
    // Asked at most once to keep it, and read no more once it failed.
    QCOMPARE(memory.writes, failsOnRead ? 0 : 1);
    // Refused write: one read before the loop and one in its first pass, then none. Failed read:
    // the first one is the last, and no write follows.
    QCOMPARE(memory.reads, failsOnRead ? 1 : 2);
    QCOMPARE(memory.kept, (QMap<QString, QString>{}));
    form.setSavePassword(false);
    form.storeRemembered(settings);
    // Unticking the box would normally remove the entry, but a store that has failed is not asked
    // for that either.
    QCOMPARE(memory.removes, 0);
}

// QTcpServer, lookups and the QTRY macros need an event loop, which the QCoreApplication created
// here provides without a display.
QTEST_GUILESS_MAIN(tst_LoginForm)
#include "tst_loginform.moc"
