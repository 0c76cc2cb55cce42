// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/dispatcher.h"
#include "client/core/messageprompt.h"
#include "client/transfer/acceptcountdown.h"
#include "client/transfer/fileoffers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Message boxes become log lines.
class LogPrompt : public MessagePrompt
{
public:
    // The log is borrowed, not owned, and must outlive the prompt. It is the test object's own
    // list, so boxes land in the same sequence as the logged signals.
    explicit LogPrompt(QStringList *log) : m_log(log) {}
    void tell(const QString &text, Icon icon) override
    {
        *m_log << QStringLiteral("box ") + (icon == Icon::Information ? "info: " : "plain: ") + text;
    }

private:
    QStringList *m_log;
};

}

// The offer negotiation, with every effect written as a log line in order: what is
// sent, shown, played and opened.
class tst_FileOffers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startChecks_data();
    void startChecks();
    void threeDroppedFilesOfferTheFirst();
    void offerAnswered_data();
    void offerAnswered();
    void answerFromSomebodyElseIsIgnored();
    void offerRegistered();
    void incomingOffer_data();
    void incomingOffer();
    void secondOfferWhileAskingIsRefused();
    void acceptedOfferOpensTheWindowWhenConfirmed();
    void confirmations_data();
    void confirmations();
    void refusingClearsBusyAndKeepsTheButtonPressed();
    void windowClosedReleasesTheButton();
    void goingOffline();
    void countdown();

private:
    // Counts lines that begin with "transfer " including the space. The line "end transfer" begins
    // differently and is not counted.
    int windowsOpened() const
    {
        return int(
            std::count_if(m_log.begin(), m_log.end(), [](const QString &l) { return l.startsWith(u"transfer "); }));
    }
    void receive(const QString &message);
    // The default content has five bytes, which is where the "5 Byte" in the expected offers comes
    // from.
    QString file(const QString &name, const QByteArray &content = "12345");

    // The single record of all effects. Most tests clear it after their preparation, so that a
    // comparison covers only the step under test.
    QStringList m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
    // FileOffers holds a plain pointer to the prompt, so the prompt is declared before it and
    // destroyed after it.
    std::unique_ptr<LogPrompt> m_prompt;
    std::unique_ptr<FileOffers> m_offers;
    std::unique_ptr<Dispatcher> m_dispatcher;
};

void tst_FileOffers::init()
{
    // Qt Test uses one object for all test functions, so lines of the previous one would still be
    // here.
    m_log.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompt = std::make_unique<LogPrompt>(&m_log);
    m_offers = std::make_unique<FileOffers>(m_prompt.get());
    // The name that startChecks() compares the selected entry with, to stop somebody from offering
    // a file to himself.
    m_offers->setOwnNameSource([] { return QStringLiteral("ich"); });
    m_offers->setServerAddressSource([] { return QStringLiteral("10.0.0.5"); });
    FileOffers *o = m_offers.get();
    m_dispatcher = std::make_unique<Dispatcher>();
    // The four messages of the negotiation. On the offering side they are the confirmation of the
    // own offer and the partner's answer; on the receiving side, the offer and the confirmation of
    // the own answer.
    connect(m_dispatcher.get(), &Dispatcher::fileOfferReceived, o, &FileOffers::handleFileOffer);
    connect(m_dispatcher.get(), &Dispatcher::fileOfferSent, o, &FileOffers::handleFileOfferSent);
    connect(m_dispatcher.get(), &Dispatcher::fileAnswerReceived, o, &FileOffers::handleFileAnswer);
    connect(m_dispatcher.get(), &Dispatcher::fileAnswerConfirmed, o, &FileOffers::handleFileAnswerConfirmed);
    // All objects live in one thread, so each signal writes its line before the emitting call
    // returns. The log therefore has the order of emission, and the tests can compare it without
    // running the event loop.
    connect(o, &FileOffers::sendData, this, [this](const QString &m) { m_log << QStringLiteral("send ") + m; });
    connect(o, &FileOffers::notice, this, [this](const QString &t) { m_log << QStringLiteral("notice ") + t; });
    connect(o, &FileOffers::alert, this, [this] { m_log << QStringLiteral("alert"); });
    connect(o, &FileOffers::offerSoundRequested, this, [this] { m_log << QStringLiteral("sound file_voice"); });
    connect(o, &FileOffers::sendFileButtonPressed, this,
            [this](bool p) { m_log << QStringLiteral("button ") + (p ? "pressed" : "released"); });
    // One question becomes three log lines, so the ready-made answers for both buttons are checked
    // along with the text.
    connect(o, &FileOffers::acceptRequested, this, [this](const AcceptQuestion &q) {
        m_log << QStringLiteral("ask ") + q.question << QStringLiteral("accept string ") + q.acceptString
              << QStringLiteral("deny string ") + q.denyString;
    });
    // The line reads role, partner, address, path. For a sender the path is the offered file, for
    // a receiver the folder chosen when accepting.
    connect(o, &FileOffers::transferRequested, this, [this](const TransferState &s) {
        m_log << QStringLiteral("transfer %1 %2 %3 %4")
                     .arg(s.isSender ? "sender" : "receiver", s.partner, s.partnerAddress, s.filePath);
    });
    connect(o, &FileOffers::transferEndRequested, this, [this] { m_log << QStringLiteral("end transfer"); });
    connect(o, &FileOffers::offerWithdrawn, this, [this] { m_log << QStringLiteral("withdrawn"); });
}

// Takes things down in the reverse order of init(): the source of the messages first, then their
// receiver, then the prompt it points to.
void tst_FileOffers::cleanup()
{
    m_dispatcher.reset();
    m_offers.reset();
    m_prompt.reset();
    m_dir.reset();
}

void tst_FileOffers::receive(const QString &message)
{
    // Through the dispatcher, as the program hands them over.
    m_dispatcher->dispatchServerMessage(message);
}

// The path is returned even when writing fails; a test then notices because the offer is refused
// as a missing file.
QString tst_FileOffers::file(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void tst_FileOffers::startChecks_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("path"); // "" = the file dialog was cancelled
    QTest::addColumn<bool>("asksForPath");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("busyAfter");

    // Without a selected entry beginOffer() returns false. The path "x" is a filler that is not
    // offered.
    QTest::newRow("no entry selected") << QString() << QStringLiteral("x") << false << QStringList() << false;
    QTest::newRow("own name") << QStringLiteral("ich") << QStringLiteral("x") << false
                              << QStringList{"box info: Sie können keine Dateien an sich selbst senden!"} << false;
    // Names are compared with case, so "Ich" is a different user from "ich" and gets the offer.
    QTest::newRow("own name in other case is somebody else") << QStringLiteral("Ich") << QStringLiteral("a.txt") << true
                                                             << QStringList{"send file|Ich|a.txt|5 Byte"} << true;
    QTest::newRow("dialog cancelled") << QStringLiteral("bob") << QStringLiteral("") << true << QStringList() << false;
    QTest::newRow("file missing") << QStringLiteral("bob") << QStringLiteral("fehlt.txt") << true
                                  << QStringList{"box info: Die angebene Datei existiert nicht!"} << false;
    // Several files picked: the dialog leaves the folder, which is no file.
    QTest::newRow("a folder") << QStringLiteral("bob") << QStringLiteral(".") << true
                              << QStringList{"box info: Die angebene Datei existiert nicht!"} << false;
    QTest::newRow("offered") << QStringLiteral("bob") << QStringLiteral("a.txt") << true
                             << QStringList{"send file|bob|a.txt|5 Byte"} << true;
    // The bar separates the fields of a message, so one in the file name would shift everything
    // after it. It is removed from the name that is sent, while the state keeps the real path
    // "a|b.txt" for opening the file.
    QTest::newRow("bar removed from the name") << QStringLiteral("bob") << QStringLiteral("a|b.txt") << true
                                               << QStringList{"send file|bob|ab.txt|5 Byte"} << true;
}

void tst_FileOffers::startChecks()
{
    QFETCH(QString, entry);
    QFETCH(QString, path);
    QFETCH(bool, asksForPath);
    QFETCH(QStringList, log);
    QFETCH(bool, busyAfter);

    // Stays empty for the cancelled dialog. Only "fehlt.txt" yields a path without a file, and "."
    // stands for the temporary folder itself.
    QString fullPath;
    if (path == u".")
        fullPath = m_dir->path();
    else if (!path.isEmpty())
        fullPath = path == u"fehlt.txt" ? m_dir->filePath(path) : file(path);
    // True means that the caller should now ask for a path. On false the check is over and
    // offerFile() must not follow.
    QCOMPARE(m_offers->beginOffer(entry), asksForPath);
    if (asksForPath) {
        // The client is already busy while the file dialog is open. A cancelled dialog or a
        // missing file therefore has to release it again, which busyAfter checks.
        QVERIFY(m_offers->state().busy);
        m_offers->offerFile(fullPath);
    }
    QCOMPARE(m_log, log);
    QCOMPARE(m_offers->state().busy, busyAfter);
    if (busyAfter) {
        QCOMPARE(m_offers->state().partner, entry);
        QCOMPARE(m_offers->state().filePath, fullPath);
    }
}

void tst_FileOffers::threeDroppedFilesOfferTheFirst()
{
    const QString a = file("a.txt");
    // A size of its own, so an offer for the second file could be told from the first by more than
    // the name.
    const QString b = file("b.txt", QByteArray(2000, 'x'));
    const QString c = file("c.txt");
    // A dropped file already has its path and goes straight to the offer. The first one makes the
    // client busy, so the next two each end in a box.
    for (const QString &path : {a, b, c})
        m_offers->offerDroppedFile(QStringLiteral("bob"), path);
    QCOMPARE(m_log,
             (QStringList{"send file|bob|a.txt|5 Byte", "box plain: Sie senden oder empfangen bereits eine Datei.",
                          "box plain: Sie senden oder empfangen bereits eine Datei."}));
    // The refused files must not overwrite the path, because the partner's answer will start
    // sending whatever is stored here.
    QCOMPARE(m_offers->state().filePath, a);
}

void tst_FileOffers::offerAnswered_data()
{
    QTest::addColumn<QString>("answer");
    // Qt Test builds the table before init() runs, so the temporary folder is not known yet. The
    // test function puts the real path in place of %1.
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("busyAfter");

    QTest::newRow("accepted") << QStringLiteral("acceptfile|bob|true|10.0.0.7|false")
                              << QStringList{"notice bob(10.0.0.7) hat die Dateitransferanfrage angenommen",
                                             "transfer sender bob 10.0.0.7 %1", "alert"}
                              << true;
    QTest::newRow("accepted by an administrator on the server's machine")
        << QStringLiteral("acceptfile|bob|true|127.0.0.1|true")
        << QStringList{"notice bob (Administrator)(10.0.0.5) hat die Dateitransferanfrage angenommen",
                       "transfer sender bob 10.0.0.5 %1", "alert"}
        << true;
    QTest::newRow("refused") << QStringLiteral("acceptfile|bob|false|10.0.0.7|false")
                             << QStringList{"notice bob(10.0.0.7) hat die Dateitransferanfrage abgelehnt", "alert"}
                             << false;
    // The last field is "TRUE" here. It does not count as "true", so the name gets no suffix.
    QTest::newRow("busy") << QStringLiteral("acceptfile|bob|alreadyreceiving|10.0.0.7|TRUE")
                          << QStringList{"notice bob(10.0.0.7) kann momentan keine Dateien empfangen, da er/sie "
                                         "bereits Dateien sendet/empfängt",
                                         "alert"}
                          << false;
    // An answer that is none of the known words changes nothing: there is no notice, and the offer
    // stays open and busy. Only the alert comes.
    QTest::newRow("unknown answer") << QStringLiteral("acceptfile|bob|vielleicht|10.0.0.7|false")
                                    << QStringList{"alert"} << true;
}

void tst_FileOffers::offerAnswered()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, log);
    QFETCH(bool, busyAfter);

    const QString path = file("a.txt");
    m_offers->offerDroppedFile(QStringLiteral("bob"), path);
    m_log.clear();
    receive(answer);
    // Changes the local copy that QFETCH made, not the table. Lines without a placeholder are left
    // out, because arg() would print a warning for them.
    for (QString &line : log) {
        if (line.contains(u"%1"))
            line = line.arg(path);
    }
    QCOMPARE(m_log, log);
    QCOMPARE(m_offers->state().busy, busyAfter);
}

void tst_FileOffers::answerFromSomebodyElseIsIgnored()
{
    // Without an offer of its own, and from anybody but the partner, an answer
    // neither starts sending nor frees the client.
    receive(QStringLiteral("acceptfile|eve|true|10.6.6.6|false"));
    // The log is cleared after the offer, so both answers from eve below have to leave it empty,
    // without even an alert.
    m_offers->offerDroppedFile(QStringLiteral("bob"), file("geheim.txt"));
    m_log.clear();
    receive(QStringLiteral("acceptfile|eve|true|10.6.6.6|false"));
    receive(QStringLiteral("acceptfile|eve|false|10.6.6.6|false"));
    QCOMPARE(m_log, QStringList());
    QVERIFY(m_offers->state().busy);
    receive(QStringLiteral("acceptfile|bob|true|10.0.0.7|false"));
    // A second "true" opens nothing more.
    receive(QStringLiteral("acceptfile|bob|true|10.0.0.7|false"));
    // Covers all answers of this test: the ones from eve opened nothing, and of the two from bob
    // only the first did.
    QCOMPARE(windowsOpened(), 1);
}

void tst_FileOffers::offerRegistered()
{
    // No offer is made before, so the notice is built from the fields of this message alone.
    receive(QStringLiteral("fileb|bob|a.txt|5 Byte|false"));
    QCOMPARE(m_log, (QStringList{"notice Sie haben eine Anfrage an den Benutzer bob gesendet, die Datei 'a.txt' (5 "
                                 "Byte) anzunehmen",
                                 "alert"}));
}

void tst_FileOffers::incomingOffer_data()
{
    QTest::addColumn<QString>("offer");
    // Two columns are needed because the notice puts the address directly behind the name and the
    // question puts a space between them.
    QTest::addColumn<QString>("shown"); // sender, suffix and address as the notice writes them
    QTest::addColumn<QString>("asked"); // the same in the question
    QTest::addColumn<QString>("address");

    QTest::newRow("user") << QStringLiteral("file|bob|bild.png|1,5 KB|10.0.0.7|false")
                          << QStringLiteral("bob(10.0.0.7)") << QStringLiteral("bob (10.0.0.7)")
                          << QStringLiteral("10.0.0.7");
    QTest::newRow("administrator") << QStringLiteral("file|bob|bild.png|1,5 KB|10.0.0.7|true")
                                   << QStringLiteral("bob (Administrator)(10.0.0.7)")
                                   << QStringLiteral("bob (Administrator) (10.0.0.7)") << QStringLiteral("10.0.0.7");
    QTest::newRow("only the exact true") << QStringLiteral("file|bob|bild.png|1,5 KB|10.0.0.7|True")
                                         << QStringLiteral("bob(10.0.0.7)") << QStringLiteral("bob (10.0.0.7)")
                                         << QStringLiteral("10.0.0.7");
    QTest::newRow("sender on the server's machine")
        << QStringLiteral("file|bob|bild.png|1,5 KB|127.0.0.1|false") << QStringLiteral("bob(10.0.0.5)")
        << QStringLiteral("bob (10.0.0.5)") << QStringLiteral("10.0.0.5");
    // The colons of an IPv6 address do no harm, because the fields are split at the bars.
    QTest::newRow("IPv6 sender") << QStringLiteral("file|bob|bild.png|1,5 KB|fd00::7|false")
                                 << QStringLiteral("bob(fd00::7)") << QStringLiteral("bob (fd00::7)")
                                 << QStringLiteral("fd00::7");
    // "::1" is the IPv6 loopback address and is replaced in the same way as 127.0.0.1.
    QTest::newRow("IPv6 sender on the server's machine")
        << QStringLiteral("file|bob|bild.png|1,5 KB|::1|false") << QStringLiteral("bob(10.0.0.5)")
        << QStringLiteral("bob (10.0.0.5)") << QStringLiteral("10.0.0.5");
    QTest::newRow("other loopback address stays")
        << QStringLiteral("file|bob|bild.png|1,5 KB|127.0.0.2|false") << QStringLiteral("bob(127.0.0.2)")
        << QStringLiteral("bob (127.0.0.2)") << QStringLiteral("127.0.0.2");
}

void tst_FileOffers::incomingOffer()
{
    QFETCH(QString, offer);
    QFETCH(QString, shown);
    QFETCH(QString, asked);
    QFETCH(QString, address);

    receive(offer);
    // The order counts as well: the button and the sound come before the notice, then the question
    // with its two answers, and the alert last.
    QCOMPARE(m_log, (QStringList{"button pressed", "sound file_voice",
                                 "notice " + shown + " wartet darauf, dass Sie die Datei 'bild.png' (1,5 KB) annehmen.",
                                 "ask Möchten Sie die Datei 'bild.png' (1,5 KB) von " + asked + " annehmen?",
                                 "accept string acceptfile|bob|true", "deny string acceptfile|bob|false", "alert"}));
    // The state is filled while the question is still open. That is why a second offer arriving
    // now can be refused.
    QVERIFY(m_offers->state().busy);
    QCOMPARE(m_offers->state().partner, QStringLiteral("bob"));
    // The stored address is the replaced one, since the transfer will later use it to reach the
    // partner.
    QCOMPARE(m_offers->state().partnerAddress, address);
    QVERIFY(!m_offers->state().isSender);
}

void tst_FileOffers::secondOfferWhileAskingIsRefused()
{
    receive(QStringLiteral("file|bob|a.txt|5 Byte|10.0.0.7|false"));
    m_log.clear();
    receive(QStringLiteral("file|carl|b.txt|5 Byte|10.0.0.8|false"));
    // The second offer is refused without a question, a sound or a notice. Only the automatic
    // answer goes out, followed by the alert.
    QCOMPARE(m_log, (QStringList{"send acceptfile|carl|alreadyreceiving", "alert"}));
    // If the second offer overwrote the partner or the address, accepting the question still on
    // the screen would connect to the wrong client.
    QCOMPARE(m_offers->state().partner, QStringLiteral("bob"));
    QCOMPARE(m_offers->state().partnerAddress, QStringLiteral("10.0.0.7"));
    // The dialog still answers the first offer.
    m_log.clear();
    m_offers->acceptOffer(QStringLiteral("/home/ich/Empfangen"));
    QCOMPARE(m_log, QStringList{"send acceptfile|bob|true"});
}

void tst_FileOffers::acceptedOfferOpensTheWindowWhenConfirmed()
{
    receive(QStringLiteral("file|bob|a.txt|5 Byte|10.0.0.7|false"));
    m_log.clear();
    m_offers->acceptOffer(QStringLiteral("/home/ich/Empfangen"));
    // Accepting only sends the answer. The transfer window waits until the server confirms it with
    // "acceptfileb".
    QCOMPARE(m_log, QStringList{"send acceptfile|bob|true"});
    QVERIFY(m_offers->state().busy);
    // The dialog is gone: nothing more to answer.
    m_offers->denyOffer();
    // Still only the answer from before: once accepted, the offer cannot be refused any more.
    QCOMPARE(m_log.size(), 1);
    receive(QStringLiteral("acceptfileb|bob|true|false"));
    // mid(1) skips the answer that was already checked, so the comparison begins with the effects
    // of the confirmation.
    QCOMPARE(m_log.mid(1), (QStringList{"notice Sie haben dem Dateitransfer mit bob zugestimmt",
                                        "transfer receiver bob 10.0.0.7 /home/ich/Empfangen", "alert"}));
    // Only once.
    receive(QStringLiteral("acceptfileb|bob|true|false"));
    QCOMPARE(windowsOpened(), 1);
}

void tst_FileOffers::confirmations_data()
{
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("refused") << QStringLiteral("acceptfileb|bob|false|false")
                             << QStringList{"notice Sie haben den Dateintransfer mit bob abgelehnt", "alert"};
    // The confirmation names carl, whose offer was turned away. The notice leaves the name out and
    // only gives the reason.
    QTest::newRow("refused automatically")
        << QStringLiteral("acceptfileb|carl|alreadyreceiving|false")
        << QStringList{"notice Ein Dateitransfer wurde automatisch abgelehnt, da Sie bereits eine Datei empfangen",
                       "alert"};
    // Without an accepted offer there is no address or folder to open a window with, so this
    // message has no effect at all. The unknown answer below at least raises the alert.
    QTest::newRow("true without an accepted offer") << QStringLiteral("acceptfileb|bob|true|false") << QStringList();
    QTest::newRow("unknown answer") << QStringLiteral("acceptfileb|bob|egal|false") << QStringList{"alert"};
}

void tst_FileOffers::confirmations()
{
    QFETCH(QString, confirmation);
    QFETCH(QStringList, log);
    receive(confirmation);
    QCOMPARE(m_log, log);
}

void tst_FileOffers::refusingClearsBusyAndKeepsTheButtonPressed()
{
    receive(QStringLiteral("file|bob|a.txt|5 Byte|10.0.0.7|false"));
    m_log.clear();
    m_offers->denyOffer();
    // There is no "button released" line: refusing frees the client but leaves the button as the
    // incoming offer set it.
    QCOMPARE(m_log, QStringList{"send acceptfile|bob|false"});
    QVERIFY(!m_offers->state().busy);
    // The offer is gone after the refusal, so accepting it now must not send a second,
    // contradicting answer.
    m_offers->acceptOffer(QStringLiteral("/x"));
    QCOMPARE(m_log.size(), 1);
}

void tst_FileOffers::windowClosedReleasesTheButton()
{
    m_offers->offerDroppedFile(QStringLiteral("bob"), file("a.txt"));
    receive(QStringLiteral("acceptfile|bob|true|10.0.0.7|false"));
    // The test plays the part of the window here and reports its opening and closing itself.
    m_offers->transferWindowOpened();
    QVERIFY(m_offers->state().windowOpen);
    m_log.clear();
    m_offers->transferWindowClosed();
    QCOMPARE(m_log, QStringList{"button released"});
    QVERIFY(!m_offers->state().busy);
    QVERIFY(!m_offers->state().windowOpen);
    // The client is really free again, so a new offer to the same partner gets as far as the file
    // dialog.
    QVERIFY(m_offers->beginOffer(QStringLiteral("bob")));
}

void tst_FileOffers::goingOffline()
{
    // Asking: the dialog has nothing left to answer.
    receive(QStringLiteral("file|bob|a.txt|5 Byte|10.0.0.7|false"));
    m_log.clear();
    m_offers->goOffline();
    // Only the dialog is told to go. No refusal is sent, as there is no connection left to carry
    // it.
    QCOMPARE(m_log, QStringList{"withdrawn"});
    QVERIFY(!m_offers->state().busy);

    // Waiting for an answer: free again, and a late answer opens nothing.
    m_offers->offerDroppedFile(QStringLiteral("bob"), file("a.txt"));
    m_offers->goOffline();
    QVERIFY(!m_offers->state().busy);
    m_log.clear();
    receive(QStringLiteral("acceptfile|bob|true|10.0.0.7|false"));
    // The offer was forgotten with the connection, so the answer is treated like one that nobody
    // waited for.
    QCOMPARE(m_log, QStringList());

    // A running transfer ends; a new offer may begin while its window says goodbye.
    m_offers->offerDroppedFile(QStringLiteral("bob"), file("a.txt"));
    receive(QStringLiteral("acceptfile|bob|true|10.0.0.7|false"));
    m_offers->transferWindowOpened();
    m_log.clear();
    m_offers->goOffline();
    // The window is only asked to end. It reports its closing later, but the client is free from
    // this moment on.
    QCOMPARE(m_log, QStringList{"end transfer"});
    QVERIFY(!m_offers->state().busy);
    QVERIFY(m_offers->beginOffer(QStringLiteral("carl")));
    // This late report belongs to the old transfer with bob. It must not clear the state, which by
    // now describes the new offer to carl.
    m_offers->transferWindowClosed();
    QVERIFY(m_offers->state().busy);
    QCOMPARE(m_offers->state().partner, QStringLiteral("carl"));
}

void tst_FileOffers::countdown()
{
    AcceptCountdown countdown;
    QSignalSpy captions(&countdown, &AcceptCountdown::denyCaptionChanged);
    QSignalSpy expired(&countdown, &AcceptCountdown::expired);
    QCOMPARE(countdown.denyCaption(), QStringLiteral("Ablehnen (60)"));
    // Calls the ticks by hand instead of waiting a minute. 59 of them take the caption from 60
    // down to 1, one short of the end.
    for (int i = 0; i < 59; ++i)
        countdown.tick();
    QCOMPARE(captions.first().first().toString(), QStringLiteral("Ablehnen (59)"));
    QCOMPARE(captions.last().first().toString(), QStringLiteral("Ablehnen (1)"));
    QCOMPARE(expired.size(), 0);
    // Starting does not reset the count, so the next tick leads to 0 and not to 59. It also sets
    // the timer running, which lets the check below show that the expiry stops it.
    countdown.start();
    countdown.tick();
    QCOMPARE(countdown.denyCaption(), QStringLiteral("Ablehnen (0)"));
    QCOMPARE(expired.size(), 1);
    QVERIFY(!countdown.isRunning());
    // A tick after the end changes nothing: expired is not emitted again, and the caption does not
    // go below 0.
    countdown.tick();
    QCOMPARE(expired.size(), 1);
    // One change for each value from 59 down to 0, which makes 60. The tick after the expiry added
    // none.
    QCOMPARE(captions.size(), 60);

    // The real timer ticks once a second.
    AcceptCountdown running;
    QSignalSpy first(&running, &AcceptCountdown::denyCaptionChanged);
    running.start();
    // Returns as soon as the first change arrives. The three seconds only leave room for a slow
    // machine.
    QVERIFY(first.wait(3000));
    QCOMPARE(first.first().first().toString(), QStringLiteral("Ablehnen (59)"));
}

// No window is needed, because boxes, questions and transfer windows are all log lines here. The
// event loop serves the real timer in countdown().
QTEST_GUILESS_MAIN(tst_FileOffers)
#include "tst_fileoffers.moc"
