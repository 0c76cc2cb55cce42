// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/commandsuggestions.h"
#include "client/core/composer.h"
#include "client/core/settings.h"
#include "client/core/typingformat.h"
#include "tests/support/recordingprompt.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// The prompts are compared letter by letter, so a change of wording in the composer has to be made
// here too.
const QString TooLarge = QStringLiteral("Die Nachricht darf maximal 200kb groß sein!");
const QString ToSelf = QStringLiteral("Sie können keine privaten Nachrichten an sich selbst senden!");
// Differs from the typed text in the rows that use it, so a result shows whether the composer sent
// this body or acted on the plain text.
const QString FakeRtf = QStringLiteral("{\\rtf1 x}");

}

Q_DECLARE_METATYPE(Composer::Outcome)
Q_DECLARE_METATYPE(MessagePrompt::Icon)

class tst_Composer : public QObject
{
    Q_OBJECT
private slots:
    void sending_data();
    void sending();
    void typingNotices();
    void typingTimerRunsOut();
    void refusedSendStopsTimerSilently();
    void privateSendLeavesTypingAlone();
    void suggestions_data();
    void suggestions();
    void typingFormatAndSettings();
};

// The plain text decides whether there is anything to send and whether it is a command; the rich
// text is the body that goes out. `selected` is the chosen user, `sent` the messages in order and
// `told` the prompts shown.
void tst_Composer::sending_data()
{
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("told");

    const int nothing = int(Composer::Outcome::Nothing);
    const int cleared = int(Composer::Outcome::Cleared);
    const int sent = int(Composer::Outcome::Sent);
    const QString typingFalse = QStringLiteral("typing|false");
    // Exactly the longest body allowed, and below it one character more.
    const QString limit(Composer::MaxBodyLength, u'r');
    const QString over(Composer::MaxBodyLength + 1, u'r');

    // The plain text decides: the rich text is never empty because of its frame, but nothing is
    // sent. The outcome is Cleared, not Nothing.
    QTest::newRow("empty") << false << ""
                           << "{\\rtf1 }"
                           << "bob" << cleared << QStringList{} << QStringList{};
    // Bars separate the fields on the wire and are removed from what is sent, so a text made of
    // bars alone counts as empty.
    QTest::newRow("only bars") << false << "|||"
                               << "{\\rtf1 |||}"
                               << "bob" << cleared << QStringList{} << QStringList{};
    // "typing|false" goes out before each public message, even when no "typing|true" came before,
    // as here.
    QTest::newRow("text") << false << "hallo"
                          << "{\\rtf1 hallo}"
                          << "bob" << sent << QStringList{typingFalse, "message|{\\rtf1 hallo}"} << QStringList{};
    // The body loses both of its bars: "{\rtf1 a|b|}" goes out as "{\rtf1 ab}".
    QTest::newRow("bars removed from the body")
        << false << "a|b"
        << "{\\rtf1 a|b|}"
        << "" << sent << QStringList{typingFalse, "message|{\\rtf1 ab}"} << QStringList{};
    QTest::newRow("204800 characters") << false << "x" << limit << "" << sent
                                       << QStringList{typingFalse, "message|" + limit} << QStringList{};
    QTest::newRow("204801 characters") << false << "x" << over << "" << nothing << QStringList{}
                                       << QStringList{TooLarge};
    // The length is taken after the bars are removed: 204802 characters with them, 204800 without,
    // so it is sent.
    QTest::newRow("204800 once the bars are gone")
        << false << "x" << limit + "||"
        << "" << sent << QStringList{typingFalse, "message|" + limit} << QStringList{};

    // In C++ source four backslashes are two typed ones. The command is read from the plain text,
    // the selected user becomes its argument and the rich text is not sent.
    QTest::newRow("kick") << false << "\\\\kick" << FakeRtf << "bob" << sent << QStringList{typingFalse, "kick|bob"}
                          << QStringList{};
    QTest::newRow("ban") << false << "\\\\ban" << FakeRtf << "bob" << sent << QStringList{typingFalse, "ban|bob"}
                         << QStringList{};
    QTest::newRow("makeadmin") << false << "\\\\makeadmin" << FakeRtf << "bob" << sent
                               << QStringList{typingFalse, "makeadmin|bob"} << QStringList{};
    // Takes no argument, so the selected user is ignored.
    QTest::newRow("giveupadmin") << false << "\\\\giveupadmin" << FakeRtf << "bob" << sent
                                 << QStringList{typingFalse, "giveupadmin"} << QStringList{};
    // The name comes from setOwnNameSource(), here "me", and not from the selection.
    QTest::newRow("loginadmin sends the own name") << false << "\\\\loginadmin" << FakeRtf << "bob" << sent
                                                   << QStringList{typingFalse, "loginadmin|me"} << QStringList{};
    QTest::newRow("kickvoice") << false << "\\\\kickvoice" << FakeRtf << "bob" << sent
                               << QStringList{typingFalse, "kickvoice|bob"} << QStringList{};
    // The command goes out with an empty name; the composer does not hold it back or prompt.
    QTest::newRow("kick with nobody selected")
        << false << "\\\\kick" << FakeRtf << "" << sent << QStringList{typingFalse, "kick|"} << QStringList{};
    // The text must match the command exactly. A trailing or leading blank, a capital or a single
    // backslash turns it into an ordinary message that everyone can read.
    QTest::newRow("kick with a trailing blank") << false << "\\\\kick " << FakeRtf << "bob" << sent
                                                << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};
    QTest::newRow("kick with a capital") << false << "\\\\Kick" << FakeRtf << "bob" << sent
                                         << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};
    QTest::newRow("kick with one backslash") << false << "\\kick" << FakeRtf << "bob" << sent
                                             << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};
    QTest::newRow("kick with a leading blank") << false << " \\\\kick" << FakeRtf << "bob" << sent
                                               << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};
    // The ban list: a banned user is offline, so the name is written after "\\unban".
    QTest::newRow("unban with a name") << false << "\\\\unban Jörg Maier" << FakeRtf << "bob" << sent
                                       << QStringList{typingFalse, "unban|Jörg Maier"} << QStringList{};
    QTest::newRow("unban without a name takes the selected one")
        << false << "\\\\unban" << FakeRtf << "bob" << sent << QStringList{typingFalse, "unban|bob"} << QStringList{};
    // After the blank nothing is left as a name, so this falls back to the selected user just like
    // the bare command.
    QTest::newRow("unban with a blank only takes the selected one")
        << false << "\\\\unban " << FakeRtf << "bob" << sent << QStringList{typingFalse, "unban|bob"} << QStringList{};
    // A bar in the name would split it into two fields, so "a|b" is sent as "ab".
    QTest::newRow("unban name loses its bars") << false << "\\\\unban a|b" << FakeRtf << "bob" << sent
                                               << QStringList{typingFalse, "unban|ab"} << QStringList{};
    // A name counts only after a blank; "unbanbob" is a different word and goes out as text.
    QTest::newRow("unban glued to the name is text") << false << "\\\\unbanbob" << FakeRtf << "bob" << sent
                                                     << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};
    QTest::newRow("unban with a capital is text") << false << "\\\\Unban bob" << FakeRtf << "bob" << sent
                                                  << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};
    QTest::newRow("bans") << false << "\\\\bans" << FakeRtf << "bob" << sent << QStringList{typingFalse, "bans"}
                          << QStringList{};
    QTest::newRow("bans with a trailing blank is text")
        << false << "\\\\bans " << FakeRtf << "bob" << sent << QStringList{typingFalse, "message|" + FakeRtf}
        << QStringList{};
    // Commands are compared before the bars are removed. The other way round, "ki|ck" would turn
    // into "kick" and throw somebody out.
    QTest::newRow("command with a bar is text") << false << "\\\\ki|ck" << FakeRtf << "bob" << sent
                                                << QStringList{typingFalse, "message|" + FakeRtf} << QStringList{};

    // A private message carries the recipient before the body and, unlike a public one, is not
    // preceded by "typing|false".
    QTest::newRow("private") << true << "hallo"
                             << "{\\rtf1 h|i}"
                             << "bob" << sent << QStringList{"privatemessage|bob|{\\rtf1 hi}"} << QStringList{};
    QTest::newRow("private empty") << true << "|"
                                   << "{\\rtf1 |}"
                                   << "bob" << cleared << QStringList{} << QStringList{};
    // With no recipient nothing is sent and no prompt appears. The outcome Nothing differs from
    // the Cleared of an empty text.
    QTest::newRow("private to nobody") << true << "hallo" << FakeRtf << "" << nothing << QStringList{} << QStringList{};
    QTest::newRow("private to oneself") << true << "hallo" << FakeRtf << "me" << nothing << QStringList{}
                                        << QStringList{ToSelf};
    // Names are compared with their case, so "Me" is somebody other than "me".
    QTest::newRow("private to oneself in other case is sent")
        << true << "hallo" << FakeRtf << "Me" << sent << QStringList{"privatemessage|Me|" + FakeRtf} << QStringList{};
    QTest::newRow("private too large") << true << "x" << over << "bob" << nothing << QStringList{}
                                       << QStringList{TooLarge};
    // Both reasons to refuse apply, but only one prompt may appear: the size is checked before the
    // recipient.
    QTest::newRow("private too large to oneself tells the size")
        << true << "x" << over << "me" << nothing << QStringList{} << QStringList{TooLarge};
    // Commands work only in the public box. A private text is sent as it stands, whatever it
    // begins with.
    QTest::newRow("command sent privately is text") << true << "\\\\kick" << FakeRtf << "bob" << sent
                                                    << QStringList{"privatemessage|bob|" + FakeRtf} << QStringList{};
    QTest::newRow("unban sent privately is text") << true << "\\\\unban bob" << FakeRtf << "bob" << sent
                                                  << QStringList{"privatemessage|bob|" + FakeRtf} << QStringList{};
}

void tst_Composer::sending()
{
    QFETCH(bool, isPrivate);
    QFETCH(QString, plain);
    QFETCH(QString, rtf);
    QFETCH(QString, selected);
    QFETCH(int, outcome);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, told);

    // `wire` and `prompt` are declared before the composer, which keeps references to them, so
    // they are destroyed after it.
    QStringList wire;
    RecordingPrompt prompt;
    Composer composer([&](const QString &m) { wire << m; }, &prompt);
    composer.setOwnNameSource([] { return QStringLiteral("me"); });
    const Composer::Outcome result =
        isPrivate ? composer.sendPrivate(plain, rtf, selected) : composer.send(plain, rtf, selected);
    QCOMPARE(int(result), outcome);
    QCOMPARE(wire, sent);
    QCOMPARE(prompt.texts(), told);
    // Of the two prompts only the one about writing to oneself carries the information icon; the
    // one about the size has none.
    for (const RecordingPrompt::Told &t : std::as_const(prompt.told))
        QCOMPARE(t.icon, t.text == ToSelf ? MessagePrompt::Icon::Information : MessagePrompt::Icon::None);
}

// Three characters give one "typing|true", for the notice marks the start of a burst and not each
// key. The timer ends the burst, and the next character starts a new one.
void tst_Composer::typingNotices()
{
    QStringList wire;
    // No text here is refused, so the composer needs no prompt.
    Composer composer([&](const QString &m) { wire << m; }, nullptr);
    composer.characterTyped();
    composer.characterTyped();
    composer.characterTyped();
    QCOMPARE(wire, QStringList{"typing|true"});
    QVERIFY(composer.typeTimerActive());
    // Called by hand in place of the timer running out; the real timer is left to
    // typingTimerRunsOut().
    composer.typeTimerFired();
    QCOMPARE(wire, (QStringList{"typing|true", "typing|false"}));
    QVERIFY(!composer.typeTimerActive());
    composer.characterTyped();
    QCOMPARE(wire.last(), QStringLiteral("typing|true"));
    // A public send ends the burst: "typing|false" right before the message.
    wire.clear();
    composer.send(QStringLiteral("hi"), FakeRtf, QString());
    QCOMPARE(wire, (QStringList{"typing|false", "message|" + FakeRtf}));
    QVERIFY(!composer.typeTimerActive());
}

void tst_Composer::typingTimerRunsOut()
{
    QStringList wire;
    Composer composer([&](const QString &m) { wire << m; }, nullptr);
    // Pins the real interval first, since the test then shortens it to 30 ms to keep the wait
    // brief.
    QCOMPARE(Composer::TypeIntervalMs, 1500);
    composer.setTypeInterval(30);
    composer.characterTyped();
    QCOMPARE(wire, QStringList{"typing|true"});
    QTRY_COMPARE_WITH_TIMEOUT(wire, (QStringList{"typing|true", "typing|false"}), 5000);
    QVERIFY(!composer.typeTimerActive());
}

// A refused message stops the timer without a "typing|false". The next character must still count
// as a new burst, so "typing|true" goes out a second time.
void tst_Composer::refusedSendStopsTimerSilently()
{
    QStringList wire;
    RecordingPrompt prompt;
    Composer composer([&](const QString &m) { wire << m; }, &prompt);
    composer.characterTyped();
    composer.send(QStringLiteral("x"), QString(Composer::MaxBodyLength + 1, u'r'), QString());
    QCOMPARE(wire, QStringList{"typing|true"});
    QVERIFY(!composer.typeTimerActive());
    composer.characterTyped();
    QCOMPARE(wire, (QStringList{"typing|true", "typing|true"}));
}

// A private message does not end the public burst: the timer keeps running, and "typing|false" is
// left for it to send later.
void tst_Composer::privateSendLeavesTypingAlone()
{
    QStringList wire;
    Composer composer([&](const QString &m) { wire << m; }, nullptr);
    composer.setOwnNameSource([] { return QStringLiteral("me"); });
    composer.characterTyped();
    composer.sendPrivate(QStringLiteral("hi"), FakeRtf, QStringLiteral("bob"));
    QCOMPARE(wire, (QStringList{"typing|true", "privatemessage|bob|" + FakeRtf}));
    QVERIFY(composer.typeTimerActive());
}

void tst_Composer::suggestions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("word");
    // With no letters yet every word fits, and the first of the sorted list is offered.
    QTest::newRow("two backslashes alone") << "\\\\" << true << "ban";
    // Both "kick" and "kickvoice" begin this way, and the earlier one wins. One letter more, as in
    // the next row, and only "kickvoice" is left.
    QTest::newRow("ki") << "\\\\ki" << true << "kick";
    QTest::newRow("kickv") << "\\\\kickv" << true << "kickvoice";
    QTest::newRow("g") << "\\\\g" << true << "giveupadmin";
    QTest::newRow("m") << "\\\\m" << true << "makeadmin";
    // A complete word hides the suggestion even though "kickvoice" goes on from it. The same holds
    // for "ban" and "bans".
    QTest::newRow("complete kick hides") << "\\\\kick" << false << "";
    QTest::newRow("complete ban hides") << "\\\\ban" << false << "";
    QTest::newRow("complete bans hides") << "\\\\bans" << false << "";
    QTest::newRow("u") << "\\\\u" << true << "unban";
    QTest::newRow("complete unban hides") << "\\\\unban" << false << "";
    QTest::newRow("unban and a name") << "\\\\unban Bernd" << false << "";
    QTest::newRow("capital matches nothing") << "\\\\Ki" << false << "";
    QTest::newRow("no word") << "\\\\x" << false << "";
    QTest::newRow("one backslash") << "\\" << false << "";
    QTest::newRow("plain text") << "hallo" << false << "";
    QTest::newRow("longer than a word") << "\\\\kickvoicer" << false << "";
}

void tst_Composer::suggestions()
{
    QFETCH(QString, text);
    QFETCH(bool, active);
    QFETCH(QString, word);
    // The order is part of the contract, because the first match is the one selected.
    QCOMPARE(CommandSuggestions::words(),
             (QStringList{"ban", "bans", "giveupadmin", "kick", "kickvoice", "loginadmin", "makeadmin", "unban"}));
    CommandSuggestions suggestions;
    suggestions.update(text);
    QCOMPARE(suggestions.active(), active);
    // `word` is looked at only while a suggestion is active; the other rows leave it empty.
    if (active) {
        QCOMPARE(suggestions.selectedWord(), word);
        // take() gives back the whole text for the input box, with the two backslashes in front,
        // and ends the suggestion.
        QCOMPARE(suggestions.take(), "\\\\" + word);
        QVERIFY(!suggestions.active());
    }
}

void tst_Composer::typingFormatAndSettings()
{
    Settings settings;
    const TypingFormat defaults = TypingFormat::fromSettings(settings);
    // The defaults exist twice, in Settings and in TypingFormat, and must agree; otherwise a fresh
    // start would show another font than an untouched format.
    QCOMPARE(defaults, TypingFormat());
    QCOMPARE(defaults.fontName, QStringLiteral("Arial"));
    QCOMPARE(defaults.fontSize, 10);

    TypingFormat format;
    format.fontName = QStringLiteral("Verdana");
    format.fontSize = 12;
    format.colour = 0x336699u; // red 0x99, green 0x66, blue 0x33
    format.italic = true;
    format.strikeThru = true;
    // Writes into the settings that held the defaults, so the bold and underline checks below also
    // show that flags which are off stay off.
    format.toSettings(settings);
    QCOMPARE(settings.fontName, QStringLiteral("Verdana"));
    QCOMPARE(settings.fontColour, 0x336699);
    QVERIFY(settings.fontItalic && settings.fontStrikeThru && !settings.fontBold && !settings.fontUnderline);
    // The way back must give an equal format, or the font would change each time the settings are
    // saved and loaded.
    QCOMPARE(TypingFormat::fromSettings(settings), format);

    const QTextCharFormat chars = format.toCharFormat();
    // The colour number keeps red in its lowest byte, while QColor takes red first. 0x336699 must
    // therefore become 99, 66, 33; passing the number on unchanged would swap red and blue.
    QCOMPARE(chars.foreground().color(), QColor(0x99, 0x66, 0x33));
    QCOMPARE(chars.fontFamilies().toStringList(), QStringList{"Verdana"});
    QCOMPARE(chars.fontPointSize(), 12.0);
    QCOMPARE(chars.fontWeight(), int(QFont::Normal));
    QVERIFY(chars.fontItalic() && chars.fontStrikeOut() && !chars.fontUnderline());
}

// ---- the input box ----

QTEST_MAIN(tst_Composer)
#include "tst_composer.moc"
