// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSettings;

/// The user's preferences, held in memory while the program runs. Read once at
/// start, written once at a normal end. Stored as texts: flags "true"/"false" (only
/// the exact text "true" reads as true), numbers in decimal.
struct Settings
{
    // Options
    bool sound = true;
    bool soundLimited = true;
    bool flash = true;
    bool flashLimited = true;
    /// A desktop notification for what arrives while the window is in the background.
    bool desktopNotifications = true;
    QString filePath;
    bool saveHistory = true;
    bool autoReconnect = true; ///< "Automatisch neu verbinden"
    // Font of the input box
    bool fontBold = false;
    qint32 fontColour = 0; ///< red in the low byte, then green, then blue
    bool fontItalic = false;
    QString fontName = QStringLiteral("Arial");
    qint32 fontSize = 10; ///< points
    bool fontStrikeThru = false;
    bool fontUnderline = false;
    // Voice
    qint32 voiceTrigger = 10;
    qint32 voiceRecVol = 0;
    qint32 voiceSoundVol = 0;
    qint32 voiceQuality = 80;

    /// Reads all eighteen values; an absent key (or store) gives its default.
    static Settings readAll(QSettings &store);
    void writeAll(QSettings &store) const;

    /// The program's own store, QSettings("Zwatter", "Zwatter"): the one place it is
    /// built (its groups: Options, Font, Voice, UserData).
    static QSettings store();
    /// readAll() and writeAll() on store().
    static Settings readAll();
    void writeAll() const;
};
