// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/chatsession.h"
#include "client/core/dispatcher.h"
#include "client/core/loginform.h"
#include "client/core/servertrust.h"
#include "client/core/settings.h"
#include "client/core/trustprompt.h"
#include "tests/support/serverfixture.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The client core reaching the real server core by every form of address the
// login field takes (names, IPv6, a port of its own), and the server serving and
// naming IPv6 clients as they are, on real sockets.
class tst_ConnectAnywhere : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so the rows of
    // connectsByEveryForm don't see each other's trust entries.
    void init();
    void connectsByEveryForm_data();
    void connectsByEveryForm();
    void ipv6ClientIsNamedByItsAddress();
    void ipv6FileOfferCarriesAReachableAddress();
};

namespace {

const QString Password = QStringLiteral("Apfel7");

// Answers the trust question with yes at once, before askTrust returns, and notes the server name
// it was asked about. A changed identity is declined, so a run that gets the warning instead of
// the first question receives no yes and leaves the list empty.
class YesTrust : public TrustPrompt
{
public:
    QStringList asked;
    void askTrust(const QString &server, const QString &, std::function<void(bool)> done) override
    {
        asked << server;
        done(true);
    }
    void warnChanged(const QString &, const QString &, const QString &, const QString &,
                     std::function<void(bool)> done) override
    {
        done(false);
    }
};

} // namespace

void tst_ConnectAnywhere::init()
{
    QSettings store = Settings::store();
    // connectsByEveryForm reads the first stored entry, which could belong to an earlier row if
    // the group were not cleared.
    store.remove(ServerTrust::settingsGroup());
}

void tst_ConnectAnywhere::connectsByEveryForm_data()
{
    QTest::addColumn<QString>("field");    // %1: the server's port
    QTest::addColumn<bool>("portInField"); // otherwise the session's own port is the server's
    QTest::addColumn<QString>("shown");    // the server as the trust question names it
    QTest::addColumn<QString>("peer");     // the client's address as the server sees it
    // The name is expected in lower case in the trust question. The row also needs a machine whose
    // own name leads to a connection coming from 127.0.0.1.
    const QString own = QHostInfo::localHostName().toLower();
    QTest::newRow("localhost with port") << "localhost:%1" << true << "localhost:%1"
                                         << "127.0.0.1";
    QTest::newRow("the machine's own name") << own + ":%1" << true << own + ":%1"
                                            << "127.0.0.1";
    // The blanks around the field are expected to be gone from the name shown.
    QTest::newRow("IPv4 with port") << " 127.0.0.1:%1 " << true << "127.0.0.1:%1"
                                    << "127.0.0.1";
    QTest::newRow("IPv6 in brackets with port") << "[::1]:%1" << true << "[::1]:%1"
                                                << "::1";
    // This field has no %1, so arg() leaves it as it is. The name shown still gains brackets and
    // the port: with port 50123, "::1" is shown as "[::1]:50123".
    QTest::newRow("IPv6 bare") << "::1" << false << "[::1]:%1"
                               << "::1";
}

void tst_ConnectAnywhere::connectsByEveryForm()
{
    QFETCH(QString, field);
    QFETCH(bool, portInField);
    QFETCH(QString, shown);
    QFETCH(QString, peer);
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    // The port is read after the start, which is why the rows carry %1 in place of a number.
    QVERIFY(server.start());
    server.core().setTimerIntervals(10, 0, 0, 0);
    const QString port = QString::number(server.port());

    LoginForm form;
    QSignalSpy submitted(&form, &LoginForm::submitted);
    form.setName(QStringLiteral("Anna"));
    form.setPassword(Password);
    form.setServer(field.arg(port));
    form.submit();
    // The request may come after submit() has returned, so the test waits for it and later hands
    // the captured LoginRequest to the session.
    QTRY_COMPARE_WITH_TIMEOUT(submitted.size(), 1, 15000);

    ChatSession session;
    Dispatcher dispatcher;
    YesTrust trust;
    session.setTrustPrompt(&trust);
    // A port in the field wins over the session's; a wrong one proves it.
    session.setPort(portInField ? 1 : server.port());
    // These two connections close the loop: text from the session goes to the dispatcher, and the
    // login answer it reads goes back to the session.
    connect(&session, &ChatSession::messageReceived, &dispatcher, &Dispatcher::dispatchServerMessage);
    connect(&dispatcher, &Dispatcher::loginAnswerReceived, &session, &ChatSession::handleLoginAnswer);
    session.connectTo(submitted.at(0).at(0).value<LoginRequest>());
    QTRY_COMPARE_WITH_TIMEOUT(session.socketState(), TextSocket::State::Connected, 10000);
    // The test makes this step itself once the socket is connected, then waits for the login to
    // finish.
    session.tickConnect();
    QTRY_VERIFY_WITH_TIMEOUT(session.isOnline(), 5000);
    QVERIFY(session.isEncrypted());
    QCOMPARE(session.serverPort(), server.port());
    // Comparing the whole list also fails when the question was asked twice or not at all.
    QCOMPARE(trust.asked, QStringList{shown.arg(port)});
    {
        QSettings store = Settings::store();
        // On an empty store value(0) gives a default entry, so the comparison fails instead of
        // reading out of range.
        QCOMPARE(ServerTrust::entries(store).value(0).server, shown.arg(port));
    }
    const qint32 slot = server.core().users().user(0).wscID;
    // The slot is used as a connection index next, so a negative one must stop the test here.
    QVERIFY(slot >= 0);
    QCOMPARE(server.core().connections().peerAddress(slot), peer);
}

void tst_ConnectAnywhere::ipv6ClientIsNamedByItsAddress()
{
    ServerFixture server({{QStringLiteral("Anna"), Password, false}});
    QVERIFY(server.start());
    server.core().router().loginGate().throttle().setDelays(50, 200);
    server.core().setTimerIntervals(10, 0, 0, 0);
    // The order of the two connects matters: the checks below expect the IPv6 client in slot 0 and
    // the IPv4 one in slot 1.
    auto guesser = server.connectClient(QHostAddress::LocalHostIPv6);
    QVERIFY(guesser);
    auto local = server.connectClient();
    QVERIFY(local);
    // IPv4 on the dual-stack socket is still plain IPv4, never "::ffff:127.0.0.1".
    QCOMPARE(server.core().connections().peerAddress(0), QStringLiteral("::1"));
    QCOMPARE(server.core().connections().peerAddress(1), QStringLiteral("127.0.0.1"));
    // Called for its side effect: the lines logged so far are taken, leaving the later call with
    // those of the guesses.
    server.newLogLines();
    // Runs one attempt more than MaxFailures; a limit of 3 would give four.
    for (int i = 0; i <= LoginThrottle::MaxFailures; ++i) {
        guesser->send(QStringLiteral("login|Anna|falsch"));
        QVERIFY(guesser->waitFor(QStringLiteral("login|deny")));
        // Empties the received messages so the next waitFor needs a fresh denial.
        guesser->take();
    }
    // The list has one element, so the notice must be logged exactly once over all attempts.
    QCOMPARE(server.newLogLines().filter(QStringLiteral("Zu viele")),
             QStringList{"[Server] Zu viele fehlgeschlagene Anmeldungen von ::1, weitere Versuche werden "
                         "verzögert beantwortet"});
}

void tst_ConnectAnywhere::ipv6FileOfferCarriesAReachableAddress()
{
    ServerFixture server(
        {{QStringLiteral("Anna"), Password, false}, {QStringLiteral("Bernd"), QStringLiteral("b2"), false}});
    QVERIFY(server.start());
    auto anna = server.connectClient(QHostAddress::LocalHostIPv6);
    QVERIFY(anna);
    QVERIFY(server.deliver(*anna, QStringLiteral("login|Anna|") + Password));
    QVERIFY(anna->waitFor(QStringLiteral("login|accept")));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(bernd);
    // Drops what arrived during the logins, so the waits below look at the file messages.
    bernd->take();
    anna->take();

    // The sender gives no address. The server puts the sender's name in place of the recipient's
    // and appends the address it sees and the administrator flag.
    QVERIFY(server.deliver(*anna, QStringLiteral("file|Bernd|Bericht.pdf|12 KB")));
    const QString offer = QStringLiteral("file|Anna|Bericht.pdf|12 KB|::1|false");
    QVERIFY(bernd->waitFor(offer));
    // The receiver's dispatcher reads the address whole, colons and all.
    Dispatcher dispatcher;
    QSignalSpy offers(&dispatcher, &Dispatcher::fileOfferReceived);
    dispatcher.dispatchServerMessage(offer);
    QCOMPARE(offers.size(), 1);
    const auto parsed = offers.at(0).at(0).value<FileOffer>();
    QCOMPARE(parsed.sender, QStringLiteral("Anna"));
    QCOMPARE(parsed.address, QStringLiteral("::1"));
    // The sender's file port listens on every address; the receiver reaches it there.
    QTcpServer senderPort;
    // Port 0 lets the system pick a free one, and Any listens on IPv6 as well as IPv4.
    QVERIFY(senderPort.listen(QHostAddress::Any, 0));
    QTcpSocket receiver;
    receiver.connectToHost(parsed.address, senderPort.serverPort());
    QVERIFY(receiver.waitForConnected(5000));
    QTRY_VERIFY(senderPort.hasPendingConnections());
    QCOMPARE(senderPort.nextPendingConnection()->peerAddress(), QHostAddress(QHostAddress::LocalHostIPv6));

    // The answer from the IPv4 side carries plain IPv4.
    QVERIFY(server.deliver(*bernd, QStringLiteral("acceptfile|Anna|1")));
    // The "1" is passed on unchanged, with Bernd's name, address and flag around it.
    QVERIFY(anna->waitFor(QStringLiteral("acceptfile|Bernd|1|127.0.0.1|false")));
}

int main(int argc, char *argv[])
{
    // The trusted fingerprints go to a settings folder of this run only.
    QTemporaryDir config;
    // Must be set before anything opens the settings. The folder is deleted when main returns.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication app(argc, argv);
    tst_ConnectAnywhere test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_connectanywhere.moc"
