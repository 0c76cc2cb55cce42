// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/core/typingformat.h"

#include "shared/colourvalue.h"
#include "client/core/settings.h"

#include <QTextCharFormat>

// Carries the input box's font choice between the stored Settings fields, this plain value and a
// QTextCharFormat. fromSettings() and toSettings() mirror each other field by field, and
// operator== compares the same seven values, so a new field has to be added to each of them and to
// toCharFormat().
TypingFormat TypingFormat::fromSettings(const Settings &settings)
{
    TypingFormat format;
    format.fontName = settings.fontName;
    format.fontSize = settings.fontSize;
    // The cast changes only the sign, not the bits: -1 becomes 4294967295 here and -1 again in
    // toSettings().
    format.colour = quint32(settings.fontColour);
    format.bold = settings.fontBold;
    format.italic = settings.fontItalic;
    format.underline = settings.fontUnderline;
    format.strikeThru = settings.fontStrikeThru;
    return format;
}

void TypingFormat::toSettings(Settings &settings) const
{
    settings.fontName = fontName;
    settings.fontSize = fontSize;
    settings.fontColour = qint32(colour);
    settings.fontBold = bold;
    settings.fontItalic = italic;
    settings.fontUnderline = underline;
    settings.fontStrikeThru = strikeThru;
}

QTextCharFormat TypingFormat::toCharFormat() const
{
    QTextCharFormat format;
    format.setFontFamilies({fontName});
    // The settings can hold a size of 0 or less. It is left out, so the format carries no size of
    // its own.
    if (fontSize > 0)
        format.setFontPointSize(fontSize);
    format.setForeground(colourFromValue(colour));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    format.setFontUnderline(underline);
    format.setFontStrikeOut(strikeThru);
    return format;
}

bool TypingFormat::operator==(const TypingFormat &other) const
{
    return fontName == other.fontName && fontSize == other.fontSize && colour == other.colour && bold == other.bold
           && italic == other.italic && underline == other.underline && strikeThru == other.strikeThru;
}
