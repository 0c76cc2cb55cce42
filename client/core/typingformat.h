// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

struct Settings;
class QTextCharFormat;

/// The default typing format of the input box: applied at start-up and whenever the
/// box becomes empty, changed by the font and colour menus, kept in the "Font"
/// settings between runs.
struct TypingFormat
{
    QString fontName = QStringLiteral("Arial");
    int fontSize = 10;  ///< points
    quint32 colour = 0; ///< red in the low byte, then green, then blue
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeThru = false;

    static TypingFormat fromSettings(const Settings &settings);
    void toSettings(Settings &settings) const;

    /// A character format carrying all seven values (the colour as the foreground).
    QTextCharFormat toCharFormat() const;

    bool operator==(const TypingFormat &other) const;
    bool operator!=(const TypingFormat &other) const { return !(*this == other); }
};
