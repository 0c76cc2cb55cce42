// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/serverfixture.h"

#include <QRegularExpression>
#include <QtTest>

// The server's side of the protocol, as the clients rely on it: for every message a
// client may send, what each kind of connection receives and which log line appears.
//
// The cast, the same in every row:
//   Anna  - logged in, administrator (the usual sender)
//   Bernd - logged in, the usual target
//   Carla - logged in, no administrator (an onlooker, or the sender without rights)
//   anon  - connected, not logged in: hears no broadcast, only answers to its own
//           requests
// Dora is registered but offline, so the anonymous connection can log in as her.
class tst_RouterContract : public QObject
{
    Q_OBJECT
private slots:
    void contract_data();
    void contract();
};

namespace {

// Anna alone has administrator rights. Dora's entry starts with an old CRC-32 password, which is
// why the first successful check of it adds two conversion lines to the log. Each row starts its
// own server, so a conversion in one row is not seen by the next.
const QList<TestUser> Users = {{QStringLiteral("Anna"), QStringLiteral("a1"), true},
                               {QStringLiteral("Bernd"), QStringLiteral("b2"), false},
                               {QStringLiteral("Carla"), QStringLiteral("c3"), false},
                               {QStringLiteral("Dora"), QStringLiteral("d4"), false}};

// Stands for "nothing received", "nobody disconnected" or "nothing logged", depending on the
// column it is put in.
const QStringList None;

} // namespace

// Each row is one message and its full effect. The lists are compared whole and in order, so an
// additional message to anybody fails the row just as a missing one does.
void tst_RouterContract::contract_data()
{
    // Must be one of the keys in the client map of contract(): Anna, Bernd, Carla or anon. Another
    // name would look up a null pointer there.
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("toAnna");
    QTest::addColumn<QStringList>("toBernd");
    QTest::addColumn<QStringList>("toCarla");
    QTest::addColumn<QStringList>("toAnon");
    QTest::addColumn<QStringList>("closed"); // connections the server ends
    QTest::addColumn<QStringList>("log");

    // login ---------------------------------------------------------------------
    QTest::newRow("login accepted")
        << "anon"
        << "login|Dora|d4" << QStringList{"userlst|Dora|true"} << QStringList{"userlst|Dora|true"}
        << QStringList{"userlst|Dora|true"}
        << QStringList{"login|accept", "userlst|Anna|true", "userlst|Bernd|true", "userlst|Carla|true",
                       "userlst|Dora|true"}
        << None
        << QStringList{"[Information] Dora hat sich mit einem veralteten CRC-32-Passwort angemeldet",
                       "[Information] Der Passwort-Eintrag von Dora wurde auf Argon2id umgestellt",
                       "[Server] Dora hat sich erfolgreich angemeldet"};
    // The client gets the same bare login|deny as for a wrong password; the reason appears in the
    // log alone.
    QTest::newRow("login unknown name")
        << "anon"
        << "login|Niemand|x" << None << None << None << QStringList{"login|deny"} << None
        << QStringList{"[Server] Niemand wurde die Anmeldung verweigert (Grund: bereits angemeldet)"};
    // No conversion lines here: the old entry is replaced only once the password has matched.
    QTest::newRow("login wrong password")
        << "anon"
        << "login|Dora|falsch" << None << None << None << QStringList{"login|deny"} << None
        << QStringList{"[Server] Dora wurde die Anmeldung verweigert (Grund: Falsches Passwort)"};
    // The password is checked before the connection's state. Dora's entry is therefore converted
    // although the login is then denied, and nobody hears a userlst for her.
    QTest::newRow("second login on a bound connection")
        << "Anna"
        << "login|Dora|d4" << QStringList{"login|deny"} << None << None << None << None
        << QStringList{"[Information] Dora hat sich mit einem veralteten CRC-32-Passwort angemeldet",
                       "[Information] Der Passwort-Eintrag von Dora wurde auf Argon2id umgestellt",
                       "[Server] Dora wurde die Anmeldung verweigert (Grund: Bereits angemeldet)"};
    // A login that is one field short is logged as malformed and gets no login|deny. It is
    // reported even though the sender is not logged in, unlike the other words sent by anon below.
    QTest::newRow("login without password field, password never logged")
        << "anon"
        << "login|Dora" << None << None << None << None << None << QStringList{"[FEHLER] Ungültiges Paket: login|Dora"};

    // relays ----------------------------------------------------------------------
    QTest::newRow("message") << "Anna"
                             << "message|{\\rtf1 Hallo}" << QStringList{"message|Anna|{\\rtf1 Hallo}|true"}
                             << QStringList{"message|Anna|{\\rtf1 Hallo}|true"}
                             << QStringList{"message|Anna|{\\rtf1 Hallo}|true"} << None << None
                             << QStringList{"[Server] Anna hat eine Nachricht an alle Benutzer gesendet"};
    // The last field is the sender's administrator flag: false for Carla, true for Anna in the row
    // above. The sender gets the broadcast as well.
    QTest::newRow("message from a user without rights")
        << "Carla"
        << "message|Hi" << QStringList{"message|Carla|Hi|false"} << QStringList{"message|Carla|Hi|false"}
        << QStringList{"message|Carla|Hi|false"} << None << None
        << QStringList{"[Server] Carla hat eine Nachricht an alle Benutzer gesendet"};
    // Surplus fields are dropped, not relayed: "mehr" reaches nobody and the message counts as
    // well-formed.
    QTest::newRow("message with extra fields")
        << "Carla"
        << "message|Hi|mehr" << QStringList{"message|Carla|Hi|false"} << QStringList{"message|Carla|Hi|false"}
        << QStringList{"message|Carla|Hi|false"} << None << None
        << QStringList{"[Server] Carla hat eine Nachricht an alle Benutzer gesendet"};
    // Without a login the message vanishes: no answer, no broadcast and no log line.
    QTest::newRow("message not logged in") << "anon"
                                           << "message|Hi" << None << None << None << None << None << None;
    QTest::newRow("message without text")
        << "Anna"
        << "message" << None << None << None << None << None << QStringList{"[FEHLER] Ungültiges Paket: message"};
    // The two ends get different words. Bernd receives privatemessage with the sender's name,
    // while Anna receives the copy privatemessageb with the target's name. Both carry Anna's flag,
    // since it always describes the sender.
    QTest::newRow("privatemessage") << "Anna"
                                    << "privatemessage|Bernd|psst" << QStringList{"privatemessageb|Bernd|psst|true"}
                                    << QStringList{"privatemessage|Anna|psst|true"} << None << None << None
                                    << QStringList{"[Server] Anna hat eine Nachricht an Bernd gesendet"};
    // The sender cannot tell that Dora is offline: the copy and the log line are the same as for a
    // delivered message.
    QTest::newRow("privatemessage to an offline user")
        << "Carla"
        << "privatemessage|Dora|psst" << None << None << QStringList{"privatemessageb|Dora|psst|false"} << None << None
        << QStringList{"[Server] Carla hat eine Nachricht an Dora gesendet"};
    // A name that is not registered makes the whole message count as malformed, and the sender
    // gets no copy.
    QTest::newRow("privatemessage to an unknown name")
        << "Anna"
        << "privatemessage|Niemand|psst" << None << None << None << None << None
        << QStringList{"[FEHLER] Ungültiges Paket: privatemessage|Niemand|psst"};
    // Names are compared with their case, so "bernd" is as unknown as "Niemand".
    QTest::newRow("privatemessage with the name in other case")
        << "Anna"
        << "privatemessage|bernd|psst" << None << None << None << None << None
        << QStringList{"[FEHLER] Ungültiges Paket: privatemessage|bernd|psst"};
    QTest::newRow("privatemessage without text") << "Anna"
                                                 << "privatemessage|Bernd" << None << None << None << None << None
                                                 << QStringList{"[FEHLER] Ungültiges Paket: privatemessage|Bernd"};
    QTest::newRow("privatemessage not logged in")
        << "anon"
        << "privatemessage|Bernd|psst" << None << None << None << None << None << None;
    // Works like privatemessage without a text: nudge goes to the target, the copy nudgeb to the
    // sender, and the flag is Carla's.
    QTest::newRow("nudge") << "Carla"
                           << "nudge|Bernd" << None << QStringList{"nudge|Carla|false"}
                           << QStringList{"nudgeb|Bernd|false"} << None << None
                           << QStringList{"[Server] Carla hat einen 'Nudge' an Bernd gesendet"};
    QTest::newRow("nudge unknown") << "Anna"
                                   << "nudge|Niemand" << None << None << None << None << None
                                   << QStringList{"[FEHLER] Ungültiges Paket: nudge|Niemand"};
    // Goes to all who are logged in and, unlike message, writes no log line.
    QTest::newRow("typing reaches the typist too")
        << "Anna"
        << "typing|true" << QStringList{"typing|Anna|true|true"} << QStringList{"typing|Anna|true|true"}
        << QStringList{"typing|Anna|true|true"} << None << None << None;
    // The server does not check for "true" or "false"; whatever stands in the field is passed on,
    // so a client has to cope with other values.
    QTest::newRow("typing passes the flag as it came")
        << "Carla"
        << "typing|vielleicht" << QStringList{"typing|Carla|vielleicht|false"}
        << QStringList{"typing|Carla|vielleicht|false"} << QStringList{"typing|Carla|vielleicht|false"} << None << None
        << None;
    QTest::newRow("typing not logged in") << "anon"
                                          << "typing|true" << None << None << None << None << None << None;
    QTest::newRow("file") << "Anna"
                          << "file|Bernd|bild.png|12,5 KB" << QStringList{"fileb|Bernd|bild.png|12,5 KB|true"}
                          << QStringList{"file|Anna|bild.png|12,5 KB|127.0.0.1|true"} << None << None << None
                          << QStringList{"[Server] Anna möchte Bernd eine Datei senden"};
    QTest::newRow("file without size") << "Anna"
                                       << "file|Bernd|bild.png" << None << None << None << None << None
                                       << QStringList{"[FEHLER] Ungültiges Paket: file|Bernd|bild.png"};
    // The answer to a file offer, with the roles turned round: Anna, who offered, gets Bernd's
    // address, and Bernd gets the copy without one. The flag is false because Bernd is now the
    // sender.
    QTest::newRow("acceptfile") << "Bernd"
                                << "acceptfile|Anna|true" << QStringList{"acceptfile|Bernd|true|127.0.0.1|false"}
                                << QStringList{"acceptfileb|Anna|true|false"} << None << None << None
                                << QStringList{"[Server] Bernd hat auf die Anfrage von Anna geantwortet"};
    // The answer is passed on as text, so a word other than "true" travels the same way and gives
    // the same log line.
    QTest::newRow("acceptfile already receiving")
        << "Bernd"
        << "acceptfile|Anna|alreadyreceiving" << QStringList{"acceptfile|Bernd|alreadyreceiving|127.0.0.1|false"}
        << QStringList{"acceptfileb|Anna|alreadyreceiving|false"} << None << None << None
        << QStringList{"[Server] Bernd hat auf die Anfrage von Anna geantwortet"};
    QTest::newRow("acceptfile unknown") << "Bernd"
                                        << "acceptfile|Niemand|true" << None << None << None << None << None
                                        << QStringList{"[FEHLER] Ungültiges Paket: acceptfile|Niemand|true"};
    // The token differs in each run, so contract() replaces it by <token> before comparing. It
    // does this in Carla's list alone, so a grant has to be tested with her as the sender.
    QTest::newRow("askvoice") << "Carla"
                              << "askvoice" << None << None << QStringList{"askvoice|true|<token>"} << None << None
                              << QStringList{"[Server] Carla hat den VoiceChat betreten."};
    QTest::newRow("askvoice not logged in") << "anon"
                                            << "askvoice" << None << None << None << None << None << None;

    // administrator commands ----------------------------------------------------------
    // The target hears its kick or ban before its connection closes.
    QTest::newRow("kick") << "Anna"
                          << "kick|Bernd" << QStringList{"kick|Anna|Bernd"} << QStringList{"kick|Anna|Bernd"}
                          << QStringList{"kick|Anna|Bernd"} << None << QStringList{"Bernd"}
                          << QStringList{"[Server] Anna hat Bernd gekicked"};
    // Nothing keeps administrators from kicking themselves. Anna still hears the broadcast before
    // her own connection ends.
    QTest::newRow("kick of oneself") << "Anna"
                                     << "kick|Anna" << QStringList{"kick|Anna|Anna"} << QStringList{"kick|Anna|Anna"}
                                     << QStringList{"kick|Anna|Anna"} << None << QStringList{"Anna"}
                                     << QStringList{"[Server] Anna hat Anna gekicked"};
    // A kick needs a connection to end, so a registered but offline target is treated like an
    // unknown name.
    QTest::newRow("kick of an offline user")
        << "Anna"
        << "kick|Dora" << None << None << None << None << None << QStringList{"[FEHLER] Ungültiges Paket: kick|Dora"};
    QTest::newRow("kick of an unknown name") << "Anna"
                                             << "kick|Niemand" << None << None << None << None << None
                                             << QStringList{"[FEHLER] Ungültiges Paket: kick|Niemand"};
    // Missing rights give neither an answer nor a log line.
    QTest::newRow("kick without rights") << "Carla"
                                         << "kick|Bernd" << None << None << None << None << None << None;
    // Rights are checked before the fields are counted. Carla's bare "kick" is dropped without a
    // word, while the same message from Anna in the next row is logged as malformed.
    QTest::newRow("kick without target, no rights") << "Carla"
                                                    << "kick" << None << None << None << None << None << None;
    QTest::newRow("kick without target") << "Anna"
                                         << "kick" << None << None << None << None << None
                                         << QStringList{"[FEHLER] Ungültiges Paket: kick"};
    QTest::newRow("kick not logged in") << "anon"
                                        << "kick|Bernd" << None << None << None << None << None << None;
    // Looks like a kick from outside. No kickvoice follows, because Bernd has no voice access in
    // this row.
    QTest::newRow("ban") << "Anna"
                         << "ban|Bernd" << QStringList{"ban|Anna|Bernd"} << QStringList{"ban|Anna|Bernd"}
                         << QStringList{"ban|Anna|Bernd"} << None << QStringList{"Bernd"}
                         << QStringList{"[Server] Anna hat einen Ban gegen Bernd ausgesprochen"};
    // A ban needs a target who is logged in, just as a kick does.
    QTest::newRow("ban of an offline user")
        << "Anna"
        << "ban|Dora" << None << None << None << None << None << QStringList{"[FEHLER] Ungültiges Paket: ban|Dora"};
    QTest::newRow("ban without rights") << "Carla"
                                        << "ban|Bernd" << None << None << None << None << None << None;
    QTest::newRow("makeadmin") << "Anna"
                               << "makeadmin|Bernd" << QStringList{"makeadmin|Anna|Bernd"}
                               << QStringList{"makeadmin|Anna|Bernd"} << QStringList{"makeadmin|Anna|Bernd"} << None
                               << None << QStringList{"[Server] Anna hat Bernd Administrator Rechte gegeben."};
    // Unlike kick and ban this works on an offline user, since it changes the account and needs no
    // connection. The broadcast goes out all the same.
    QTest::newRow("makeadmin of an offline user")
        << "Anna"
        << "makeadmin|Dora" << QStringList{"makeadmin|Anna|Dora"} << QStringList{"makeadmin|Anna|Dora"}
        << QStringList{"makeadmin|Anna|Dora"} << None << None
        << QStringList{"[Server] Anna hat Dora Administrator Rechte gegeben."};
    // The name is known and the rights are already there, so nothing changes, nothing is broadcast
    // and nothing is logged.
    QTest::newRow("makeadmin of an administrator") << "Anna"
                                                   << "makeadmin|Anna" << None << None << None << None << None << None;
    QTest::newRow("makeadmin of an unknown name") << "Anna"
                                                  << "makeadmin|Niemand" << None << None << None << None << None
                                                  << QStringList{"[FEHLER] Ungültiges Paket: makeadmin|Niemand"};
    // Carla names herself as the target; the sender's rights decide, so she cannot raise herself.
    QTest::newRow("makeadmin without rights") << "Carla"
                                              << "makeadmin|Carla" << None << None << None << None << None << None;
    QTest::newRow("giveupadmin") << "Anna"
                                 << "giveupadmin" << QStringList{"giveupadmin|Anna"} << QStringList{"giveupadmin|Anna"}
                                 << QStringList{"giveupadmin|Anna"} << None << None
                                 << QStringList{"[Server] Anna hat seine Administartor-Privilegien aufgegeben."};
    QTest::newRow("giveupadmin without rights") << "Carla"
                                                << "giveupadmin" << None << None << None << None << None << None;
    // A known user without voice access is no error: the command ends without a log line. An
    // unknown name, as in the next row, is reported.
    QTest::newRow("kickvoice of a user not in voice")
        << "Anna"
        << "kickvoice|Bernd" << None << None << None << None << None << None;
    QTest::newRow("kickvoice of an unknown name") << "Anna"
                                                  << "kickvoice|Niemand" << None << None << None << None << None
                                                  << QStringList{"[FEHLER] Ungültiges Paket: kickvoice|Niemand"};
    QTest::newRow("kickvoice without rights") << "Carla"
                                              << "kickvoice|Bernd" << None << None << None << None << None << None;
    // Rights that are already held are not taken up again, so no second broadcast goes out.
    QTest::newRow("loginadmin while an administrator")
        << "Anna"
        << "loginadmin|Anna" << None << None << None << None << None << None;
    // Carla's entry has no administrator rights to return to, and the refusal is as quiet as any
    // other lack of rights.
    QTest::newRow("loginadmin without fixed rights")
        << "Carla"
        << "loginadmin|Carla" << None << None << None << None << None << None;
    QTest::newRow("loginadmin not logged in") << "anon"
                                              << "loginadmin|Anna" << None << None << None << None << None << None;

    // the ban list (Dora is not banned; tst_bans covers lifting a ban) -------------------
    QTest::newRow("unban of a user not banned") << "Anna"
                                                << "unban|Dora" << None << None << None << None << None << None;
    // The name is looked up for unban too. A known user who is not banned passes without a line,
    // an unknown one is logged as malformed.
    QTest::newRow("unban of an unknown name") << "Anna"
                                              << "unban|Niemand" << None << None << None << None << None
                                              << QStringList{"[FEHLER] Ungültiges Paket: unban|Niemand"};
    QTest::newRow("unban without target")
        << "Anna"
        << "unban" << None << None << None << None << None << QStringList{"[FEHLER] Ungültiges Paket: unban"};
    // Dora is not banned either way, so this row shows only that Carla gets no answer and causes
    // no log line.
    QTest::newRow("unban without rights") << "Carla"
                                          << "unban|Dora" << None << None << None << None << None << None;
    QTest::newRow("unban not logged in") << "anon"
                                         << "unban|Dora" << None << None << None << None << None << None;
    // An empty ban list is still answered, with the bare word and no fields, so the client can
    // tell it from no reply. Only the asking administrator receives it.
    QTest::newRow("bans with none") << "Anna"
                                    << "bans" << QStringList{"bans"} << None << None << None << None << None;
    // The command takes no fields, and a surplus one does not make it malformed.
    QTest::newRow("bans with extra fields")
        << "Anna"
        << "bans|mehr" << QStringList{"bans"} << None << None << None << None << None;
    QTest::newRow("bans without rights") << "Carla"
                                         << "bans" << None << None << None << None << None << None;
    QTest::newRow("bans not logged in") << "anon"
                                        << "bans" << None << None << None << None << None << None;

    // words nobody handles --------------------------------------------------------------
    QTest::newRow("unknown word") << "Carla"
                                  << "hallo|welt" << None << None << None << None << None
                                  << QStringList{"[FEHLER] Ungültiges Paket: hallo|welt"};
    // Command words are compared with their case as well, so "Message" is an unknown word.
    QTest::newRow("word in other case") << "Anna"
                                        << "Message|Hi" << None << None << None << None << None
                                        << QStringList{"[FEHLER] Ungültiges Paket: Message|Hi"};
    // The bar in front makes the first field empty, so the command word is empty and "message" is
    // merely the second field. The log shows the text with its bar.
    QTest::newRow("leading bar after an empty last field") << "Anna"
                                                           << "|message|Hi" << None << None << None << None << None
                                                           << QStringList{"[FEHLER] Ungültiges Paket: |message|Hi"};
    // The login is checked before the word is looked up. The same text from Carla is logged, from
    // anon it is not.
    QTest::newRow("unknown word not logged in") << "anon"
                                                << "hallo|welt" << None << None << None << None << None << None;
}

// Runs one row: log in the cast, clear what that caused, send the one message, wait until its
// effects have arrived, then compare each client and the log.
void tst_RouterContract::contract()
{
    QFETCH(QString, sender);
    QFETCH(QString, message);
    QFETCH(QStringList, toAnna);
    QFETCH(QStringList, toBernd);
    QFETCH(QStringList, toCarla);
    QFETCH(QStringList, toAnon);
    QFETCH(QStringList, closed);
    QFETCH(QStringList, log);

    // A new server for each row, so rights, bans and converted passwords do not carry over and
    // rows can be added or moved freely.
    ServerFixture server(Users);
    QVERIFY(server.start());
    auto anna = server.login(QStringLiteral("Anna"), QStringLiteral("a1"));
    auto bernd = server.login(QStringLiteral("Bernd"), QStringLiteral("b2"));
    auto carla = server.login(QStringLiteral("Carla"), QStringLiteral("c3"));
    auto anon = server.connectClient();
    QVERIFY(anna && bernd && carla && anon);
    // Connects the names used in the sender and closed columns with the clients. The pointers are
    // borrowed; the objects stay owned by the variables above.
    const QMap<QString, TestClient *> clients = {{QStringLiteral("Anna"), anna.get()},
                                                 {QStringLiteral("Bernd"), bernd.get()},
                                                 {QStringLiteral("Carla"), carla.get()},
                                                 {QStringLiteral("anon"), anon.get()}};
    // The logins have sent userlst messages around. They must have arrived before take() empties
    // the lists, or they would be counted as effects of the row's message.
    QVERIFY(server.sync(clients.values()));
    for (TestClient *client : clients)
        client->take();
    server.newLogLines();

    QVERIFY(server.deliver(*clients.value(sender), message));

    // Clients expected to be cut off are waited for and left out of the sync, since they can no
    // longer take part in it. In the "kick" row that leaves Anna, Carla and anon.
    QList<TestClient *> open;
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        // The name is passed along so that a failure tells which connection stayed open.
        if (closed.contains(it.key()))
            QVERIFY2(it.value()->waitForDisconnect(), qPrintable(it.key()));
        else
            open << it.value();
    }
    // Needed above all for rows that expect silence: without waiting, an empty list could simply
    // mean that the message had not arrived yet.
    QVERIFY(server.sync(open));
    // take() also works for a client that has been cut off and returns what it heard before, such
    // as its own kick.
    QCOMPARE(anna->take(), toAnna);
    QCOMPARE(bernd->take(), toBernd);
    // A grant's token is random: 32 lower-case hex digits, shown here as <token>.
    const QStringList toCarlaReceived =
        carla->take().replaceInStrings(QRegularExpression(QStringLiteral("^askvoice\\|true\\|[0-9a-f]{32}$")),
                                       QStringLiteral("askvoice|true|<token>"));
    // A token of another length or with capital letters is not replaced by the pattern, so it
    // stays in the text and fails here.
    QCOMPARE(toCarlaReceived, toCarla);
    QCOMPARE(anon->take(), toAnon);
    // Compared last and in full, so rows with None also prove that the server logged nothing.
    QCOMPARE(server.newLogLines(), log);
}

// Makes a main() with a QCoreApplication, which supplies the event loop for the sockets without
// needing a display.
QTEST_GUILESS_MAIN(tst_RouterContract)
#include "tst_routercontract.moc"
