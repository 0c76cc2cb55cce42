// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

/// The control words the RTF reader acts on. A word that is not in the table is
/// ignored (or, after \*, skipped with its group).
namespace RtfWords {

enum class Word {
    Rtf,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodepage,
    DefaultFont,
    UnicodeSkip,
    Unicode,
    FontTable,
    ColourTable,
    Picture,
    SkipDestination,
    ShowDestination,
    Plain,
    Font,
    FontSize,
    Foreground,
    Background,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    UnderlineColour,
    Strike,
    StrikeDouble,
    Sub,
    Super,
    NoSuperSub,
    Up,
    Down,
    Hidden,
    Pard,
    Par,
    Line,
    Tab,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Cell,
    Row,
    Character,
    Charset,
    FontCodepage,
    Red,
    Green,
    Blue,
    Png,
    Jpeg,
    Metafile,
    Dib,
    OtherPicture,
    PicWidth,
    PicHeight,
    GoalWidth,
    GoalHeight,
    ScaleX,
    ScaleY,
    Binary,
};

struct WordEntry
{
    Word word;
    char16_t character = 0;
};

/// The entry of a control word without its backslash and parameter; null when the
/// reader does not know the word.
const WordEntry *find(QByteArrayView name);

}
