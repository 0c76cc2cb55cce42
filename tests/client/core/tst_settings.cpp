// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Checks how Settings reads and writes QSettings stores: defaults, the text form of flags and
// numbers, and the store the program itself uses. Apart from the program store test, the tests
// share one ini file in a temporary folder that lives as long as the test object. Tests that fill
// that file clear it first, and they open it in inner blocks so that the store's destructor writes
// its changes out before the next one is opened. Order matters for emptyStoreGivesDefaults: it
// reads the shared file without clearing it, so it has to run ahead of the tests that fill it.
class tst_Settings : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once before the others, then the remaining slots in the order declared
    // here.
    void initTestCase();
    void programStoreIsZwatterZwatter();
    void emptyStoreGivesDefaults();
    void flagsAreTrueOnlyForExactTrue_data();
    void flagsAreTrueOnlyForExactTrue();
    void roundTripAndTextForms();
    void capitalTrueIsWrittenBackAsFalse();
    void badNumberReadsAsDefault();

private:
    // Sits directly in the temporary folder, apart from the program store under config/, so the
    // two never mix.
    QString storePath() const { return m_dir.filePath(QStringLiteral("Zwatter.conf")); }
    QTemporaryDir m_dir;
};

void tst_Settings::initTestCase()
{
    // The program's own store lands in this run's folder, not the user's.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
}

// Uses the forms of writeAll() and readAll() without an argument, which choose the store
// themselves, and then finds the file by its path.
void tst_Settings::programStoreIsZwatterZwatter()
{
    Settings s;
    s.flash = false;
    s.fontName = QStringLiteral("Tahoma");
    s.writeAll();
    // For its native format on Unix, Qt builds the path from organisation and application name, so
    // this one path pins both as "Zwatter".
    const QString file = m_dir.filePath(QStringLiteral("config/Zwatter/Zwatter.conf"));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Options/Flash")).toString(), QStringLiteral("false"));
    QCOMPARE(raw.value(QStringLiteral("Font/Name")).toString(), QStringLiteral("Tahoma"));
    // Sound was not changed before writing, so it comes back as its default, true.
    const Settings r = Settings::readAll();
    QCOMPARE(r.flash, false);
    QCOMPARE(r.fontName, QStringLiteral("Tahoma"));
    QCOMPARE(r.sound, true);
}

// With no key present, every field checked here must fall back to its own default: the option
// flags to true, the font styles to false.
void tst_Settings::emptyStoreGivesDefaults()
{
    QSettings store(storePath(), QSettings::IniFormat);
    const Settings s = Settings::readAll(store);
    QVERIFY(s.sound && s.soundLimited && s.flash && s.flashLimited && s.saveHistory && s.autoReconnect);
    QCOMPARE(s.filePath, QString());
    QCOMPARE(s.fontName, QStringLiteral("Arial"));
    QCOMPARE(s.fontSize, 10);
    QCOMPARE(s.fontColour, 0);
    QVERIFY(!s.fontBold && !s.fontItalic && !s.fontUnderline && !s.fontStrikeThru);
    QCOMPARE(s.voiceTrigger, 10);
    QCOMPARE(s.voiceRecVol, 0);
    QCOMPARE(s.voiceSoundVol, 0);
    QCOMPARE(s.voiceQuality, 80);
}

void tst_Settings::flagsAreTrueOnlyForExactTrue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("capital True") << "True" << false;
    QTest::newRow("TRUE") << "TRUE" << false;
    QTest::newRow("one") << "1" << false;
    // An empty value is not a missing key: the key exists, so Sound reads as false here and not as
    // its default true.
    QTest::newRow("empty") << "" << false;
}

// Mixes flags of both defaults on purpose. Sound, SaveHistory and AutoReconnect default to true
// and Bold to false, so a reader that fell back to the default for some text would be caught in
// one row or another.
void tst_Settings::flagsAreTrueOnlyForExactTrue()
{
    QFETCH(QString, stored);
    QFETCH(bool, expected);
    {
        QSettings store(storePath(), QSettings::IniFormat);
        // All rows reuse the same file, so the previous row's values have to go first.
        store.clear();
        store.setValue(QStringLiteral("Options/Sound"), stored);
        store.setValue(QStringLiteral("Font/Bold"), stored);
        store.setValue(QStringLiteral("Options/SaveHistory"), stored);
        store.setValue(QStringLiteral("Options/AutoReconnect"), stored);
    }
    QSettings store(storePath(), QSettings::IniFormat);
    const Settings s = Settings::readAll(store);
    QCOMPARE(s.sound, expected);
    QCOMPARE(s.fontBold, expected);
    QCOMPARE(s.saveHistory, expected);
    QCOMPARE(s.autoReconnect, expected);
}

void tst_Settings::roundTripAndTextForms()
{
    // Most values differ from their defaults, so a key that is lost on the way shows up as a wrong
    // value. Flash, soundLimited and voiceSoundVol stay at theirs.
    Settings s;
    s.sound = false;
    s.flashLimited = false;
    s.filePath = QStringLiteral("/tmp/Empfangene Dateien");
    s.saveHistory = false;
    s.autoReconnect = false;
    s.fontBold = true;
    s.fontColour = 0x0000FF; // red
    s.fontName = QStringLiteral("Verdana");
    s.fontSize = 12;
    s.voiceTrigger = 55;
    s.voiceRecVol = -2500;
    s.voiceQuality = 1;
    {
        QSettings store(storePath(), QSettings::IniFormat);
        store.clear();
        s.writeAll(store);
    }
    {
        QSettings raw(storePath(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Options/Sound")).toString(), QStringLiteral("false"));
        QCOMPARE(raw.value(QStringLiteral("Options/Flash")).toString(), QStringLiteral("true"));
        // Colours are stored as decimal text with red in the low byte: 0x0000FF becomes "255".
        QCOMPARE(raw.value(QStringLiteral("Font/Color")).toString(), QStringLiteral("255"));
        QCOMPARE(raw.value(QStringLiteral("Voice/RecVol")).toString(), QStringLiteral("-2500"));
        QCOMPARE(raw.value(QStringLiteral("Options/DesktopNotifications")).toString(), QStringLiteral("true"));
        QCOMPARE(raw.value(QStringLiteral("Options/AutoReconnect")).toString(), QStringLiteral("false"));
        // The store was cleared before writing, so this counts exactly what writeAll() puts there,
        // defaults included. Adding or dropping a setting changes the number.
        QCOMPARE(raw.allKeys().size(), 19);
    }
    QSettings store(storePath(), QSettings::IniFormat);
    const Settings r = Settings::readAll(store);
    QCOMPARE(r.sound, false);
    QCOMPARE(r.soundLimited, true);
    QCOMPARE(r.flashLimited, false);
    QCOMPARE(r.filePath, s.filePath);
    QCOMPARE(r.saveHistory, false);
    QCOMPARE(r.fontBold, true);
    QCOMPARE(r.fontColour, 0x0000FF);
    QCOMPARE(r.fontName, QStringLiteral("Verdana"));
    QCOMPARE(r.fontSize, 12);
    QCOMPARE(r.voiceTrigger, 55);
    QCOMPARE(r.voiceRecVol, -2500);
    QCOMPARE(r.voiceSoundVol, 0);
    QCOMPARE(r.voiceQuality, 1);
}

// One pass of reading and writing replaces the stored text: "True" reads as false and so goes back
// as "false".
void tst_Settings::capitalTrueIsWrittenBackAsFalse()
{
    {
        QSettings store(storePath(), QSettings::IniFormat);
        store.clear();
        store.setValue(QStringLiteral("Options/Sound"), QStringLiteral("True"));
    }
    {
        QSettings store(storePath(), QSettings::IniFormat);
        // readAll() returns a finished Settings value before writeAll() starts, so the same store
        // can serve as source and target.
        Settings::readAll(store).writeAll(store);
    }
    QSettings raw(storePath(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Options/Sound")).toString(), QStringLiteral("false"));
}

// "zwölf" is no number, so the size falls back to 10; "000" does parse and gives colour 0.
void tst_Settings::badNumberReadsAsDefault()
{
    {
        QSettings store(storePath(), QSettings::IniFormat);
        store.clear();
        store.setValue(QStringLiteral("Font/Size"), QStringLiteral("zwölf"));
        store.setValue(QStringLiteral("Font/Color"), QStringLiteral("000"));
    }
    QSettings store(storePath(), QSettings::IniFormat);
    const Settings s = Settings::readAll(store);
    QCOMPARE(s.fontSize, 10);
    QCOMPARE(s.fontColour, 0);
}

// Needs no display, as settings involve no fonts or windows. The moc file is included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
