// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include "shared/wire.h"

#include "server/passworddigest.h"
#include "server/userfile.h"
#include "shared/clscrc.h"
#include "shared/cp1252.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <sys/socket.h>

// What anonymous and hostile clients can do to the server core on real sockets:
// stall it with password checks, guess passwords quickly, make it hold or log
// whatever they send.
class tst_HostileClients : public QObject
{
    Q_OBJECT
private slots:
    void wrongLoginsDoNotStallOthers();
    void laterMessagesWaitForTheLoginAnswer();
    void throttleDelaysOnlyTheGuessingAddress();
    void throttledLoginGoesWithItsConnection();
    void clientTextIsCutInTheLog();
    void strangersMayNotHoldMuch();
    void adminRightsComeBackByName();
    void legacyEntryUpgradedAtLogin();
    void legacyUpgradeWaitsForAnOpenAdd();
    void resetConnectionsWriteNothingToStderr();
    void nudgeFloodPassesOneASecond();
};

namespace {

const QList<TestUser> Users = {{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false}};

const QHostAddress Elsewhere(QStringLiteral("127.0.0.2"));

int countOf(const QStringList &messages, const QString &message)
{
    return int(messages.count(message));
}

// A text other than the password that a legacy entry accepts all the same. The
// digest is an affine function of the bits of four free bytes after a prefix, so
// they are solved for over GF(2); prefixes are tried until every byte of the
// result travels cleanly (no "|", nothing Windows-1252 leaves undefined).
std::optional<QString> forgeLegacyPassword(qint32 digest, const QString &name)
{
    const auto crcWith = [&](const QByteArray &head, quint32 free) {
        QByteArray bytes = head;
        for (int i = 0; i < 4; ++i)
            bytes += char((free >> (8 * i)) & 0xff);
        return quint32(*clsCRC::passwordDigest(Cp1252::decode(bytes), name));
    };
    for (int prefix = 0; prefix < 1000; ++prefix) {
        const QByteArray head = "f" + QByteArray::number(prefix);
        const quint32 base = crcWith(head, 0);
        // Columns: what flipping each free bit does; solve sum(columns) = target.
        quint32 column[32];
        quint32 combination[32]; // which free bits make up each reduced row
        for (int bit = 0; bit < 32; ++bit) {
            column[bit] = crcWith(head, 1u << bit) ^ base;
            combination[bit] = 1u << bit;
        }
        int rank = 0;
        quint32 pivotOf[32];
        for (int target = 31; target >= 0 && rank < 32; --target) {
            int found = -1;
            for (int i = rank; i < 32; ++i) {
                if (column[i] >> target & 1) {
                    found = i;
                    break;
                }
            }
            if (found < 0)
                continue;
            std::swap(column[rank], column[found]);
            std::swap(combination[rank], combination[found]);
            for (int i = 0; i < 32; ++i) {
                if (i != rank && (column[i] >> target & 1)) {
                    column[i] ^= column[rank];
                    combination[i] ^= combination[rank];
                }
            }
            pivotOf[rank++] = quint32(target);
        }
        if (rank < 32)
            continue;
        quint32 want = quint32(digest) ^ base;
        quint32 free = 0;
        for (int i = 0; i < 32; ++i) {
            if (want >> pivotOf[i] & 1)
                free ^= combination[i];
        }
        QByteArray bytes = head;
        bool clean = true;
        for (int i = 0; i < 4; ++i) {
            const uchar c = uchar((free >> (8 * i)) & 0xff);
            clean = clean && c >= 0x20 && c != '|' && c != 0x7f && c != 0x81 && c != 0x8d && c != 0x8f && c != 0x90
                    && c != 0x9d;
            bytes += char(c);
        }
        const QString forged = Cp1252::decode(bytes);
        if (clean && clsCRC::passwordDigest(forged, name) == digest)
            return forged;
    }
    return std::nullopt;
}

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

} // namespace

void tst_HostileClients::wrongLoginsDoNotStallOthers()
{
    // Argon2id entries: each wrong password costs a real check of tens of ms.
    ServerFixture server(Users, false);
    QVERIFY(server.start());
    server.core().router().loginGate().throttle().setDelays(0, 0); // every guess is checked at once
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    QVERIFY(bernd);
    server.core().setTimerIntervals(50, 0, 0, 0); // the receive timer as in the program

    constexpr int Guesses = 200;
    std::vector<std::unique_ptr<TestClient>> attackers;
    for (int i = 0; i < 4; ++i) {
        attackers.push_back(server.connectClient());
        QVERIFY(attackers.back());
    }
    QByteArray guesses;
    for (int i = 0; i < Guesses / 4; ++i)
        guesses += Wire::frame(QStringLiteral("login|Anna|falsch%1").arg(i));
    for (auto &attacker : attackers)
        attacker->sendRaw(guesses);

    // Bernd's private messages to himself keep their round trip while the checks run. Before,
    // each tick checked every guess that had arrived, seconds in one go.
    QStringList roundTrips; // in ms, for the failure message
    qint64 slowest = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        bernd->send(QStringLiteral("privatemessage|Bernd|ping"));
        QVERIFY(bernd->waitFor(QStringLiteral("privatemessageb|Bernd|ping|false")));
        slowest = std::max(slowest, clock.elapsed());
        roundTrips << QString::number(clock.elapsed());
        bernd->take();
    }
    QVERIFY2(slowest < 1000, qPrintable(roundTrips.join(u' ')));
    int answered = 0;
    for (auto &attacker : attackers)
        answered += countOf(attacker->messages(), QStringLiteral("login|deny"));
    QVERIFY2(answered < Guesses, "the guesses were all answered before the round trips were measured");

    // Every guess gets its "login|deny" in the end, and the right password still works.
    for (auto &attacker : attackers)
        QTRY_COMPARE_WITH_TIMEOUT(countOf(attacker->messages(), QStringLiteral("login|deny")), Guesses / 4, 120000);
    attackers.front()->take();
    attackers.front()->send(QStringLiteral("login|Anna|a1"));
    QVERIFY(attackers.front()->waitFor(QStringLiteral("login|accept")));
}

void tst_HostileClients::laterMessagesWaitForTheLoginAnswer()
{
    // Login, message and a second login in one write: the message is handled as
    // the user's, after the acceptance, and the second login waits its turn.
    ServerFixture server(Users, false);
    QVERIFY(server.start());
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    auto anna = server.connectClient();
    QVERIFY(bernd && anna);
    const int before = server.routed();
    anna->sendRaw("login|Anna|a1|||message|hallo|||login|Bernd|b2|||typing|true|||");
    QVERIFY(server.waitRouted(before + 4));
    QVERIFY(server.sync({anna.get(), bernd.get()}));
    QCOMPARE(anna->take(), (QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true",
                                        "message|Anna|hallo|true", "login|deny", "typing|Anna|true|true"}));
    QCOMPARE(bernd->take(), (QStringList{"userlst|Anna|true", "message|Anna|hallo|true", "typing|Anna|true|true"}));
    QCOMPARE(
        server.newLogLines().mid(5), // after the five start-up lines
        (QStringList{"[Server] Bernd hat sich erfolgreich angemeldet", "[Server] Anna hat sich erfolgreich angemeldet",
                     "[Server] Anna hat eine Nachricht an alle Benutzer gesendet",
                     "[Server] Bernd wurde die Anmeldung verweigert (Grund: Bereits angemeldet)"}));
}

void tst_HostileClients::throttleDelaysOnlyTheGuessingAddress()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    constexpr qint64 First = 400;
    server.core().router().loginGate().throttle().setDelays(First, 4 * First);
    server.core().setTimerIntervals(10, 0, 0, 0);
    auto guesser = server.connectClient(Elsewhere);
    QVERIFY(guesser);
    QCOMPARE(server.core().connections().peerAddress(0), QStringLiteral("127.0.0.2"));
    for (int i = 0; i < 5; ++i) {
        guesser->send(QStringLiteral("login|Anna|falsch"));
        QVERIFY(guesser->waitFor(QStringLiteral("login|deny")));
        guesser->take();
    }
    server.newLogLines();

    // The sixth guess waits; meanwhile Bernd logs in from another address at once.
    QElapsedTimer clock;
    clock.start();
    guesser->send(QStringLiteral("login|Anna|falsch"));
    auto bernd = server.connectClient();
    QVERIFY(bernd);
    bernd->send(QStringLiteral("login|Bernd|b2"));
    QVERIFY(bernd->waitFor(QStringLiteral("login|accept")));
    QVERIFY2(guesser->messages().isEmpty(), "the throttled guess was answered before the other login");
    QVERIFY(guesser->waitFor(QStringLiteral("login|deny")));
    QVERIFY2(clock.elapsed() >= First - 20, qPrintable(QString::number(clock.elapsed())));
    guesser->take();

    // The next one waits twice as long, and its answer is the usual one even for
    // the right password.
    clock.restart();
    guesser->send(QStringLiteral("login|Anna|a1"));
    QVERIFY(guesser->waitFor(QStringLiteral("login|accept")));
    QVERIFY2(clock.elapsed() >= 2 * First - 20, qPrintable(QString::number(clock.elapsed())));

    const QStringList lines = server.newLogLines();
    QCOMPARE(lines.filter(QStringLiteral("verzögert")),
             QStringList{"[Server] Zu viele fehlgeschlagene Anmeldungen von 127.0.0.2, weitere Versuche werden "
                         "verzögert beantwortet"});
}

void tst_HostileClients::throttledLoginGoesWithItsConnection()
{
    // A guesser that leaves while its attempt waits out a long delay must not leave
    // that attempt and the messages behind it to the server until the delay is over.
    ServerFixture server(Users);
    QVERIFY(server.start());
    server.core().router().loginGate().throttle().setDelays(60000, 60000);
    auto guesser = server.connectClient(Elsewhere);
    QVERIFY(guesser);
    for (int i = 0; i < LoginThrottle::MaxFailures; ++i)
        QVERIFY(server.deliver(*guesser, QStringLiteral("login|Anna|falsch")));
    QTRY_VERIFY_WITH_TIMEOUT(countOf(guesser->messages(), QStringLiteral("login|deny")) == LoginThrottle::MaxFailures,
                             5000);
    // deliver() waits for login answers, these two are routed without one.
    const int before = server.routed();
    guesser->send(QStringLiteral("login|Anna|falsch"));
    guesser->send(QStringLiteral("message|") + QString(4000, u'x'));
    QTRY_VERIFY_WITH_TIMEOUT((server.core().receiveTick(), server.routed() == before + 2), 5000);
    QCOMPARE(server.core().router().loginGate().pendingLogins(), 1);

    guesser->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(0), 5000);
    server.core().checkConnections();
    QCOMPARE(server.core().router().loginGate().pendingLogins(), 0);
    // The address's period goes on: its next attempt still waits.
    auto again = server.connectClient(Elsewhere);
    QVERIFY(again);
    again->send(QStringLiteral("login|Anna|a1"));
    QTRY_VERIFY_WITH_TIMEOUT((server.core().receiveTick(), server.routed() == before + 3), 5000);
    QCOMPARE(server.core().router().loginGate().pendingLogins(), 1);
}

void tst_HostileClients::clientTextIsCutInTheLog()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto stranger = server.connectClient();
    QVERIFY(anna && stranger);
    server.newLogLines();
    const QString name = QStringLiteral("N") + QString(4999, u'x');
    QVERIFY(server.deliver(*stranger, QStringLiteral("login|") + name + QStringLiteral("|geheim")));
    QVERIFY(server.deliver(*anna, QStringLiteral("hallo|") + QString(300, u'y')));
    QVERIFY(server.deliver(*anna, QStringLiteral("hallo|") + QString(194, u'y'))); // 200 in all: kept whole
    const QString cutName = name.left(200) + QStringLiteral("… (5000 Zeichen)");
    const QString cutPacket = QStringLiteral("hallo|") + QString(194, u'y') + QStringLiteral("… (306 Zeichen)");
    const QStringList expected{QStringLiteral("[Server] ") + cutName
                                   + QStringLiteral(" wurde die Anmeldung verweigert (Grund: bereits angemeldet)"),
                               QStringLiteral("[FEHLER] Ungültiges Paket: ") + cutPacket,
                               QStringLiteral("[FEHLER] Ungültiges Paket: hallo|") + QString(194, u'y')};
    QCOMPARE(server.newLogLines(), expected);

    // The file gets the same lines.
    server.core().endServer();
    const QString path = server.core().logFilePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = Cp1252::decode(file.readAll());
    QVERIFY(text.contains(cutName + QStringLiteral(" wurde die Anmeldung verweigert")));
    QVERIFY(text.contains(QStringLiteral("Ungültiges Paket: ") + cutPacket + QStringLiteral("\r\n")));
    QVERIFY(!text.contains(QString(201, u'x')));
}

void tst_HostileClients::strangersMayNotHoldMuch()
{
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto stranger = server.connectClient();
    QVERIFY(anna && stranger);
    const qint32 strangerSlot = server.core().connections().slotCount() - 1;
    server.newLogLines();

    // A user may keep a long message unfinished (up to 1 MiB) ...
    anna->sendRaw("message|" + QByteArray(100000, 'a'));
    // ... a stranger only as much as a login could ever take.
    stranger->sendRaw("login|" + QByteArray(ConnectionSlots::AnonymousReceiveLimit, 'n'));
    QVERIFY(stranger->waitForDisconnect());
    QCOMPARE(server.newLogLines(),
             QStringList{QStringLiteral("[FEHLER] Slot %1: mehr als 8 KiB vor der Anmeldung empfangen, "
                                        "Verbindung getrennt")
                             .arg(strangerSlot)});
    anna->sendRaw("|||");
    const int before = server.routed();
    QVERIFY(server.waitRouted(before + 1));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|") + QString(100000, u'a') + QStringLiteral("|true")));

    // Complete logins count as well, while they wait for their check: a stranger
    // cannot park an unbounded queue behind a login being checked either.
    auto queuer = server.connectClient();
    QVERIFY(queuer);
    const qint32 queuerSlot = server.core().connections().slotCount() - 1;
    server.newLogLines();
    const QByteArray login = "login|Anna|falsch|||";
    const int routedBefore = server.routed();
    int sent = 0;
    while (queuer->socket().state() == QAbstractSocket::ConnectedState && sent < 1000) {
        queuer->sendRaw(login.repeated(50));
        sent += 50;
        // Each batch is cut and routed before the next one leaves.
        QVERIFY(QTest::qWaitFor(
            [&] {
                server.core().receiveTick();
                return server.routed() - routedBefore >= sent || !server.core().connections().isConnected(queuerSlot);
            },
            5000));
    }
    QVERIFY(queuer->waitForDisconnect());
    QVERIFY2(sent * login.size() < 4 * ConnectionSlots::AnonymousReceiveLimit, qPrintable(QString::number(sent)));
    QCOMPARE(server.newLogLines().filter(QStringLiteral("FEHLER")),
             QStringList{QStringLiteral("[FEHLER] Slot %1: zu viele Nachrichten während der Anmeldeprüfung, "
                                        "Verbindung getrennt")
                             .arg(queuerSlot)});
}

void tst_HostileClients::adminRightsComeBackByName()
{
    ServerFixture server({{QStringLiteral("u0"), QStringLiteral("p0"), false},
                          {QStringLiteral("u1"), QStringLiteral("p1"), false},
                          {QStringLiteral("boss"), QStringLiteral("pb"), true}});
    QVERIFY(server.start());
    auto u1 = server.login(QStringLiteral("u1"), QStringLiteral("p1"));
    auto boss = server.login(QStringLiteral("boss"), QStringLiteral("pb"));
    QVERIFY(u1 && boss);
    // u0 leaves the file while the server runs: u1 now stands in the row boss had.
    server.core().administration().removeUser(0);
    QCOMPARE(server.core().administration().rows().at(1).name, QStringLiteral("boss"));
    QVERIFY(server.sync({u1.get(), boss.get()}));
    u1->take();
    boss->take();
    server.newLogLines();

    QVERIFY(server.deliver(*u1, QStringLiteral("loginadmin")));
    QVERIFY(server.deliver(*u1, QStringLiteral("kick|boss")));
    QVERIFY(server.sync({u1.get(), boss.get()}));
    QCOMPARE(u1->take(), QStringList{});
    QCOMPARE(boss->take(), QStringList{});
    QVERIFY(!server.core().users().user(1).admin);
    QCOMPARE(server.newLogLines(), QStringList{});

    // The administrator, moved up a row, gets the rights back after giving them up.
    QVERIFY(server.deliver(*boss, QStringLiteral("giveupadmin")));
    QVERIFY(server.deliver(*boss, QStringLiteral("loginadmin")));
    QVERIFY(server.sync({u1.get(), boss.get()}));
    QCOMPARE(u1->take(), (QStringList{"giveupadmin|boss", "loginadmin|boss"}));
    QVERIFY(server.core().users().user(2).admin);
}

void tst_HostileClients::legacyEntryUpgradedAtLogin()
{
    ServerFixture server(
        {{QStringLiteral("u0"), QStringLiteral("p0"), false}, {QStringLiteral("u1"), QStringLiteral("p1"), false}});
    QVERIFY(server.start());
    const QString legacy = server.core().users().user(0).password;
    const auto forged = forgeLegacyPassword(*PasswordDigest::legacyValue(legacy), QStringLiteral("u0"));
    QVERIFY(forged);
    QVERIFY(*forged != QLatin1String("p0"));
    QVERIFY(PasswordDigest::verify(legacy, *forged, QStringLiteral("u0"))); // what a legacy entry lets in
    QCOMPARE(server.tables().userList().cell(0, 1), QStringLiteral("CRC-32 (veraltet)"));

    // The real user logs in once: the entry becomes Argon2id of the same password.
    auto u0 = server.login(QStringLiteral("u0"), QStringLiteral("p0"));
    QVERIFY(u0);
    const QString upgraded = server.core().users().user(0).password;
    QVERIFY(PasswordDigest::isArgon2id(upgraded));
    QVERIFY(PasswordDigest::verify(upgraded, QStringLiteral("p0"), QStringLiteral("u0")));
    const auto entries = UserFile::read(server.folder());
    QVERIFY(entries && entries->size() == 2);
    QCOMPARE(entries->at(0).digest, upgraded);
    QCOMPARE(entries->at(0).admin, QStringLiteral("false"));
    QCOMPARE(entries->at(1).digest, server.core().users().user(1).password); // others untouched
    QVERIFY(!QFile::exists(UserFile::backupFilePath(server.folder())));
    QCOMPARE(server.tables().userList().cell(0, 1), QStringLiteral("Argon2id"));
    QCOMPARE(server.tables().userList().cell(1, 1), QStringLiteral("CRC-32 (veraltet)"));

    // The forged text no longer gets in, the real password still does.
    u0->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(0), 5000);
    server.core().checkConnections();
    server.newLogLines();
    auto forger = server.connectClient();
    QVERIFY(forger);
    QVERIFY(server.deliver(*forger, QStringLiteral("login|u0|") + *forged));
    QVERIFY(forger->waitFor(QStringLiteral("login|deny")));
    QCOMPARE(server.newLogLines(),
             QStringList{"[Server] u0 wurde die Anmeldung verweigert (Grund: Falsches Passwort)"});
    QVERIFY(server.login(QStringLiteral("u0"), QStringLiteral("p0")));
}

void tst_HostileClients::legacyUpgradeWaitsForAnOpenAdd()
{
    ServerFixture server({{QStringLiteral("u0"), QStringLiteral("p0"), false}});
    QVERIFY(server.start());
    const QString legacy = server.core().users().user(0).password;
    // The administrator is in the middle of "Benutzer hinzufügen": the add owns the backup.
    server.prompt().holdText = true;
    server.core().administration().addUser();
    QVERIFY(server.core().administration().isBusy() && server.prompt().heldText);
    auto u0 = server.login(QStringLiteral("u0"), QStringLiteral("p0"));
    QVERIFY(u0);
    QCOMPARE(UserFile::read(server.folder())->at(0).digest, legacy);
    server.prompt().heldText(std::nullopt); // the add is cancelled
    QVERIFY(!server.core().administration().isBusy());

    // The next login makes up for it.
    u0->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.core().connections().isConnected(0), 5000);
    server.core().checkConnections();
    QVERIFY(server.login(QStringLiteral("u0"), QStringLiteral("p0")));
    const QString upgraded = UserFile::read(server.folder())->at(0).digest;
    QVERIFY(PasswordDigest::isArgon2id(upgraded));
    QVERIFY(PasswordDigest::verify(upgraded, QStringLiteral("p0"), QStringLiteral("u0")));
    QCOMPARE(server.core().users().user(0).password, upgraded);
}

void tst_HostileClients::resetConnectionsWriteNothingToStderr()
{
    // Peers that reset their connection while the server still reads from them
    // or answers them; Qt's warnings are what the server would print.
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    QVERIFY(anna);
    server.core().setTimerIntervals(5, 0, 0, 0);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    for (int i = 0; i < 60; ++i) {
        auto client = server.connectClient();
        QVERIFY(client);
        client->sendRaw(i % 2 ? QByteArray("login|Anna|falsch|||login|Bernd|falsch|||")
                              : QByteArray("login|Zora|x|||"));
        if (i % 3 == 0)
            QTest::qWait(10); // some after the server has answered
        const linger reset{1, 0};
        setsockopt(int(client->socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        client->socket().abort();
        if (i % 3 == 1)
            QTest::qWait(2);
    }
    QVERIFY(server.sync({anna.get()}));
    QTest::qWait(100);
    server.core().checkConnections();
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
    QVERIFY(server.deliver(*anna, QStringLiteral("message|noch da")));
    QVERIFY(anna->waitFor(QStringLiteral("message|Anna|noch da|true")));
}

// 2000 nudges in one go reach their target as one; the rest is dropped with one
// log line, and after a second the next one passes again.
void tst_HostileClients::nudgeFloodPassesOneASecond()
{
    ServerFixture server({{QStringLiteral("Anna"), QStringLiteral("a1"), false},
                          {QStringLiteral("Bernd"), QStringLiteral("b2"), false},
                          {QStringLiteral("Carla"), QStringLiteral("c3"), false}});
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    auto carla = server.login(QStringLiteral("Carla"), QStringLiteral("c3"));
    QVERIFY(anna && bernd && carla);
    QVERIFY(server.sync({anna.get(), bernd.get(), carla.get()}));
    anna->take();
    bernd->take();
    carla->take();
    server.newLogLines();

    QByteArray flood;
    for (int i = 0; i < 2000; ++i)
        flood += Wire::frame(QStringLiteral("nudge|Bernd"));
    const int before = server.routed();
    anna->sendRaw(flood);
    QVERIFY(server.waitRouted(before + 2000, 20000));
    QVERIFY(server.deliver(*carla, QStringLiteral("nudge|Bernd"))); // another sender is not held back
    QVERIFY(server.sync({anna.get(), bernd.get(), carla.get()}));
    QCOMPARE(bernd->take(), (QStringList{"nudge|Anna|false", "nudge|Carla|false"}));
    QCOMPARE(anna->take(), QStringList{"nudgeb|Bernd|false"});
    const QStringList log = server.newLogLines();
    QCOMPARE(log.filter(QStringLiteral("'Nudge' an Bernd gesendet")).size(), 2);
    QCOMPARE(log.filter(QStringLiteral("verworfen")),
             QStringList{"[Server] Weitere 'Nudges' von Anna verworfen (höchstens einer pro Sekunde an denselben "
                         "Benutzer)"}); // once a minute, not 1999 lines

    // A second later the next one passes.
    QVERIFY(QTest::qWaitFor(
        [&] {
            server.deliver(*anna, QStringLiteral("nudge|Bernd"));
            return bernd->waitFor(QStringLiteral("nudge|Anna|false"), 200);
        },
        5000));
}

QTEST_GUILESS_MAIN(tst_HostileClients)
#include "tst_hostileclients.moc"
