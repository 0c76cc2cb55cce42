// SPDX-License-Identifier: GPL-3.0-or-later
// The alerts without windows or sound hardware: which file is played and whether the
// main window flashes, for every combination of the four options with the program
// in front and in the background.
#include "client/alerts/alerts.h"
#include "client/alerts/attention.h"
#include "client/alerts/soundoutput.h"
#include "tests/support/testwav.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Alerts is driven here through its two interfaces: RecordingOutput notes the file names it is
// told to play, and FakeAttention answers whether the program is in front and counts the flashes.
// Each test builds its own Alerts from a Settings, a folder filled by writeSounds() and fresh
// fakes, then compares what the fakes recorded. Two entries are exercised: playAlertSound() plays
// one chosen sound whatever the options say, while alertAfterMessage() weighs the options and the
// active state.
class RecordingOutput : public SoundOutput
{
public:
    // Keeps the file name without its folder, so that expected lists stay short; soundPaths()
    // checks the full path.
    void play(const QString &path) override { played << QFileInfo(path).fileName(); }
    QStringList played;
};

class FakeAttention : public Attention
{
public:
    bool isAppActive() const override { return active; }
    void flashMainWindow() override { ++flashes; }
    // In the background by default, where neither limit holds an alert back. Tests about the
    // limits set it to true.
    bool active = false;
    int flashes = 0;
};

// In the order of the selectors, 0 for file_voice.wav up to 3 for send.wav.
const QStringList AllSounds{QStringLiteral("file_voice.wav"), QStringLiteral("nudge.wav"), QStringLiteral("online.wav"),
                            QStringLiteral("send.wav")};

} // namespace

class tst_Alerts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void soundPaths_data();
    void soundPaths();
    void afterMessage_data();
    void afterMessage();
    void threeSoundsIgnoreTheOptions();
    void missingSendWavStillFlashes();
    void optionsCountFromTheNextMessage();

private:
    QString writeSounds(const QStringList &names);
    // Replaced before each test, which removes the old folder and its sounds. A file missing in
    // one test can therefore not be supplied by an earlier one.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_Alerts::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// Returns the program folder, not its Sounds subfolder, because Alerts adds that part itself. A
// failed write ends the program with qFatal, since QVERIFY returns without a value and so cannot
// be used in a function that gives a QString.
QString tst_Alerts::writeSounds(const QStringList &names)
{
    QDir().mkpath(m_folder->filePath(QStringLiteral("Sounds")));
    for (const QString &name : names)
        if (!TestWav::write(m_folder->filePath(QStringLiteral("Sounds/") + name)))
            qFatal("cannot write %s", qPrintable(name));
    return m_folder->path();
}

void tst_Alerts::soundPaths_data()
{
    // The tail is what must follow the program folder in the path; plays is both the expected
    // return value and whether the output is called.
    QTest::addColumn<int>("selector");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("plays");
    QTest::newRow("0 file offer") << 0 << QStringLiteral("/Sounds/file_voice.wav") << true;
    QTest::newRow("1 nudge") << 1 << QStringLiteral("/Sounds/nudge.wav") << true;
    QTest::newRow("2 online") << 2 << QStringLiteral("/Sounds/online.wav") << true;
    QTest::newRow("3 message") << 3 << QStringLiteral("/Sounds/send.wav") << true;
    // Any other number names the folder itself, which is no file.
    QTest::newRow("4") << 4 << QStringLiteral("/Sounds/") << false;
    // A number below the range is treated like one above it.
    QTest::newRow("-1") << -1 << QStringLiteral("/Sounds/") << false;
}

void tst_Alerts::soundPaths()
{
    QFETCH(int, selector);
    QFETCH(QString, tail);
    QFETCH(bool, plays);
    const QString folder = writeSounds(AllSounds);
    QCOMPARE(Alerts::soundPath(folder, selector), folder + tail);

    Settings settings;
    RecordingOutput output;
    FakeAttention attention;
    Alerts alerts(settings, folder, output, attention);
    QCOMPARE(alerts.playAlertSound(selector), plays);
    // For an unknown selector the output must not even be asked to play.
    QCOMPARE(output.played.size(), plays ? 1 : 0);
    // Ties the two halves together: the file handed to the output is the one that soundPath()
    // names.
    if (plays)
        QCOMPARE(folder + QStringLiteral("/Sounds/") + output.played.first(), folder + tail);
    // Playing a sound by its selector leaves the window alone, for a message sound too; the flash
    // belongs to alertAfterMessage().
    QCOMPARE(attention.flashes, 0);
}

void tst_Alerts::afterMessage_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("soundLimited");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("flashLimited");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<bool>("flashes");

    // Five inputs, then the two expected results. A sound plays when sound is on and not both
    // soundLimited and active are; flashes follows the same rule with its own two options. For
    // {true, true, true, false, true, false, true} the limited sound stays silent in front while
    // the unlimited flash still comes. The 32 rows are all combinations of the five inputs.
    struct Row
    {
        bool sound, soundLimited, flash, flashLimited, active, plays, flashes;
    };
    // Both limits hold their alert back while the program is active, and only then.
    const Row rows[] = {
        // sound limited flash limited active -> plays flashes
        {false, false, false, false, false, false, false}, {false, false, false, false, true, false, false},
        {false, false, false, true, false, false, false},  {false, false, false, true, true, false, false},
        {false, false, true, false, false, false, true},   {false, false, true, false, true, false, true},
        {false, false, true, true, false, false, true},    {false, false, true, true, true, false, false},
        {false, true, false, false, false, false, false},  {false, true, false, false, true, false, false},
        {false, true, false, true, false, false, false},   {false, true, false, true, true, false, false},
        {false, true, true, false, false, false, true},    {false, true, true, false, true, false, true},
        {false, true, true, true, false, false, true},     {false, true, true, true, true, false, false},
        {true, false, false, false, false, true, false},   {true, false, false, false, true, true, false},
        {true, false, false, true, false, true, false},    {true, false, false, true, true, true, false},
        {true, false, true, false, false, true, true},     {true, false, true, false, true, true, true},
        {true, false, true, true, false, true, true},      {true, false, true, true, true, true, false},
        {true, true, false, false, false, true, false},    {true, true, false, false, true, false, false},
        {true, true, false, true, false, true, false},     {true, true, false, true, true, false, false},
        {true, true, true, false, false, true, true},      {true, true, true, false, true, false, true},
        {true, true, true, true, false, true, true},       {true, true, true, true, true, false, false},
    };
    // Spells the options out in the row name, so that a failing combination can be read from the
    // test log and each row has a name of its own.
    auto on = [](bool b) { return b ? "on" : "off"; };
    for (const Row &r : rows)
        QTest::addRow("sound %s limited %s, flash %s limited %s, %s", on(r.sound), on(r.soundLimited), on(r.flash),
                      on(r.flashLimited), r.active ? "active" : "in the background")
            << r.sound << r.soundLimited << r.flash << r.flashLimited << r.active << r.plays << r.flashes;
}

void tst_Alerts::afterMessage()
{
    QFETCH(bool, sound);
    QFETCH(bool, soundLimited);
    QFETCH(bool, flash);
    QFETCH(bool, flashLimited);
    QFETCH(bool, active);
    QFETCH(bool, plays);
    QFETCH(bool, flashes);

    Settings settings;
    settings.sound = sound;
    settings.soundLimited = soundLimited;
    settings.flash = flash;
    settings.flashLimited = flashLimited;
    RecordingOutput output;
    FakeAttention attention;
    attention.active = active;
    Alerts alerts(settings, writeSounds(AllSounds), output, attention);
    alerts.alertAfterMessage();
    // Comparing the whole list also catches a second sound or a wrong file, not just a missing
    // one.
    QCOMPARE(output.played, plays ? QStringList{QStringLiteral("send.wav")} : QStringList());
    QCOMPARE(attention.flashes, flashes ? 1 : 0);
}

void tst_Alerts::threeSoundsIgnoreTheOptions()
{
    // Chosen so that a message causes nothing at all: both alerts are off, and the program is in
    // front with the sound limited.
    Settings settings;
    settings.sound = false;
    settings.soundLimited = true;
    settings.flash = false;
    RecordingOutput output;
    FakeAttention attention;
    attention.active = true;
    Alerts alerts(settings, writeSounds(AllSounds), output, attention);
    alerts.playAlertSound(Alerts::FileOfferSound);
    alerts.playAlertSound(Alerts::NudgeSound);
    alerts.playAlertSound(Alerts::OnlineSound);
    // Adds neither a sound nor a flash, so the list below ends with the three direct calls.
    alerts.alertAfterMessage();
    QCOMPARE(output.played, (QStringList{QStringLiteral("file_voice.wav"), QStringLiteral("nudge.wav"),
                                         QStringLiteral("online.wav")}));
    QCOMPARE(attention.flashes, 0);
}

void tst_Alerts::missingSendWavStillFlashes()
{
    Settings settings; // everything on
    RecordingOutput output;
    FakeAttention attention;
    // file_voice.wav is left out as well, which the last part of the test uses.
    Alerts alerts(settings, writeSounds({QStringLiteral("nudge.wav"), QStringLiteral("online.wav")}), output,
                  attention);
    alerts.alertAfterMessage();
    QCOMPARE(output.played, QStringList());
    // The sound and the flash are independent: failing to find the file must not end the alert
    // early.
    QCOMPARE(attention.flashes, 1);
    // The other files still play.
    QVERIFY(alerts.playAlertSound(Alerts::OnlineSound));
    QVERIFY(!alerts.playAlertSound(Alerts::FileOfferSound));
    // The failed file offer left no entry, so one name remains.
    QCOMPARE(output.played, QStringList{QStringLiteral("online.wav")});
}

void tst_Alerts::optionsCountFromTheNextMessage()
{
    Settings settings;
    settings.soundLimited = false;
    RecordingOutput output;
    FakeAttention attention;
    Alerts alerts(settings, writeSounds(AllSounds), output, attention);
    alerts.alertAfterMessage();
    // Changed after Alerts was built. The second message must see it, so Alerts has to read the
    // caller's Settings each time and not keep a copy.
    settings.sound = false; // as the options dialog's OK does
    settings.flash = false;
    alerts.alertAfterMessage();
    // Still the one sound and the one flash of the first message; the second added nothing.
    QCOMPARE(output.played, QStringList{QStringLiteral("send.wav")});
    QCOMPARE(attention.flashes, 1);
}

// A QCoreApplication is enough, because the fakes stand in for the window and the sound device.
QTEST_GUILESS_MAIN(tst_Alerts)
#include "tst_alerts.moc"
