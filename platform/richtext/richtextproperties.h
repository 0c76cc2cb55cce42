// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStringList>
#include <QTextFormat>

/// Format properties that the reader, the link detector and the writer share, so a
/// document read from RTF writes back to the same RTF.
namespace RichTextProperty {

/// On images: the picture's original PNG or JPEG bytes (the writer writes them
/// unchanged, also when the document shows only a placeholder for them).
constexpr int OriginalPng = QTextFormat::UserProperty + 0x5a01;
constexpr int OriginalJpeg = QTextFormat::UserProperty + 0x5a05;
/// On other pictures (metafiles, bitmaps): their kind and size words ("\\wmetafile8
/// \\picw661\\pich661") and their bytes, so the writer writes them back as they came.
constexpr int OriginalPictureWords = QTextFormat::UserProperty + 0x5a06;
constexpr int OriginalPictureData = QTextFormat::UserProperty + 0x5a07;
/// On text the link detector turned into a link: true, and the underline and
/// foreground it had before, so the writer leaves the link styling out.
constexpr int DetectedLink = QTextFormat::UserProperty + 0x5a02;
constexpr int UnderlineBeforeLink = QTextFormat::UserProperty + 0x5a03;
constexpr int ForegroundBeforeLink = QTextFormat::UserProperty + 0x5a04;

/// The font family a run shows: its own, else the document's default font.
inline QString familyOf(const QTextCharFormat &format, const QFont &documentFont)
{
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() || families.first().isEmpty() ? documentFont.family() : families.first();
}

}
