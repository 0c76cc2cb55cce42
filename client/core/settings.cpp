// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/settings.h"

#include <QSettings>

namespace {

// The fallback is turned into text first, so an absent key passes through the same comparison as a
// stored one. It helps only when the key is absent: "Sound" stored as "1" reads as false although
// its default is true.
bool readFlag(QSettings &store, const char *key, bool fallback)
{
    // Case-sensitive on purpose: a hand-edited "True" reads as false.
    return store.value(QLatin1String(key), fallback ? QStringLiteral("true") : QStringLiteral("false")).toString()
           == QLatin1String("true");
}

// An absent key gives an empty text, which fails to parse just as "12pt" or a number beyond 32
// bits does, and each of them ends at the fallback. The range is not checked here: "Size" stored
// as " 12 " reads as 12, and "-5" as -5.
qint32 readNumber(QSettings &store, const char *key, qint32 fallback)
{
    bool ok = false;
    const qint32 value = store.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok ? value : fallback; // not a decimal integer: the default
}

// The fallback replaces only an absent key. A font name stored as an empty text comes back empty,
// not as Arial.
QString readText(QSettings &store, const char *key, const QString &fallback)
{
    return store.value(QLatin1String(key), fallback).toString();
}

void writeFlag(QSettings &store, const char *key, bool value)
{
    store.setValue(QLatin1String(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

// QString::number() ignores the user's locale and adds no group separators, so toInt() in
// readNumber() can read the text back.
void writeNumber(QSettings &store, const char *key, qint32 value)
{
    store.setValue(QLatin1String(key), QString::number(value));
}

} // namespace

// Expects a store with no group open. Groups nest, so each one is closed before the next: without
// the first endGroup() the font would be looked for under "Options/Font". The fallbacks repeat the
// member initialisers in the header, so a changed default has to be changed in both places.
Settings Settings::readAll(QSettings &store)
{
    Settings s;
    store.beginGroup(QStringLiteral("Options"));
    s.sound = readFlag(store, "Sound", true);
    s.soundLimited = readFlag(store, "SoundLimited", true);
    s.flash = readFlag(store, "Flash", true);
    s.flashLimited = readFlag(store, "FlashLimited", true);
    s.desktopNotifications = readFlag(store, "DesktopNotifications", true);
    s.filePath = readText(store, "FilePath", QString());
    s.saveHistory = readFlag(store, "SaveHistory", true);
    s.autoReconnect = readFlag(store, "AutoReconnect", true);
    store.endGroup();

    store.beginGroup(QStringLiteral("Font"));
    s.fontBold = readFlag(store, "Bold", false);
    s.fontColour = readNumber(store, "Color", 0);
    s.fontItalic = readFlag(store, "Italic", false);
    s.fontName = readText(store, "Name", QStringLiteral("Arial"));
    s.fontSize = readNumber(store, "Size", 10);
    s.fontStrikeThru = readFlag(store, "StrikeThru", false);
    s.fontUnderline = readFlag(store, "Underline", false);
    store.endGroup();

    store.beginGroup(QStringLiteral("Voice"));
    s.voiceTrigger = readNumber(store, "Trigger", 10);
    s.voiceRecVol = readNumber(store, "RecVol", 0);
    s.voiceSoundVol = readNumber(store, "SoundVol", 0);
    s.voiceQuality = readNumber(store, "Quality", 80);
    store.endGroup();
    return s;
}

// Groups and keys must match those in readAll(); a key spelled differently here would raise no
// error, and the value would be back at its default on the next start. Only these keys are set, so
// other groups in the same store, such as the remembered servers, stay as they are.
void Settings::writeAll(QSettings &store) const
{
    store.beginGroup(QStringLiteral("Options"));
    writeFlag(store, "Sound", sound);
    writeFlag(store, "SoundLimited", soundLimited);
    writeFlag(store, "Flash", flash);
    writeFlag(store, "FlashLimited", flashLimited);
    writeFlag(store, "DesktopNotifications", desktopNotifications);
    store.setValue(QStringLiteral("FilePath"), filePath);
    writeFlag(store, "SaveHistory", saveHistory);
    writeFlag(store, "AutoReconnect", autoReconnect);
    store.endGroup();

    store.beginGroup(QStringLiteral("Font"));
    writeFlag(store, "Bold", fontBold);
    writeNumber(store, "Color", fontColour);
    writeFlag(store, "Italic", fontItalic);
    store.setValue(QStringLiteral("Name"), fontName);
    writeNumber(store, "Size", fontSize);
    writeFlag(store, "StrikeThru", fontStrikeThru);
    writeFlag(store, "Underline", fontUnderline);
    store.endGroup();

    store.beginGroup(QStringLiteral("Voice"));
    writeNumber(store, "Trigger", voiceTrigger);
    writeNumber(store, "RecVol", voiceRecVol);
    writeNumber(store, "SoundVol", voiceSoundVol);
    writeNumber(store, "Quality", voiceQuality);
    store.endGroup();
    store.sync();
}

// A QSettings can be neither copied nor moved. Returning the unnamed object builds it directly in
// the caller's variable; returning a named local one would not compile.
QSettings Settings::store()
{
    return QSettings(QStringLiteral("Zwatter"), QStringLiteral("Zwatter"));
}

Settings Settings::readAll()
{
    // A named variable is needed because readAll(QSettings &) cannot bind to a temporary.
    QSettings own = store();
    return readAll(own);
}

void Settings::writeAll() const
{
    QSettings own = store();
    writeAll(own);
}
